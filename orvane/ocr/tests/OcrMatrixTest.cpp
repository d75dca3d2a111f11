/*
 * Exercises the OcrMatrix functions: element sizes, create, clone, free, region copy, conversion
 * to double, reshape and multiply. Matrices come from CreateOcrMatrix or the MakeMatrix helper and
 * are owned by MatrixPtr. They are released to raw pointers only for calls that take OcrMatrix**,
 * which may replace or null the caller's pointer. Type codes 1 to 5 have sizes 1, 4, 4, 4 and 8
 * bytes; other codes report size 0.
 */
#include "matrix/OcrMatrix.h"

#include <cstring>

#include <gtest/gtest.h>

#include "OcrTestSupport.h"

using namespace ocr;
using ocrtest::MakeMatrix;
using ocrtest::MatrixPtr;

TEST(OcrMatrix, CreateCloneFreeAndElementSizes) {
    const struct {
        int type;
        size_t size;
    } types[] = {{1, 1}, {2, 4}, {3, 4}, {4, 4}, {5, 8}, {0, 0}, {7, 0}};
    for (auto t : types) {
        SCOPED_TRACE(t.type);
        EXPECT_EQ(OcrElementSize(t.type), t.size);
        MatrixPtr m(CreateOcrMatrix(t.type, 2, 3));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->rows, 2);
        EXPECT_EQ(m->cols, 3);
        EXPECT_EQ(m->data != nullptr, t.size != 0);
        // Every element of a new matrix reads 0.
        for (size_t i = 0; i < 6 * t.size; ++i) EXPECT_EQ(static_cast<uint8_t*>(m->data)[i], 0);
        MatrixPtr c(CloneOcrMatrix(m.get()));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->type, t.type);
        if (t.size) {
            // The clone gets its own buffer, not a second pointer to the original's.
            EXPECT_NE(c->data, m->data);
        }
    }
    EXPECT_EQ(CreateOcrMatrix(1, -1, 3), nullptr);
    EXPECT_EQ(CreateOcrMatrix(5, 3, -1), nullptr);
    EXPECT_EQ(CloneOcrMatrix(nullptr), nullptr);
    OcrMatrix* none = nullptr;
    // Freeing through a pointer to null, or through null itself, does nothing.
    FreeOcrMatrix(&none);
    FreeOcrMatrix(nullptr);
    OcrMatrix* one = CreateOcrMatrix(1, 1, 1);
    FreeOcrMatrix(&one);
    // FreeOcrMatrix nulls the caller's pointer after freeing.
    EXPECT_EQ(one, nullptr);
}

TEST(OcrMatrix, CopyRegionChecksBothRecordsAndOffsets) {
    MatrixPtr src = MakeMatrix(1, 3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    MatrixPtr dst = MakeMatrix(1, 4, 4, std::vector<double>(16, 99));
    // Copies the 2 x 2 block at column 1, row 1 of the 3 x 4 source (6, 7 / 10, 11) to column 2,
    // row 1 of the destination.
    ASSERT_TRUE(CopyOcrMatrixRegion(src.get(), 1, 1, 2, 2, dst.get(), 2, 1));
    // On success the rest of the destination reads 0, not the 99 it held.
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 6, 7, 0, 0, 10, 11, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(dst->data), static_cast<uint8_t*>(dst->data) + 16),
              expected);

    const struct {
        int srcX, srcY, w, h, dstX, dstY;
    } bad[] = {
        {0, 0, 2, 2, 3, 0},   // destination one column too narrow
        {0, 0, 2, 2, 0, 3},   // destination one row too short
        {3, 0, 2, 1, 0, 0},   // source block past the right edge
        {0, 2, 1, 2, 0, 0},   // source block past the bottom
        {-1, 0, 1, 1, 0, 0},  // negative source offset
        {0, 0, 1, 1, -1, 0},  // negative destination offset
        {0, 0, -1, 1, 0, 0},  // negative width
    };
    for (auto b : bad) {
        MatrixPtr d = MakeMatrix(1, 4, 4, std::vector<double>(16, 99));
        EXPECT_FALSE(CopyOcrMatrixRegion(src.get(), b.srcX, b.srcY, b.w, b.h, d.get(), b.dstX, b.dstY));
        // A rejected copy writes nothing.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<uint8_t*>(d->data)[i], 99) << "left unchanged";
    }
    // A type 5 matrix is refused on either side, even with offsets in range.
    MatrixPtr notBytes = MakeMatrix(5, 4, 4, {});
    EXPECT_FALSE(CopyOcrMatrixRegion(notBytes.get(), 0, 0, 1, 1, dst.get(), 0, 0));
    EXPECT_FALSE(CopyOcrMatrixRegion(src.get(), 0, 0, 1, 1, notBytes.get(), 0, 0));
}

TEST(OcrMatrix, ConvertToDoubleReadsEachTypeAsItsOwn) {
    const struct {
        int type;
        double value;
    } cases[] = {{1, 255}, {2, -7}, {3, -7}, {4, 1.5}, {5, -2.25}};
    for (auto c : cases) {
        // Released to a raw pointer because the conversion may replace the matrix behind m.
        OcrMatrix* m = MakeMatrix(c.type, 1, 2, {c.value, 3}).release();
        OcrMatrix* before = m;
        ConvertOcrMatrixToDouble(&m);
        ASSERT_EQ(m->type, 5);
        // Each stored value is read as its own type: -7 stays -7 for types 2 and 3, and 1.5 stays
        // 1.5 for type 4.
        EXPECT_EQ(static_cast<double*>(m->data)[0], c.value);
        EXPECT_EQ(static_cast<double*>(m->data)[1], 3.0);
        if (c.type == 5) {
            // A matrix that already holds doubles is kept as it is.
            EXPECT_EQ(m, before);
        }
        FreeOcrMatrix(&m);
    }
}

TEST(OcrMatrix, ReshapeKeepsDataAndRejectsBadRowCounts) {
    OcrMatrix* m = MakeMatrix(5, 3, 5, {}).release();
    // 3 x 5 is 15 elements, so 5 rows leave 3 columns. 4 does not divide 15, and 0 and -5 are
    // refused; the shape stays 5 x 3.
    EXPECT_TRUE(ReshapeOcrMatrix(&m, 5));
    EXPECT_EQ(m->rows, 5);
    EXPECT_EQ(m->cols, 3);
    for (int rows : {4, 0, -5}) {
        EXPECT_FALSE(ReshapeOcrMatrix(&m, rows));
        EXPECT_EQ(m->rows, 5);
        EXPECT_EQ(m->cols, 3);
    }
    FreeOcrMatrix(&m);
}

TEST(OcrMatrix, MultiplyIsTheDoubleProduct) {
    MatrixPtr a = MakeMatrix(5, 2, 3, {1, 2, 3, 4, 5, 6});
    MatrixPtr b = MakeMatrix(5, 3, 1, {1, 0.5, -1});
    MatrixPtr p(MultiplyOcrMatrix(a.get(), b.get()));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, 5);
    EXPECT_EQ(p->rows, 2);
    EXPECT_EQ(p->cols, 1);
    // Row 1: 1 x 1 + 2 x 0.5 + 3 x -1 = -1.
    EXPECT_DOUBLE_EQ(static_cast<double*>(p->data)[0], 1 + 1 - 3);
    EXPECT_DOUBLE_EQ(static_cast<double*>(p->data)[1], 4 + 2.5 - 6);
    MatrixPtr f = MakeMatrix(4, 3, 1, {1, 2, 3});
    // A type 4 operand is refused, so only doubles are multiplied.
    EXPECT_EQ(MultiplyOcrMatrix(a.get(), f.get()), nullptr);
    EXPECT_EQ(MultiplyOcrMatrix(a.get(), a.get()), nullptr);  // 2x3 by 2x3
    EXPECT_EQ(MultiplyOcrMatrix(nullptr, b.get()), nullptr);
}
