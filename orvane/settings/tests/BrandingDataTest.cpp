/*
 * Checks CBrandingData::Load against data.dat files that DatWriter lays out in read order: a logo
 * picture, a link string, a splash picture or a lone zero height, a device list split at ';', a
 * four-byte flag, an unused string, a title and a notice text. The tests cover round trips,
 * truncation at every byte, corrupt sizes and the file-size limit. They also cover conversion of
 * 8-bit text to UTF-8 with its character limits, the link filter of OpenLink through a recording
 * ILinkOpener, and what a refused or damaged file writes to the debug log.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <vector>

#include "CBrandingData.h"
#include "ILinkOpener.h"
#include "TestDir.h"

namespace {

// Writes data.dat files field by field, as the branding tool lays them out.
struct DatWriter {
    // The file so far; TruncatedTailsKeepEarlierValues copies a writer to extend a shared head.
    std::string bytes;

    DatWriter& Int(int32_t v) {
        // Casting to unsigned gives the two's-complement bytes, written low byte first: -1 becomes
        // FF FF FF FF.
        const auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((u >> (8 * i)) & 0xFF);
        return *this;
    }
    DatWriter& Picture(const cv::Mat& bgr) {
        // Height comes before width.
        Int(bgr.rows).Int(bgr.cols);
        const size_t row = static_cast<size_t>(bgr.cols) * 3;
        // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes of BGR and a stride of
        // 16.
        const size_t stride = (row + 3) / 4 * 4;
        for (int y = 0; y < bgr.rows; ++y) {
            bytes.append(bgr.ptr<char>(y), row);
            bytes.append(stride - row, '\x5A');  // padding that must not show up in the picture
        }
        return *this;
    }
    // A zero height alone, with no width after it; the reader then goes on to the device list.
    DatWriter& NoSplash() { return Int(0); }
    // text is the 8-bit (GBK) text; A values vary so that B - A wraps now and then
    DatWriter& String(const std::string& text) {
        // Each character is stored as a pair: first all count A values, then all count B values
        // with B = A + byte; the reader is expected to take the low byte of B - A.
        Int(static_cast<int32_t>(text.size()));
        std::vector<int32_t> a;
        // For i = 0, A is 3 - 5000 = -4997.
        for (size_t i = 0; i < text.size(); ++i) a.push_back(static_cast<int32_t>(i * 977 + 3) - 5000);
        for (int32_t v : a) Int(v);
        for (size_t i = 0; i < text.size(); ++i)
            Int(static_cast<int32_t>(static_cast<uint32_t>(a[i]) + static_cast<unsigned char>(text[i])));
        return *this;
    }
    DatWriter& Flag(char b0, char b1) {
        // The two bytes the notice flag is read from, then "xy", four bytes in all.
        bytes += b0;
        bytes += b1;
        bytes += "xy";
        return *this;
    }
};

cv::Mat Pattern(int w, int h, int seed) {
    // Each channel is a byte that wraps: channel 0 comes from x, channel 1 from y and channel 2
    // from x + y, all shifted by seed.
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>(x * 7 + seed), static_cast<uchar>(y * 13 + seed),
                          static_cast<uchar>(x + y + seed));
    return m;
}

bool SamePixels(const cv::Mat& a, const cv::Mat& b) {
    // The comparison mask has three channels; reshape(1) makes it single-channel so countNonZero
    // accepts it.
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(cv::Mat(a != b).reshape(1)) == 0;
}

// The loader must turn this 8-bit title into kUtf8Title.
const char kGbkTitle[] = "\xB2\xE2\xCA\xD4 Scanner";  // 测试 Scanner
const char kUtf8Title[] = "\xE6\xB5\x8B\xE8\xAF\x95 Scanner";

// A complete file: 5x3 logo, link, 7x2 splash, devices, flag, unused string, title, notice.
DatWriter FullFile() {
    DatWriter w;
    w.Picture(Pattern(5, 3, 1)).String("https://example.com/a").Picture(Pattern(7, 2, 50)).String("A;B;");
    w.Flag(1, 0).String("unused").String(kGbkTitle).String("notice");
    return w;
}

int LoadBytes(const TestDir& dir, const std::string& bytes, CBrandingData& record) {
    const auto path = dir / "data.dat";
    // Each call truncates and rewrites the same data.dat, so one TestDir serves a whole loop.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return record.Load(path);
}

}  // namespace

TEST(BrandingData, FullFileRoundTrips) {
    TestDir dir;
    CBrandingData b;
    ASSERT_EQ(LoadBytes(dir, FullFile().bytes, b), 0);
    EXPECT_TRUE(SamePixels(b.logo, Pattern(5, 3, 1)));
    EXPECT_TRUE(SamePixels(b.splash, Pattern(7, 2, 50)));
    EXPECT_EQ(b.link, "https://example.com/a");
    // The empty piece after the last ';' is dropped.
    EXPECT_EQ(b.deviceEntries, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(b.noticeFlag);
    // The 8-bit title arrives as UTF-8.
    EXPECT_EQ(b.title, kUtf8Title);
    EXPECT_EQ(b.noticeText, "notice");
    EXPECT_TRUE(b.m_matchedDeviceIds.empty());
}

TEST(BrandingData, RowPaddingForEveryWidthRemainder) {
    TestDir dir;
    // Widths 1, 2, 3, 4 and 6 give rows of 3, 6, 9, 12 and 18 bytes, so 1, 2, 3, 0 and 2 padding
    // bytes; the splash, one pixel wider, gives rows of 6, 9, 12, 15 and 21 bytes.
    for (int width : {1, 2, 3, 4, 6}) {
        DatWriter w;
        w.Picture(Pattern(width, 4, width)).String("").Picture(Pattern(width + 1, 3, 9)).String("");
        CBrandingData b;
        ASSERT_EQ(LoadBytes(dir, w.bytes, b), 0);
        EXPECT_TRUE(SamePixels(b.logo, Pattern(width, 4, width))) << width;
        EXPECT_TRUE(SamePixels(b.splash, Pattern(width + 1, 3, 9))) << width;
    }
}

TEST(BrandingData, NoSplashMeansTheDeviceListFollows) {
    TestDir dir;
    DatWriter w;
    w.Picture(Pattern(2, 2, 0)).String("").NoSplash().String("X;Y").Flag(1, 1);
    CBrandingData b;
    ASSERT_EQ(LoadBytes(dir, w.bytes, b), 0);
    EXPECT_TRUE(b.splash.empty());
    EXPECT_EQ(b.deviceEntries, (std::vector<std::string>{"X", "Y"}));
    EXPECT_FALSE(b.noticeFlag);
}

TEST(BrandingData, DeviceListsAndNoticeFlags) {
    TestDir dir;
    struct Case {
        std::string list;
        std::vector<std::string> entries;
        char b0, b1;
        bool flag;
    };
    // In these cases the flag is set exactly when its two bytes differ. Only an empty piece after
    // the final ';' is dropped: "A;;B" keeps its middle one and ";" keeps one.
    const Case cases[] = {
        {"A;B;", {"A", "B"}, 1, 0, true},
        {"A;;B", {"A", "", "B"}, 1, 1, false},
        {"", {}, 0, 0, false},
        {";", {""}, 0, 7, true},
    };
    for (const auto& c : cases) {
        DatWriter w;
        w.Picture(Pattern(1, 1, 0)).String("").NoSplash().String(c.list).Flag(c.b0, c.b1);
        CBrandingData b;
        ASSERT_EQ(LoadBytes(dir, w.bytes, b), 0);
        EXPECT_EQ(b.deviceEntries, c.entries) << c.list;
        EXPECT_EQ(b.noticeFlag, c.flag) << c.list;
    }
}

TEST(BrandingData, ScrambledCharactersAreLowByteOfDifference) {
    TestDir dir;
    DatWriter w;
    w.Picture(Pattern(1, 1, 0));
    // Count 3, A values 1, 2, 3 and B values 98, 100, 102 give differences 97, 98, 99.
    w.Int(3).Int(1).Int(2).Int(3).Int(98).Int(100).Int(102);  // "abc"
    // An empty splash, device list, flag and unused string bring the reader to the title.
    w.NoSplash().String("").Flag(0, 1).String("");
    // differences across the int range wrap, and only their low byte counts:
    // 0x80000000 - 0x7FFFFFFF = 0x01, 0x161 - 0xFFFFFFFF = 0x162
    w.Int(2).Int(INT32_MAX).Int(-1).Int(INT32_MIN).Int(0x161);
    CBrandingData b;
    ASSERT_EQ(LoadBytes(dir, w.bytes, b), 0);
    EXPECT_EQ(b.link, "abc");
    // 0x162 keeps only its low byte, 0x62, the "b".
    EXPECT_EQ(b.title,
              "\x01"
              "b");
}

TEST(BrandingData, TruncatedTailsKeepEarlierValues) {
    TestDir dir;
    DatWriter head;
    head.Picture(Pattern(3, 3, 0)).String("http://x.org").NoSplash().String("D1;");
    struct Case {
        std::string bytes;
        bool flag;
    };
    // Each writer extends a copy of the one before: first the flag, then the unused string, then a
    // title with no notice after it.
    DatWriter after9 = head;
    after9.Flag(5, 5);
    DatWriter after10 = after9;
    after10.String("unused");
    DatWriter titleOnly = after10;
    titleOnly.String("Title");
    // A file that ends before the flag keeps the default true; a file that ends before the title
    // keeps the preset title and notice.
    for (const auto& c : {Case{head.bytes, true}, Case{after9.bytes, false}, Case{after10.bytes, false}}) {
        CBrandingData b;
        b.title = "keep";
        b.noticeText = "keep too";
        ASSERT_EQ(LoadBytes(dir, c.bytes, b), 0);
        EXPECT_EQ(b.link, "http://x.org");
        EXPECT_EQ(b.deviceEntries, (std::vector<std::string>{"D1"}));
        EXPECT_EQ(b.noticeFlag, c.flag);
        EXPECT_EQ(b.title, "keep");
        EXPECT_EQ(b.noticeText, "keep too");
    }
    CBrandingData b;
    ASSERT_EQ(LoadBytes(dir, titleOnly.bytes, b), 0);
    EXPECT_EQ(b.title, "Title");
    // A file that ends after the title leaves the notice at its default, empty.
    EXPECT_EQ(b.noticeText, "");
}

TEST(BrandingData, LongTextsKeep255Characters) {
    TestDir dir;
    std::string ascii(300, 'T');
    std::string gbk;
    std::string utf8;
    for (int i = 0; i < 300; ++i) {
        gbk += "\xB2\xE2";
        // Each two-byte pair in gbk becomes three UTF-8 bytes, and the limit counts characters, so
        // 255 of them are 765 bytes.
        if (i < 255) utf8 += "\xE6\xB5\x8B";
    }
    DatWriter w;
    w.Picture(Pattern(1, 1, 0))
        .String("")
        .NoSplash()
        .String("")
        .Flag(1, 0)
        .String("")
        .String(ascii)
        .String(gbk);
    CBrandingData b;
    ASSERT_EQ(LoadBytes(dir, w.bytes, b), 0);
    // 300 ASCII characters are cut to 255.
    EXPECT_EQ(b.title, std::string(255, 'T'));
    EXPECT_EQ(b.noticeText, utf8);
}

TEST(BrandingData, MissingFileLeavesTheRecordAlone) {
    TestDir dir;
    CBrandingData b;
    // An empty path and a missing file both return -1 and leave the defaults, such as noticeFlag
    // true, in place.
    EXPECT_EQ(b.Load(""), -1);
    EXPECT_EQ(b.Load(dir / "nothing.dat"), -1);
    EXPECT_TRUE(b.noticeFlag);
    EXPECT_TRUE(b.logo.empty());
    EXPECT_EQ(b.title, "");
}

TEST(BrandingData, EveryPrefixOfAValidFileLoadsWithoutHarm) {
    TestDir dir;
    const std::string full = FullFile().bytes;
    // n runs from the empty file to the whole one; every cut must load with result 0.
    for (size_t n = 0; n <= full.size(); ++n) {
        CBrandingData b;
        ASSERT_EQ(LoadBytes(dir, full.substr(0, n), b), 0) << n;
        // whatever was read is whole: a picture is either complete or absent
        if (!b.logo.empty()) {
            EXPECT_TRUE(SamePixels(b.logo, Pattern(5, 3, 1)));
        }
        if (!b.splash.empty()) {
            EXPECT_TRUE(SamePixels(b.splash, Pattern(7, 2, 50)));
        }
    }
}

TEST(BrandingData, CorruptHeadersLoadWhatTheyCan) {
    TestDir dir;
    const std::vector<std::string> corrupt = {
        DatWriter().Int(-1).Int(5).bytes,                                         // negative height
        DatWriter().Int(3).Int(-5).bytes,                                         // negative width
        DatWriter().Int(16385).Int(1).bytes,                                      // too high
        DatWriter().Int(1).Int(16385).bytes,                                      // too wide
        DatWriter().Int(CBrandingData::kMaxPictureSide + 1).Int(1).bytes,         // higher than a screen
        DatWriter().Int(0).Int(0).Int(CBrandingData::kMaxStringChars + 1).bytes,  // a string too long
        DatWriter().Int(16384).Int(16384).Int(0).bytes,                           // sizes far beyond the file
        DatWriter().Int(INT32_MAX).Int(INT32_MAX).bytes,           // would overflow 32-bit arithmetic
        DatWriter().Int(0).Int(0).Int(INT32_MAX).Int(1).bytes,     // string count beyond the file
        DatWriter().Int(0).Int(0).Int(-3).bytes,                   // negative string count
        DatWriter().Int(0).Int(0).Int(0x20000000).bytes,           // count whose byte size wraps 32 bits
        DatWriter().Int(0).Int(0).Int(0).Int(-7).bytes,            // negative splash height
        DatWriter().Int(0).Int(0).Int(0).Int(1).Int(16385).bytes,  // splash too wide
    };
    for (size_t i = 0; i < corrupt.size(); ++i) {
        CBrandingData b;
        EXPECT_EQ(LoadBytes(dir, corrupt[i], b), 0) << i;
        EXPECT_TRUE(b.splash.empty()) << i;
    }
    // a corrupt string after a good logo keeps the logo
    DatWriter w;
    // A count of 1000 characters with no data after it.
    w.Picture(Pattern(2, 2, 3)).Int(1000);
    CBrandingData b;
    EXPECT_EQ(LoadBytes(dir, w.bytes, b), 0);
    EXPECT_TRUE(SamePixels(b.logo, Pattern(2, 2, 3)));
    // The link stays empty rather than half read.
    EXPECT_EQ(b.link, "");
}

TEST(BrandingData, InvalidGbkKeepsTheReadableCharacters) {
    TestDir dir;
    DatWriter w;
    // The 0xFF byte makes the text invalid; only the readable ends are checked, so whatever stands
    // in its place is left open.
    w.Picture(Pattern(1, 1, 0))
        .String(
            "ok\xFF"
            "ok")
        .NoSplash()
        .String("");
    CBrandingData b;
    ASSERT_EQ(LoadBytes(dir, w.bytes, b), 0);
    EXPECT_EQ(b.link.substr(0, 2), "ok");
    EXPECT_EQ(b.link.substr(b.link.size() - 2), "ok");
}

namespace {
// Records each address instead of opening it and reports result, so a test can make the hand-over
// fail.
struct RecordingOpener : ILinkOpener {
    std::vector<std::string> opened;
    bool result = true;
    bool Open(const std::string& address) override {
        opened.push_back(address);
        return result;
    }
};
}  // namespace

TEST(BrandingData, OnlyWebAndMailLinksAreOpened) {
    struct Case {
        const char* link;
        bool opens;
    };
    const Case cases[] = {
        {"http://example.com", true},
        {"https://example.com/path?q=1", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:info@example.com", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {" http://example.com", false},
        {"http://example.com/a b", false},
        {"http:", false},
        {"http:/x", false},
        {"mailto:", false},
        {"https://exa\nmple.com", false},
    };
    for (const auto& c : cases) {
        CBrandingData b;
        b.link = c.link;
        RecordingOpener opener;
        EXPECT_EQ(b.OpenLink(opener), c.opens) << c.link;
        // OpenLink calls the opener once for an accepted link and never for a refused one.
        EXPECT_EQ(opener.opened.size(), c.opens ? 1u : 0u) << c.link;
    }
    CBrandingData b;
    b.link = "https://example.com";
    RecordingOpener failing;
    failing.result = false;
    // An accepted link still yields false when the opener fails.
    EXPECT_FALSE(b.OpenLink(failing));
}

TEST(BrandingData, OneProcessWideRecord) {
    // BrandingRecord returns the same object on each call.
    EXPECT_EQ(&BrandingRecord(), &BrandingRecord());
}

TEST(BrandingData, AFileLargerThanAnyBrandingFileIsNotRead) {
    TestDir dir;
    const auto path = dir / "data.dat";
    const std::string full = FullFile().bytes;
    // The two sizes sit on either side of the limit.
    for (const uint64_t size : {CBrandingData::kMaxFileBytes, CBrandingData::kMaxFileBytes + 1}) {
        SCOPED_TRACE(size);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << full;
        // resize_file pads the file with zero bytes after the valid content.
        std::filesystem::resize_file(path, size);  // sparse: no disk taken
        CBrandingData b;
        const int result = b.Load(path);
        if (size <= CBrandingData::kMaxFileBytes) {
            EXPECT_EQ(result, 0);  // the largest a file may be is read (and the tail after it ignored)
            EXPECT_EQ(b.title, std::string(kUtf8Title));
        } else {
            EXPECT_EQ(result, -1);  // never read into memory
            EXPECT_EQ(b.title, "");
            EXPECT_TRUE(b.logo.empty());
        }
    }
    // the bound is what the layout holds: two pictures of the largest side and five of the longest strings
    DatWriter largest;
    const cv::Mat side(CBrandingData::kMaxPictureSide, CBrandingData::kMaxPictureSide, CV_8UC3,
                       cv::Scalar(1, 2, 3));
    const std::string longest(CBrandingData::kMaxStringChars, 'x');
    largest.Picture(side).String(longest).Picture(side).String(longest).Flag(1, 0).String(longest);
    largest.String(longest).String(longest);
    EXPECT_EQ(largest.bytes.size(), CBrandingData::kMaxFileBytes);
    CBrandingData b;
    ASSERT_EQ(LoadBytes(dir, largest.bytes, b), 0);
    EXPECT_EQ(b.splash.rows, CBrandingData::kMaxPictureSide);
    // The notice is cut to kMaxTextChars; with 'x', characters and bytes are equal.
    EXPECT_EQ(b.noticeText.size(), CBrandingData::kMaxTextChars);
}

// A branding file that is there but not read, or read only in part, is said in the debug log (the
// window has no terminal); a missing one, the usual case, is not.
TEST(BrandingData, ARefusedOrDamagedFileIsSaidInTheDebugLog) {
    TestDir dir;
    const std::string log = dir / "debug/stdout.log";
    std::filesystem::create_directories(dir / "debug");
    ::setenv("ORVANE_DEBUG_DIR", (dir / "debug").c_str(), 1);
    auto logged = [&log] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    CBrandingData b;
    EXPECT_EQ(b.Load(dir / "nothing.dat"), -1);
    EXPECT_EQ(logged(), "");

    const std::string fifo = dir / "data.dat";
    // A FIFO at the branding path is a file that exists but is not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(b.Load(fifo), -1);
    EXPECT_NE(logged().find("branding file " + fifo + " not read: it is not a regular file\n"),
              std::string::npos)
        << logged();
    std::filesystem::remove(fifo);

    DatWriter cut;
    cut.Picture(Pattern(3, 3, 0)).String("http://x.org").Int(5);  // a splash cut off after its height
    EXPECT_EQ(LoadBytes(dir, cut.bytes, b), 0);
    // The link read before the damage stays.
    EXPECT_EQ(b.link, "http://x.org");
    // The path in the message is the same data.dat, held in fifo.
    EXPECT_NE(logged().find("branding file " + fifo + " is damaged: its splash picture does not fit"),
              std::string::npos)
        << logged();
    ::unsetenv("ORVANE_DEBUG_DIR");
}
