/*
 * Checks ScanBarcodes and DecodeBarcodes on pages drawn by the qrtest helpers and by a local
 * EAN-13 painter. ScanBarcodes fills its output with pairs of strings, a type name and then the
 * data, so one code gives two strings and two codes give four. Each test compares those pairs for
 * byte-mode text, an ECI UTF-8 segment, two codes on one page, a shaded grey page, empty and blank
 * input, and EAN-13, mostly with both values of the last argument. DecodeBarcodes is checked to
 * append to what its output already holds, and to return true only on error. One test scans while
 * another thread keeps printing to the standard error, and counts that thread's lines afterwards.
 */
#include "barcode/BarcodeReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "QrTestSupport.h"

namespace {

// label names the generated test, written is the QR payload, and expected is the exact byte string
// the scan must hand back.
struct TextCase {
    const char* label;
    std::string written;
    std::string expected;
};

class QrTextTest : public ::testing::TestWithParam<TextCase> {};

// Byte-mode text without ECI comes back in the bytes it was written in; only a UTF-8 BOM is removed.
TEST_P(QrTextTest, ByteModeTextKeepsItsBytes) {
    const TextCase& c = GetParam();
    const cv::Mat page = qrtest::PageWithQr({400, 400}, c.written);
    ASSERT_FALSE(page.empty());
    for (bool binary : {false, true}) {
        // The "stale" entry must be gone afterwards, since the size is asserted to be exactly 2:
        // ScanBarcodes replaces the output rather than appending to it.
        std::vector<std::string> out{"stale"};
        ASSERT_TRUE(imaging::ScanBarcodes(page, &out, nullptr, binary)) << c.label;
        ASSERT_EQ(out.size(), 2u) << c.label;
        EXPECT_EQ(out[0], "QR-Code");
        EXPECT_EQ(out[1], c.expected) << c.label;
    }
}

// gtest allows only letters, digits and underscores in parameter names, so the generator turns
// each space of a label into an underscore: "utf8 bom" becomes "utf8_bom" and "nul byte" becomes
// "nul_byte".
INSTANTIATE_TEST_SUITE_P(Encodings, QrTextTest,
                         ::testing::Values(
                             // 誠 (D5 5C: second byte is a backslash) 测试 in GB18030.
                             TextCase{"gb18030", "\xD5\x5C\xB2\xE2\xCA\xD4|BOX",
                                      "\xD5\x5C\xB2\xE2\xCA\xD4|BOX"},
                             TextCase{"utf8", "\xE6\xB5\x8B\xE8\xAF\x95 ok", "\xE6\xB5\x8B\xE8\xAF\x95 ok"},
                             TextCase{"utf8 bom", "\xEF\xBB\xBF\xE6\xB5\x8B", "\xE6\xB5\x8B"},
                             TextCase{"latin1", "caf\xE9 \xFC", "caf\xE9 \xFC"},
                             TextCase{"nul byte", std::string("a\0b", 3), std::string("a\0b", 3)}),
                         [](const auto& info) {
                             std::string name = info.param.label;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST(BarcodeReader, EciUtf8SegmentComesBackAsUtf8) {
    const std::string text = "\xE6\xB5\x8B\xE8\xAF\x95";
    // The bare code image from MakeQr is scanned directly, with no page around it, and with the
    // binary flag set.
    const cv::Mat qr = qrtest::MakeQr(text, 6, 26);
    ASSERT_FALSE(qr.empty());
    std::vector<std::string> out;
    ASSERT_TRUE(imaging::ScanBarcodes(qr, &out, nullptr, true));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], text);
}

TEST(BarcodeReader, TwoCodesGiveFourStrings) {
    cv::Mat page = qrtest::PageWithQr({900, 400}, "FIRST");
    ASSERT_FALSE(page.empty());
    const cv::Mat second = qrtest::PageWithQr({400, 400}, "SECOND");
    // The second page's 400x400 square is copied into columns 480 to 879 of the 900-wide page, so
    // one scan sees both pages' codes.
    second(cv::Rect(0, 0, 400, 400)).copyTo(page(cv::Rect(480, 0, 400, 400)));
    std::vector<std::string> out;
    ASSERT_TRUE(imaging::ScanBarcodes(page, &out, nullptr, false));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "QR-Code");
    EXPECT_EQ(out[2], "QR-Code");
    // The test does not fix which code comes first, so only the data strings are sorted before the
    // comparison, while the type strings at the even indices are checked where they stand.
    std::vector<std::string> data{out[1], out[3]};
    std::sort(data.begin(), data.end());
    EXPECT_EQ(data, (std::vector<std::string>{"FIRST", "SECOND"}));
}

// Passes run while another thread prints to the standard error all the time: the passes read their codes
// and the printing thread's lines all arrive (in the thread-sanitizer tree the standard error stream must not
// change under the printing thread).
TEST(BarcodeReader, PassesLeaveAnotherThreadsPrintingAlone) {
    const cv::Mat page = qrtest::PageWithQr({400, 400}, "PASS");
    ASSERT_FALSE(page.empty());
    // The standard error is redirected until GetCapturedStderr. printed is written only by the
    // printer thread and read only after join, so reading it needs no lock.
    testing::internal::CaptureStderr();
    std::atomic<bool> done{false};
    int printed = 0;
    std::thread printer([&] {
        while (!done.load()) std::fprintf(stderr, "printer %d\n", printed++);
    });
    for (int pass = 0; pass < 20; ++pass) {
        std::vector<std::string> out;
        ASSERT_TRUE(imaging::ScanBarcodes(page, &out, nullptr, false));
        ASSERT_EQ(out, (std::vector<std::string>{"QR-Code", "PASS"}));
    }
    done = true;
    printer.join();
    const std::string err = testing::internal::GetCapturedStderr();
    // Each printer line ends in exactly one newline. The count therefore matches only if no
    // printed line was lost and the scans themselves added no newline to the standard error.
    EXPECT_EQ(static_cast<int>(std::count(err.begin(), err.end(), '\n')), printed);
}

TEST(BarcodeReader, ShadedGreyPageIsBinarisedBeforeDecoding) {
    // Dark ink on a page with a strong brightness ramp.
    cv::Mat page = qrtest::PageWithQr({400, 400}, "RAMP");
    ASSERT_FALSE(page.empty());
    cv::Mat grey;
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) {
            uchar& v = grey.at<uchar>(y, x);
            // The paper runs from 90 at the left to 249 at the right, since 90 + 160 * 399 / 400 =
            // 249, and the ink is 70 below it. Ink at the right edge (179) is brighter than paper
            // at the left edge (90), so no single global threshold can split the page, and
            // decoding needs a local binarisation first.
            const int paper = 90 + 160 * x / grey.cols;
            v = static_cast<uchar>(v ? paper : paper - 70);
        }
    std::vector<std::string> out;
    ASSERT_TRUE(imaging::ScanBarcodes(grey, &out, nullptr, false));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], "RAMP");
}

TEST(BarcodeReader, EmptyAndBlankPages) {
    std::vector<std::string> out{"stale"};
    // An empty image fails and leaves the output empty, and a null output pointer is accepted.
    EXPECT_FALSE(imaging::ScanBarcodes(cv::Mat(), &out, nullptr, false));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(imaging::ScanBarcodes(cv::Mat(), nullptr, nullptr, false));

    const cv::Mat blank(300, 300, CV_8UC3, cv::Scalar(255, 255, 255));
    for (bool binary : {false, true}) {
        out = {"stale"};
        // A blank page returns true with no strings: true means the scan ran without error, not
        // that a code was found.
        EXPECT_TRUE(imaging::ScanBarcodes(blank, &out, nullptr, binary));
        EXPECT_TRUE(out.empty());
    }
    // A tiny page is decoded without trouble.
    EXPECT_TRUE(imaging::ScanBarcodes(cv::Mat(1, 1, CV_8UC1, cv::Scalar(0)), &out, nullptr, false));
    EXPECT_TRUE(out.empty());
}

TEST(BarcodeReader, DecodeAppendsAndReportsOnlyErrors) {
    const cv::Mat qr = qrtest::MakeQr("APPEND");
    std::vector<std::string> out{"kept"};
    // DecodeBarcodes reports errors only, so a successful decode returns false. It appends the
    // type and data after the existing "kept" entry. An empty image also returns false and leaves
    // the three strings alone, while a null output returns true.
    EXPECT_FALSE(imaging::DecodeBarcodes(&out, qr));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "kept");
    EXPECT_EQ(out[2], "APPEND");
    EXPECT_FALSE(imaging::DecodeBarcodes(&out, cv::Mat()));
    EXPECT_EQ(out.size(), 3u);
    EXPECT_TRUE(imaging::DecodeBarcodes(nullptr, qr));
}

TEST(BarcodeReader, ParamsDefaults) {
    const imaging::BarcodeScanParams p;
    // These two values are the scan defaults as BarcodeScanParams sets them; a change there has to
    // be made here as well.
    EXPECT_EQ(p.blockSize, 131);
    EXPECT_EQ(p.offset, 30);
}

// The EAN-13 symbol of 13 digits (the last one the check digit): black bars on a white page, `module`
// pixels a module, with a quiet zone of 12 modules on each side.
cv::Mat Ean13Page(const std::string& digits, int module = 3, int height = 140) {
    // Per digit, the left odd-parity pattern; and per first digit, the parity used by the six left
    // digits. The first digit is never drawn as bars of its own: the parity pattern of the left
    // half carries it.
    static const char* const kLeftOdd[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                             "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const char* const kParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                            "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    auto right = [](int d) {  // the left odd code inverted
        std::string r = kLeftOdd[d];
        for (char& c : r) c = c == '1' ? '0' : '1';
        return r;
    };
    // The symbol is 95 modules wide: a 3-module start guard, six 7-module left digits, a 5-module
    // centre guard, six right digits and a 3-module end guard. At module 3 the page is (95 + 24) *
    // 3 = 357 pixels wide and 180 high, with the bars in rows 20 to 159.
    std::string bits = "101";
    const int first = digits[0] - '0';
    for (int i = 1; i <= 6; ++i) {
        const int d = digits[i] - '0';
        if (kParity[first][i - 1] == 'L') {
            bits += kLeftOdd[d];
        } else {  // even parity: the right code read backwards
            const std::string r = right(d);
            bits += std::string(r.rbegin(), r.rend());
        }
    }
    bits += "01010";
    // Every right-half digit uses the inverted left odd code, with no parity choice.
    for (int i = 7; i <= 12; ++i) bits += right(digits[i] - '0');
    bits += "101";
    const int quiet = 12;
    cv::Mat page(height + 40, (static_cast<int>(bits.size()) + 2 * quiet) * module, CV_8UC3,
                 cv::Scalar::all(255));
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            page(cv::Rect((quiet + static_cast<int>(i)) * module, 20, module, height))
                .setTo(cv::Scalar::all(0));
    return page;
}

TEST(BarcodeReader, Ean13ReadsBack) {
    // Each page must give exactly the one "EAN-13" pair in both modes, with the whole 13-digit
    // string including its check digit.
    for (const std::string digits : {"4006381333931", "6901234567892"}) {
        const cv::Mat page = Ean13Page(digits);
        for (bool binary : {false, true}) {
            std::vector<std::string> out;
            ASSERT_TRUE(imaging::ScanBarcodes(page, &out, nullptr, binary)) << digits;
            EXPECT_EQ(out, (std::vector<std::string>{"EAN-13", digits})) << digits << " binary " << binary;
        }
    }
}

}  // namespace
