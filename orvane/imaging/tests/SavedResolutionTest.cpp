// The DPI setting in the files written: each format read back by its own rules (JFIF density, PNG pHYs,
// BMP pixels per metre, TIFF resolution tags through libtiff, PDF page size through poppler's tools).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include "FilesTestSupport.h"
#include "files/G4TiffWriter.h"
#include "files/ImageFiles.h"
#include "files/MultiPageTiffWriter.h"
#include "files/PdfWriter.h"
#include "print/PrintModule.h"
#include "save/ImageSaver.h"

namespace fs = std::filesystem;

namespace {

// Dots per inch across and down.
struct Dpi {
    double x = 0;
    double y = 0;
};

// Reads four bytes from at onward, most significant first; operator[] checks nothing, so at + 3
// must lie inside b.
uint32_t BigEndian32(const std::vector<unsigned char>& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}
// The same read with the least significant byte first, as bitmap headers store it.
uint32_t LittleEndian32(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

// The JFIF APP0 segment right after SOI: "JFIF\0", version, unit, X and Y density (big-endian).
std::optional<Dpi> JfifDpi(const std::vector<unsigned char>& b) {
    // After SOI, b[2..3] must be the APP0 marker, b[6..10] the identifier, and b[13] unit 1 (dots
    // per inch). Unit 0 or 2 gives nothing. The 18-byte minimum makes index 17, the last Y density
    // byte, reachable. A density stored as 0x01 0x2C reads as 300.
    if (b.size() < 18 || b[2] != 0xFF || b[3] != 0xE0 ||
        std::string(b.begin() + 6, b.begin() + 11) != std::string("JFIF\0", 5) || b[13] != 1)
        return std::nullopt;
    return Dpi{double((b[14] << 8) | b[15]), double((b[16] << 8) | b[17])};
}

// The pHYs chunk, unit metre. ppm receives the stored pixels per metre.
std::optional<Dpi> PngDpi(const std::vector<unsigned char>& b, uint32_t* ppm = nullptr) {
    // Starts past the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the data and
    // a 4-byte CRC, hence the step of 12 + length. The loop ends when fewer than 12 bytes remain.
    for (size_t at = 8; at + 12 <= b.size();) {
        const uint32_t length = BigEndian32(b, at);
        const std::string type(b.begin() + at + 4, b.begin() + at + 8);
        // pHYs data holds X pixels per metre, Y pixels per metre and a unit byte at at + 16, where
        // 1 means metre. Another unit, or a length other than 9, skips the chunk and keeps
        // searching.
        if (type == "pHYs" && length == 9 && b[at + 16] == 1) {
            if (ppm) *ppm = BigEndian32(b, at + 8);
            // Pixels per metre times 0.0254 gives dots per inch: 11811 stored gives 299.9994.
            return Dpi{BigEndian32(b, at + 8) * 0.0254, BigEndian32(b, at + 12) * 0.0254};
        }
        at += 12 + length;
    }
    return std::nullopt;
}

// biXPelsPerMeter and biYPelsPerMeter of the information header; nothing when both are 0.
std::optional<Dpi> BmpDpi(const std::vector<unsigned char>& b, uint32_t* ppm = nullptr) {
    // Offsets 38 and 42 lie in the 40-byte information header that follows the 14-byte file header
    // (54 bytes in all). Only both being 0 gives nothing; a single 0 reads back as 0 dpi on that
    // axis.
    if (b.size() < 54 || (LittleEndian32(b, 38) == 0 && LittleEndian32(b, 42) == 0)) return std::nullopt;
    if (ppm) *ppm = LittleEndian32(b, 38);
    return Dpi{LittleEndian32(b, 38) * 0.0254, LittleEndian32(b, 42) * 0.0254};
}

// XResolution and YResolution in inches of every directory of a TIFF file; nothing for a directory
// without them.
std::vector<std::optional<Dpi>> TiffDpi(const std::string& path) {
    std::vector<std::optional<Dpi>> pages;
    // A file libtiff cannot open gives an empty list, not a list of empty entries.
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return pages;
    do {
        float x = 0, y = 0;
        uint16_t unit = 0;
        // The resolution counts only with all three tags present and the unit in inches. A
        // centimetre unit counts as absent, like a missing tag.
        const bool has = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) &&
                         TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) &&
                         TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit) && unit == RESUNIT_INCH;
        pages.push_back(has ? std::optional<Dpi>(Dpi{x, y}) : std::nullopt);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

std::optional<Dpi> FileDpi(const std::string& path) {
    const std::vector<unsigned char> b = filestest::ReadBytes(path);
    // FF D8 is the JPEG start of image, 0x89 'P' opens the PNG signature and "BM" a bitmap.
    // Anything else goes to libtiff. A JPEG whose first segment is not JFIF APP0 gives nothing
    // rather than falling through.
    if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) return JfifDpi(b);
    if (b.size() >= 4 && b[0] == 0x89 && b[1] == 'P') return PngDpi(b);
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return BmpDpi(b);
    const auto pages = TiffDpi(path);
    // Only a single-directory TIFF gives an answer, so a multi-page file or an unreadable one
    // gives nothing.
    return pages.size() == 1 ? pages[0] : std::nullopt;
}

// colour 0 returns the BGR page. Any other value returns its grey conversion, and 2 also
// thresholds it at 128. The background converts to about 240 and comes out white. The filled
// rectangle converts to about 98 (0.299·200 + 0.587·60 + 0.114·30) and comes out black.
cv::Mat Page(int colour, int width = 160, int height = 120) {
    cv::Mat page(height, width, CV_8UC3, cv::Scalar(245, 240, 235));
    cv::rectangle(page, {10, 10}, {width / 2, height / 2}, cv::Scalar(30, 60, 200), -1);
    if (colour == 0) return page;
    cv::Mat grey;
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    if (colour == 2) cv::threshold(grey, grey, 128, 255, cv::THRESH_BINARY);
    return grey;
}

class SavedResolutionTest : public filestest::TempFolder {};

TEST_F(SavedResolutionTest, EveryCaptureFormatThatHasRoomForItCarriesTheSetting) {
    struct Case {
        int format;
        int colour;
        const char* extension;
    };
    // Each case pairs an image format and colour mode with the exact extension the saver must
    // report. The letter case is compared too.
    const Case cases[] = {{0, 0, ".jpg"}, {0, 2, ".tif"}, {1, 0, ".BMP"}, {1, 1, ".BMP"},
                          {2, 2, ".jpg"}, {3, 0, ".PNG"}, {3, 1, ".PNG"}, {3, 2, ".PNG"},
                          {4, 0, ".TIF"}, {4, 1, ".TIF"}, {4, 2, ".tif"}};
    struct Setting {
        int x, y;
        Dpi expected;
    };
    // different across and down, so that a swap shows; a setting never read counts as 96
    const Setting settings[] = {{300, 200, {300, 200}}, {-1, -1, {96, 96}}};
    for (const Setting& setting : settings) {
        for (const Case& c : cases) {
            const std::string label = "format " + std::to_string(c.format) + " colour " +
                                      std::to_string(c.colour) + " dpi " + std::to_string(setting.x);
            // Emptying the folder before every case keeps an earlier case's file from being taken
            // for this one's.
            fs::remove_all(Path("store"));
            fs::create_directories(Path("store"));
            CSystemInfo s;
            s.effectiveFolder = Path("store");
            s.imageFormat = c.format;
            s.colorMode = c.colour;
            s.xDpi = setting.x;
            s.yDpi = setting.y;
            CImageSaver saver(2);
            saver.SetSettings(s);
            const std::vector<cv::Mat> images{Page(c.colour)};
            std::vector<std::string> written;
            saver.SaveImages(&images, Path("store/IMG00001"), &written);
            // The saver must report exactly one file: the stem it was given plus the extension.
            ASSERT_EQ(written, std::vector<std::string>{Path("store/IMG00001") + c.extension}) << label;
            const std::optional<Dpi> dpi = FileDpi(written[0]);
            ASSERT_TRUE(dpi.has_value()) << label << ": no resolution in the file";
            // Comparing whole dots per inch lets the per-metre rounding of PNG and BMP pass. For
            // 200, 7874 pixels per metre is stored and read back as 199.9996, which rounds to 200.
            EXPECT_EQ(std::lround(dpi->x), std::lround(setting.expected.x)) << label;
            EXPECT_EQ(std::lround(dpi->y), std::lround(setting.expected.y)) << label;
        }
    }
}

TEST_F(SavedResolutionTest, PngAndBmpStoreWholePixelsPerMetre) {
    // 300 dpi is 11811.02 pixels per metre
    ASSERT_TRUE(imaging::WriteImageFile(Path("a.png"), Page(0), 300, 300));
    ASSERT_TRUE(imaging::WriteImageFile(Path("a.bmp"), Page(0), 300, 300));
    // Both receive the stored X pixels per metre through the readers' out-parameter.
    uint32_t png = 0, bmp = 0;
    ASSERT_TRUE(PngDpi(filestest::ReadBytes(Path("a.png")), &png).has_value());
    ASSERT_TRUE(BmpDpi(filestest::ReadBytes(Path("a.bmp")), &bmp).has_value());
    // 11811, not 11812, shows the value is rounded to the nearest whole number.
    EXPECT_EQ(png, 11811u);
    EXPECT_EQ(bmp, 11811u);
    // the picture itself is untouched
    for (const char* name : {"a.png", "a.bmp"}) {
        const cv::Mat back = imaging::ReadImageFile(Path(name));
        ASSERT_FALSE(back.empty()) << name;
        // An infinity norm of 0 means no pixel differs in any channel, so both writes are
        // lossless.
        EXPECT_EQ(cv::norm(back, Page(0), cv::NORM_INF), 0.0) << name;
    }
    // without a resolution asked for, none is written
    ASSERT_TRUE(imaging::WriteImageFile(Path("b.png"), Page(0)));
    EXPECT_FALSE(PngDpi(filestest::ReadBytes(Path("b.png"))).has_value());
}

TEST_F(SavedResolutionTest, MultiPageTiffPagesCarryTheSetting) {
    struct Setting {
        int x, y;
        Dpi expected;
    };
    // The second setting pairs -1 with 0, so both non-positive forms must fall back to 96.
    for (const Setting& setting : {Setting{300, 200, {300, 200}}, Setting{-1, 0, {96, 96}}}) {
        const std::string path = Path("pages.tif");
        CMultiPageTiffWriter writer;
        ASSERT_TRUE(writer.Open(path, 3));
        writer.SetDpi(setting.x, setting.y);
        EXPECT_TRUE(writer.AddPage(Page(0), CMultiPageTiffWriter::kColorJpeg)) << setting.x;
        EXPECT_TRUE(writer.AddPage(Page(1), CMultiPageTiffWriter::kGreyJpeg)) << setting.x;
        EXPECT_TRUE(writer.AddPage(Page(2), CMultiPageTiffWriter::kG4)) << setting.x;
        ASSERT_TRUE(writer.Close()) << setting.x;
        const auto pages = TiffDpi(path);
        ASSERT_EQ(pages.size(), 3u) << setting.x;
        for (const auto& page : pages) {
            ASSERT_TRUE(page.has_value()) << setting.x;
            // Exact equality holds because 300, 200 and 96 are exactly representable as float.
            EXPECT_EQ(page->x, setting.expected.x);
            EXPECT_EQ(page->y, setting.expected.y);
        }
    }
}

// Page sizes in points ("Page    1 size: 622 x 467 pts") and the resolutions pdfimages reports.
struct PdfPage {
    double width = 0, height = 0;
    int xPpi = 0, yPpi = 0;
};

// Takes "Page N size" lines from pdfinfo for pages 1 to 100. It then pairs the i-th image row of
// pdfimages -list with the i-th page, which assumes one image per page in page order. Failing
// tools print nothing to stdout (stderr is dropped), which gives an empty list.
std::vector<PdfPage> PdfPages(const std::string& pdf) {
    std::vector<PdfPage> pages;
    std::istringstream info(filestest::RunCommand("pdfinfo -f 1 -l 100 '" + pdf + "' 2>/dev/null"));
    for (std::string line; std::getline(info, line);) {
        PdfPage page;
        int n = 0;
        // Only lines that yield all three numbers count; every other pdfinfo line is ignored.
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf pts", &n, &page.width, &page.height) == 3)
            pages.push_back(page);
    }
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    std::istringstream list(filestest::RunCommand("pdfimages -list '" + pdf + "' 2>/dev/null"));
    std::string line;
    // Drops the column-name line and the dashed line under it.
    std::getline(list, line);
    std::getline(list, line);
    for (size_t i = 0; i < pages.size() && std::getline(list, line); ++i) {
        std::istringstream fields(line);
        std::string field;
        std::vector<std::string> all;
        while (fields >> field) all.push_back(field);
        // Zero-based fields 12 and 13 are x-ppi and y-ppi. A shorter row leaves the page's
        // resolution at 0.
        if (all.size() >= 14) {
            pages[i].xPpi = std::atoi(all[12].c_str());
            pages[i].yPpi = std::atoi(all[13].c_str());
        }
    }
    return pages;
}

class PdfResolutionTest : public filestest::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        // Skipping inside SetUp stops the test body from running. The base SetUp runs first, so
        // the folder exists either way.
        if (!filestest::HaveTool("pdfinfo") || !filestest::HaveTool("pdfimages"))
            GTEST_SKIP() << "poppler-utils not installed";
    }
};

TEST_F(PdfResolutionTest, APageIsThePictureAtTheSettingsResolution) {
    // a 2592 × 1944 frame at 300 DPI is 8.64 × 6.48 inches: 622 × 467 points
    const cv::Mat frame = Page(0, 2592, 1944);
    ASSERT_TRUE(imaging::SaveJpegWithDpi(Path("frame.jpg"), frame, nullptr, 300, 300, 80));
    ASSERT_TRUE(imaging::WriteImageFile(Path("frame.png"), frame));
    CG4TiffWriter g4;
    g4.SetPath(Path("page.tif"));
    // an A4 page at 300 DPI
    ASSERT_EQ(g4.AddPage(Page(2, 2480, 3508)), 0);
    struct Case {
        std::vector<std::string> files;
        int xDpi, yDpi;
        std::vector<PdfPage> expected;
    };
    // Points are pixels / dpi × 72, rounded. 2592/200·72 = 933.12 gives 933; 1944/100·72 = 1399.68
    // gives 1400. 2480/300·72 = 595.2 gives 595; 3508/300·72 = 841.92 gives 842. At 96, 2480·0.75
    // = 1860. frame.jpg carries 300 in its own header, so the third case shows the writer's
    // setting wins over it.
    const Case cases[] = {
        {{"frame.jpg"}, 300, 300, {{622, 467, 300, 300}}},
        {{"frame.png", "page.tif"}, 300, 300, {{622, 467, 300, 300}, {595, 842, 300, 300}}},
        {{"frame.jpg"}, 200, 100, {{933, 1400, 200, 100}}},
        // a setting never read counts as 96
        {{"page.tif"}, -1, -1, {{1860, 2631, 96, 96}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        for (const std::string& f : c.files) paths.push_back(Path(f));
        CPdfWriter writer;
        writer.SetFileName(Path("out.pdf"));
        writer.SetDpi(c.xDpi, c.yDpi);
        // 0 means every image was written.
        ASSERT_EQ(writer.WriteImages(paths), 0) << c.files[0];
        const std::vector<PdfPage> pages = PdfPages(Path("out.pdf"));
        ASSERT_EQ(pages.size(), c.expected.size()) << c.files[0];
        for (size_t i = 0; i < pages.size(); ++i) {
            const std::string label = c.files[i] + " at " + std::to_string(c.xDpi);
            EXPECT_EQ(pages[i].width, c.expected[i].width) << label;
            EXPECT_EQ(pages[i].height, c.expected[i].height) << label;
            EXPECT_EQ(pages[i].xPpi, c.expected[i].xPpi) << label;
            EXPECT_EQ(pages[i].yPpi, c.expected[i].yPpi) << label;
        }
    }
}

TEST_F(PdfResolutionTest, TheOnePagePdfOfACaptureUsesTheSettingsResolution) {
    ASSERT_TRUE(imaging::SaveJpegWithDpi(Path("IMG00001.jpg"), Page(0, 2592, 1944), nullptr, 300, 300, 80));
    CPrintModule module(2, nullptr);
    PrintSettings settings;
    settings.xDpi = 300;
    settings.yDpi = 300;
    module.SetSettings(settings);
    // 1 is the result this call gives on success. The PDF is expected beside the JPEG under the
    // same stem.
    ASSERT_EQ(module.SaveImageAsPdf(Path("IMG00001.jpg")), 1);
    const std::vector<PdfPage> pages = PdfPages(Path("IMG00001.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    // These match 2592 × 1944 at 300 DPI, as in the frame case above.
    EXPECT_EQ(pages[0].width, 622);
    EXPECT_EQ(pages[0].height, 467);
    EXPECT_EQ(pages[0].xPpi, 300);
    EXPECT_EQ(pages[0].yPpi, 300);
}

}  // namespace
