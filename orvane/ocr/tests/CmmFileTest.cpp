/*
 * Exercises the record file operator behind the "cmm" factory tag. Each record is a 12-byte header
 * holding rows, cols and type as native 32-bit integers, followed by rows*cols elements of that
 * type. Tests build expected bytes with Header, write files either through the operator or as raw
 * bytes, and read them back with ReadAll. Together they pin the exact byte layout, round trips of
 * types 1 to 5, the rejection of damaged or implausible records and files, and which opens and
 * writes are refused depending on whether a stream is open.
 */
#include "matrix/CCmmFileOperatorImp.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "classify/COCREngine.h"
#include "classify/OcrFactories.h"
#include "OcrTestSupport.h"
#include "PlantedFifo.h"
#include "TestWait.h"

using namespace ocr;
using ocrtest::MakeMatrix;
using ocrtest::MatrixPtr;

namespace {

// Lays out a header the same way the writer does, copying rows, cols and type in host byte order
// into bytes 0, 4 and 8; for example, Header(1, 3, 1) is the 12 bytes that precede a 3-byte text.
std::string Header(int32_t rows, int32_t cols, int32_t type) {
    std::string h(12, '\0');
    std::memcpy(&h[0], &rows, 4);
    std::memcpy(&h[4], &cols, 4);
    std::memcpy(&h[8], &type, 4);
    return h;
}

// Reads every record of path; returns them in order.
std::vector<MatrixPtr> ReadAll(const std::string& path) {
    std::vector<MatrixPtr> out;
    CCmmFileOperatorImp op;
    if (op.Open(path, false) != 0) return out;
    while (OcrMatrix* m = op.ReadRecord()) out.emplace_back(m);
    op.Close();
    return out;
}

}  // namespace

TEST(CmmFile, RecordBytesAreExact) {
    ocrtest::TempFolder tmp;
    const std::string path = tmp.File("a.tpl");
    std::unique_ptr<CFileOperator> op(CreateFileOperator("cmm"));
    ASSERT_TRUE(op);
    ASSERT_EQ(op->Open(path, true), 0);
    EXPECT_EQ(op->WriteString("NEW"), 0);
    MatrixPtr one = MakeMatrix(5, 1, 1, {0.5});
    EXPECT_EQ(op->WriteRecord(one.get()), 0);
    EXPECT_EQ(op->Close(), 0);
    double half = 0.5;
    // WriteString stores text as a one-row type-1 record, and a 1x1 type-5 record carries one
    // 8-byte double, giving 12+3 plus 12+8, the 35 bytes checked below.
    const std::string expected =
        Header(1, 3, 1) + "NEW" + Header(1, 1, 5) + std::string(reinterpret_cast<char*>(&half), 8);
    const std::string bytes = ocrtest::ReadFileBytes(path);
    EXPECT_EQ(bytes.size(), 15u + 20u);
    EXPECT_EQ(bytes, expected);
}

TEST(CmmFile, AllFiveTypesRoundTrip) {
    ocrtest::TempFolder tmp;
    const std::string path = tmp.File("types.tpl");
    std::vector<MatrixPtr> written;
    written.push_back(MakeMatrix(1, 2, 3, {0, 1, 127, 128, 254, 255}));
    written.push_back(MakeMatrix(2, 3, 1, {-2147483648.0, -1, 2147483647.0}));
    written.push_back(MakeMatrix(3, 1, 2, {-7, 7}));
    written.push_back(MakeMatrix(4, 2, 2, {1.5f, -0.25f, 3e38, -1e-30}));
    written.push_back(MakeMatrix(5, 1, 3, {1e300, -1e-300, 0.1}));
    written.push_back(MakeMatrix(5, 0, 4, {}));  // empty record, header only
    {
        CCmmFileOperatorImp op;
        ASSERT_EQ(op.OpenForWrite(path, "wb"), 0);
        // While the stream from OpenForWrite is open, Open refuses with 1 without disturbing that
        // stream, so the writes below still succeed.
        EXPECT_EQ(op.Open(path, false), 1) << "a stream is already open";
        for (const auto& m : written) EXPECT_EQ(op.WriteRecord(m.get()), 0);
    }  // the destructor closes the stream
    const std::vector<MatrixPtr> read = ReadAll(path);
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i]->type, written[i]->type);
        EXPECT_EQ(read[i]->rows, written[i]->rows);
        EXPECT_EQ(read[i]->cols, written[i]->cols);
        const size_t bytes = OcrElementSize(read[i]->type) * read[i]->rows * read[i]->cols;
        EXPECT_EQ(std::memcmp(read[i]->data, written[i]->data, bytes), 0);
    }
}

TEST(CmmFile, TruncatedNegativeAndOversizedRecordsAreRejected) {
    ocrtest::TempFolder tmp;
    const std::string good = Header(1, 2, 1) + "ab";
    const struct {
        const char* name;
        std::string bytes;
        size_t records;  // records read before the first null
    } cases[] = {
        {"empty file", "", 0},
        {"short header", good + std::string(7, '\0'), 1},
        {"short data", good + Header(2, 2, 5) + std::string(31, '\x01'), 1},
        {"negative rows", Header(-1, 4, 1) + "abcd", 0},
        {"negative cols", Header(4, -1, 1) + "abcd", 0},
        {"huge double record", Header(0x40000000, 0x40000000, 5) + std::string(64, '\0'), 0},
        {"huge byte record", Header(0x7fffffff, 0x7fffffff, 1) + std::string(64, '\0'), 0},
        {"other type, one element", Header(1, 1, 7) + good, 2},
        {"other type, two elements", Header(1, 2, 7) + good, 0},
        {"other type, no elements", Header(0, 5, 9) + good, 2},
    };
    // Each case rewrites the same path. A good record followed by a short header or short data
    // stops at 1. Negative sizes, or sizes far beyond the file, stop at 0. An unknown type passes
    // only with at most one element; it then consumes no data bytes, so good still parses after it
    // and the count is 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.File("case.tpl");
        ocrtest::WriteFileBytes(path, c.bytes);
        const std::vector<MatrixPtr> read = ReadAll(path);
        EXPECT_EQ(read.size(), c.records);
        // Records of the unknown types carry no element storage, so their data pointer must be
        // null.
        for (const auto& m : read)
            if (m->type == 7 || m->type == 9) {
                EXPECT_EQ(m->data, nullptr);
            }
    }
}

// A template at a FIFO fails its open at once (nothing writes to it); one larger than any template, or
// whose record declares more than any record holds, is refused without allocating its data (the files
// are sparse: their sizes cost no disk).
TEST(CmmFile, OnlyARegularFileOfAPlausibleSizeIsRead) {
    ocrtest::TempFolder tmp;
    const testsupport::PlantedFifo fifo(tmp.File("fifo.tpl"));
    ASSERT_TRUE(fifo.ok());
    std::atomic<bool> done{false};
    std::atomic<int> opened{-1}, loaded{-1};
    // The open and the load run on a thread because opening a FIFO for reading can block until a
    // writer appears; both must instead fail at once, the operator returning 1 and the engine's
    // load returning 0.
    std::thread reader([&] {
        CCmmFileOperatorImp op;
        opened = op.Open(fifo.Path(), false);
        COCREngine engine;
        loaded = engine.Load(fifo.Path().c_str());
        done = true;
    });
    const bool inTime = testsupport::WaitUntil([&] { return done.load(); });
    // If the thread is still stuck, the fifo is released until it finishes, so join returns and
    // the failure shows in the expectation below rather than as a hang.
    if (!inTime) fifo.ReleaseUntil([&] { return done.load(); });
    reader.join();
    EXPECT_TRUE(inTime) << "the open waited for a writer";
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(loaded, 0);

    // one text record filling a file of size bytes
    auto oneRecord = [&tmp](const std::string& name, uint64_t size) {
        const std::string path = tmp.File(name);
        // With cols set to size-12, the single text record's data would exactly fill the file;
        // truncate then extends the file to size as a hole, without writing the bytes.
        ocrtest::WriteFileBytes(path, Header(1, static_cast<int32_t>(size - 12), 1));
        EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
        return path;
    };
    const std::string huge = oneRecord("huge.tpl", 300u << 20);
    CCmmFileOperatorImp op;
    // A 300 MiB file is refused by Open on its size alone, and the engine cannot load it either.
    EXPECT_EQ(op.Open(huge, false), 1);
    COCREngine engine;
    EXPECT_FALSE(engine.Load(huge.c_str()));

    // Here cols is kMaxRecordBytes+1, one byte over the record limit, so the file opens but
    // ReadRecord refuses that record; op is reused after Close.
    const std::string large = oneRecord("large.tpl", CCmmFileOperatorImp::kMaxRecordBytes + 13);
    ASSERT_EQ(op.Open(large, false), 0);
    EXPECT_EQ(op.ReadRecord(), nullptr);
    op.Close();
    const std::string largest = oneRecord("largest.tpl", 4096 + 12);
    EXPECT_EQ(ReadAll(largest).size(), 1u);

    EXPECT_EQ(op.Open(tmp.Path(), false), 1);  // a folder
}

TEST(CmmFile, WriteRulesAndStreamsState) {
    ocrtest::TempFolder tmp;
    CCmmFileOperatorImp op;
    MatrixPtr text = ocrtest::MakeText("x");
    // With nothing open, writes return 1 and reads return null; Open fails for a path whose folder
    // is missing, and a second write open is refused.
    EXPECT_EQ(op.WriteRecord(text.get()), 1) << "no write stream";
    EXPECT_EQ(op.ReadRecord(), nullptr) << "no read stream";
    EXPECT_EQ(op.Open(tmp.File("missing/x.tpl"), false), 1);
    ASSERT_EQ(op.Open(tmp.File("w.tpl"), true), 0);
    EXPECT_EQ(op.Open(tmp.File("w2.tpl"), true), 1);
    MatrixPtr other1(CreateOcrMatrix(7, 1, 1)), other2(CreateOcrMatrix(7, 1, 2));
    // An unknown type is written only when it has at most one element; null records and null
    // strings are refused.
    EXPECT_EQ(op.WriteRecord(other1.get()), 0);
    EXPECT_EQ(op.WriteRecord(other2.get()), 1);
    EXPECT_EQ(op.WriteRecord(nullptr), 1);
    EXPECT_EQ(op.WriteString(nullptr), 1);
    op.Close();
    EXPECT_EQ(ocrtest::ReadFileBytes(tmp.File("w.tpl")), Header(1, 1, 7) + Header(1, 2, 7));

    // Plain overrides everything except WriteString, so the call below reaches the base class
    // default, which refuses with 1.
    struct Plain : CFileOperator {
        int OpenForWrite(const std::string&, const char*) override { return 0; }
        int Open(const std::string&, bool) override { return 0; }
        OcrMatrix* ReadRecord() override { return nullptr; }
        int WriteRecord(const OcrMatrix*) override { return 0; }
        int Close() override { return 0; }
    } plain;
    EXPECT_EQ(plain.WriteString("abc"), 1);
}
