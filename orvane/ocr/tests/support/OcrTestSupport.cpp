/*
 * Gives the character-recognition tests their fixtures: a temporary folder removed with its
 * contents, OcrMatrix records filled from values, text or grey images and read back as cv::Mat
 * copies, whole-file reads and writes, fixed font paths, and a FreeType renderer. The renderer's
 * constructor sets up library, face and pixel size in that order. Glyph and Page draw only once
 * all three have succeeded, and both draw through Blit, which darkens the paper by each pixel's
 * coverage.
 */
#include "OcrTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace ocrtest {

TempFolder::TempFolder() {
    // An unset or empty SUITE_TEST_TMP falls back to /tmp, and the root is created first because
    // mkdtemp needs its parent to exist.
    const char* base = std::getenv("SUITE_TEST_TMP");
    std::string root = base && *base ? base : "/tmp";
    std::filesystem::create_directories(root);
    std::string templ = root + "/ocrtest.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    // mkdtemp rewrites the trailing XXXXXX of the buffer in place; when it fails, path_ stays
    // empty, so Path() is empty and the destructor removes nothing.
    if (mkdtemp(buf.data())) path_ = buf.data();
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

MatrixPtr MakeMatrix(int type, int rows, int cols, const std::vector<double>& values) {
    MatrixPtr m(ocr::CreateOcrMatrix(type, rows, cols));
    // Values are taken in row-major order and any beyond rows*cols are dropped; a null matrix or a
    // type outside 1 to 5 gets nothing written. Type 1 stores bytes, types 2 and 3 both store
    // int32, type 4 float and type 5 double, and the casts truncate, so 3.7 becomes 3.
    for (size_t i = 0; m && i < values.size() && i < static_cast<size_t>(rows) * cols; ++i) {
        switch (type) {
            case 1:
                static_cast<uint8_t*>(m->data)[i] = static_cast<uint8_t>(values[i]);
                break;
            case 2:
            case 3:
                static_cast<int32_t*>(m->data)[i] = static_cast<int32_t>(values[i]);
                break;
            case 4:
                static_cast<float*>(m->data)[i] = static_cast<float>(values[i]);
                break;
            case 5:
                static_cast<double*>(m->data)[i] = values[i];
                break;
        }
    }
    return m;
}

MatrixPtr MakeText(const std::string& text) {
    // One row of one byte per character with no terminator; the copy is skipped for empty text, so
    // data is never touched then.
    MatrixPtr m(ocr::CreateOcrMatrix(1, 1, static_cast<int>(text.size())));
    if (!text.empty()) std::memcpy(m->data, text.data(), text.size());
    return m;
}

MatrixPtr MakeImage(const cv::Mat& grey) {
    MatrixPtr m(ocr::CreateOcrMatrix(1, grey.rows, grey.cols));
    // Copies row by row because grey may be a view whose rows lie further apart than cols bytes,
    // while the matrix rows are packed at cols bytes.
    for (int r = 0; r < grey.rows; ++r)
        std::memcpy(static_cast<uint8_t*>(m->data) + static_cast<size_t>(r) * grey.cols, grey.ptr(r),
                    grey.cols);
    return m;
}

cv::Mat ToMat(const ocr::OcrMatrix* image) {
    if (!image || image->type != 1) return {};
    // The clone gives the caller its own pixels, independent of the matrix's buffer and its
    // lifetime.
    return cv::Mat(image->rows, image->cols, CV_8U, image->data).clone();
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // trunc makes a shorter write replace an existing file rather than overlay its start.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string UmingFontPath() {
    return "/usr/share/fonts/truetype/arphic/uming.ttc";
}
std::string NotoSansCjkFontPath() {
    return "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
}
std::string MicroHeiFontPath() {
    return "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
}

struct GlyphRenderer::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int pixelSize = 0;
};

GlyphRenderer::GlyphRenderer(const std::string& fontPath, int pixelSize, int faceIndex) : impl_(new Impl) {
    impl_->pixelSize = pixelSize;
    // Each FreeType step that fails returns early with ok_ still false; the destructor then frees
    // whichever of library and face were created.
    if (FT_Init_FreeType(&impl_->library)) return;
    if (FT_New_Face(impl_->library, fontPath.c_str(), faceIndex, &impl_->face)) return;
    // A width of 0 makes FreeType take the width from the height, so pixelSize sets the size in
    // both directions.
    if (FT_Set_Pixel_Sizes(impl_->face, 0, pixelSize)) return;
    ok_ = true;
}

GlyphRenderer::~GlyphRenderer() {
    if (impl_->face) FT_Done_Face(impl_->face);
    if (impl_->library) FT_Done_FreeType(impl_->library);
    delete impl_;
}

namespace {

// Draws the loaded glyph's bitmap (ink = coverage) into page at pen position (x, baseline).
void Blit(FT_GlyphSlot slot, cv::Mat& page, int x, int baseline) {
    const FT_Bitmap& bm = slot->bitmap;
    // Rows and columns falling outside page are skipped one at a time, so a glyph partly off the
    // page is clipped.
    for (unsigned r = 0; r < bm.rows; ++r) {
        const int y = baseline - slot->bitmap_top + static_cast<int>(r);
        if (y < 0 || y >= page.rows) continue;
        for (unsigned c = 0; c < bm.width; ++c) {
            const int px = x + slot->bitmap_left + static_cast<int>(c);
            if (px < 0 || px >= page.cols) continue;
            // pitch is the byte stride between bitmap rows, which may exceed width.
            const int cover = bm.buffer[r * bm.pitch + c];
            uint8_t& dst = page.at<uint8_t>(y, px);
            // min keeps the darker of the existing pixel and the new ink, so overlapping glyphs
            // never lighten each other: coverage 200 on paper 255 gives 55.
            dst = static_cast<uint8_t>(std::min<int>(dst, 255 - cover));
        }
    }
}

}  // namespace

cv::Mat GlyphRenderer::Glyph(char32_t codePoint) const {
    if (!ok_) return {};
    const FT_UInt index = FT_Get_Char_Index(impl_->face, codePoint);
    // Index 0 is FreeType's missing-glyph index, so a code point the font lacks yields an empty
    // Mat.
    if (index == 0 || FT_Load_Glyph(impl_->face, index, FT_LOAD_RENDER)) return {};
    FT_GlyphSlot slot = impl_->face->glyph;
    // A glyph with no ink, such as a space, also yields an empty Mat.
    if (slot->bitmap.rows == 0 || slot->bitmap.width == 0) return {};
    cv::Mat page(static_cast<int>(slot->bitmap.rows), static_cast<int>(slot->bitmap.width), CV_8U,
                 cv::Scalar(255));
    // Putting the pen at (-bitmap_left, bitmap_top) puts the bitmap's top-left at (0, 0): with
    // bitmap_left 2 and bitmap_top 20, row r lands at y = 20 - 20 + r = r and column c at -2 + 2 +
    // c = c.
    Blit(slot, page, -slot->bitmap_left, slot->bitmap_top);
    return page;
}

cv::Mat GlyphRenderer::Page(const std::vector<std::u32string>& lines, int width, int height, int left,
                            int top, int linePitch, int extraSpacing) const {
    cv::Mat page(height, width, CV_8U, cv::Scalar(255));
    if (!ok_) return page;
    // The first baseline sits seven-eighths of the pixel size below top, e.g. 28 pixels for size
    // 32.
    int baseline = top + impl_->pixelSize * 7 / 8;
    for (const std::u32string& line : lines) {
        int x = left;
        for (char32_t cp : line) {
            if (cp == U' ') {
                x += impl_->pixelSize / 2 + extraSpacing;
                continue;
            }
            const FT_UInt index = FT_Get_Char_Index(impl_->face, cp);
            // Missing or unloadable glyphs are skipped without moving the pen.
            if (index == 0 || FT_Load_Glyph(impl_->face, index, FT_LOAD_RENDER)) continue;
            Blit(impl_->face->glyph, page, x, baseline);
            // advance.x is in 26.6 fixed point, so the shift turns 1024 into 16 pixels.
            x += static_cast<int>(impl_->face->glyph->advance.x >> 6) + extraSpacing;
        }
        baseline += linePitch;
    }
    return page;
}

}  // namespace ocrtest
