#include "files/PdfWriter.h"
#include "files/G4TiffWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include "FilesTestSupport.h"

namespace {

using filestest::HaveTool;
using filestest::ReadBytes;
using filestest::RunCommand;

// Page sizes in points as pdfinfo reports them ("Page    1 size: 200 x 120 pts").
std::vector<cv::Size2f> PageSizes(const std::string& pdf) {
    std::vector<cv::Size2f> sizes;
    std::istringstream info(RunCommand("pdfinfo -f 1 -l 100 '" + pdf + "' 2>/dev/null"));
    std::string line;
    while (std::getline(info, line)) {
        const size_t at = line.find(" size: ");
        if (line.rfind("Page", 0) != 0 || at == std::string::npos) continue;
        float w = 0, h = 0;
        if (std::sscanf(line.c_str() + at, " size: %f x %f pts", &w, &h) == 2) sizes.emplace_back(w, h);
    }
    return sizes;
}

// Renders page 1 at 72 dpi (one pixel per point) as grey.
cv::Mat RenderFirstPage(const std::string& pdf, const std::string& outBase) {
    RunCommand("pdftoppm -r 72 -gray -f 1 -l 1 -singlefile '" + pdf + "' '" + outBase + "' 2>/dev/null");
    return cv::imread(outBase + ".pgm", cv::IMREAD_GRAYSCALE);
}

class PdfWriterTest : public filestest::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        if (!HaveTool("pdfinfo") || !HaveTool("pdfimages") || !HaveTool("pdftoppm"))
            GTEST_SKIP() << "poppler-utils missing";
    }
};

TEST(PdfWriterName, ExtensionOfTheFileNameBecomesPdf) {
    const std::pair<std::string, std::string> cases[] = {
        {"/d/IMG00001.jpg", "/d/IMG00001.pdf"},
        {"/d/a.b/name", "/d/a.b/name.pdf"},
        {"/d/x.tar.gz", "/d/x.tar.pdf"},
        {"plain", "plain.pdf"},
    };
    for (const auto& [in, want] : cases) {
        CPdfWriter w;
        EXPECT_TRUE(w.SetFileName(in));
        EXPECT_EQ(w.GetFileName(), want);
    }
}

TEST_F(PdfWriterTest, JpegFilesAreEmbeddedUnchangedOnePointPerPixel) {
    cv::Mat a(120, 200, CV_8UC3, cv::Scalar(20, 120, 220));
    cv::Mat b(90, 60, CV_8UC3, cv::Scalar(200, 10, 10));
    cv::imwrite(Path("a.jpg"), a);
    cv::imwrite(Path("b.jpg"), b);
    CPdfWriter w;
    w.SetFileName(Path("out.jpg"));
    ASSERT_EQ(w.WriteImages({Path("a.jpg"), Path("b.jpg")}), 0);
    const std::string pdf = Path("out.pdf");
    auto sizes = PageSizes(pdf);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], cv::Size2f(200, 120));
    EXPECT_EQ(sizes[1], cv::Size2f(60, 90));

    std::string list = RunCommand("pdfimages -list '" + pdf + "'");
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 4) << list;  // two header lines + two images
    EXPECT_NE(list.find("jpeg"), std::string::npos) << list;
    RunCommand("pdfimages -j '" + pdf + "' '" + Path("img") + "'");
    EXPECT_EQ(ReadBytes(Path("img-000.jpg")), ReadBytes(Path("a.jpg")));
    EXPECT_EQ(ReadBytes(Path("img-001.jpg")), ReadBytes(Path("b.jpg")));
}

TEST_F(PdfWriterTest, G4PageIsBlackTextOnWhite) {
    cv::Mat page(100, 1001, CV_8UC1, cv::Scalar(255));
    cv::rectangle(page, cv::Rect(100, 20, 300, 40), cv::Scalar(0), cv::FILLED);
    CG4TiffWriter g4;
    g4.SetPath(Path("page.tif"));
    ASSERT_EQ(g4.AddPage(page), 0);
    CPdfWriter w;
    w.SetFileName(Path("g4.pdf"));
    ASSERT_EQ(w.WriteImages({Path("page.tif")}), 0);
    std::string list = RunCommand("pdfimages -list '" + Path("g4.pdf") + "'");
    EXPECT_NE(list.find("gray    1   1"), std::string::npos) << "one 1-bit grey image: " << list;
    auto sizes = PageSizes(Path("g4.pdf"));
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], cv::Size2f(1008, 100)) << "the G4 page is stored 1008 pixels wide";
    cv::Mat shown = RenderFirstPage(Path("g4.pdf"), Path("g4"));
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(shown.at<uchar>(40, 250), 30) << "text is black";
    EXPECT_GT(shown.at<uchar>(80, 700), 225) << "paper is white";
    EXPECT_GT(shown.at<uchar>(10, 50), 225);

    // A 1-bit page stored the other way round (min-is-black, 1 = white) shows the same: the bits come
    // from the decoded pixels, never from the stored ones.
    const std::string mib = Path("minisblack.tif");
    TIFF* tif = TIFFOpen(mib.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 40);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 40);
    for (uint32_t y = 0; y < 40; ++y) {
        uint8_t row[8];
        for (int i = 0; i < 8; ++i) row[i] = (y >= 10 && y < 30 && i >= 2 && i < 4) ? 0x00 : 0xFF;
        ASSERT_EQ(TIFFWriteScanline(tif, row, y, 0), 1);
    }
    TIFFClose(tif);
    CPdfWriter m;
    m.SetFileName(Path("mib.pdf"));
    ASSERT_EQ(m.WriteImages({mib}), 0);
    list = RunCommand("pdfimages -list '" + Path("mib.pdf") + "'");
    EXPECT_NE(list.find("gray    1   1"), std::string::npos) << list;
    const cv::Mat mibShown = RenderFirstPage(Path("mib.pdf"), Path("mib"));
    ASSERT_EQ(mibShown.size(), cv::Size(64, 40));
    EXPECT_LT(mibShown.at<uchar>(20, 24), 30) << "the dark block is black";
    EXPECT_GT(mibShown.at<uchar>(5, 5), 225) << "paper is white";
}

TEST_F(PdfWriterTest, OtherImagesAreReencodedWithoutTemporaryFiles) {
    cv::Mat img(50, 70, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::rectangle(img, cv::Rect(35, 0, 35, 50), cv::Scalar(255, 255, 255), cv::FILLED);
    for (const char* name : {"x.BMP", "x.png", "x.JPG", "grey.tif"}) cv::imwrite(Path(name), img);
    CPdfWriter w;
    w.SetFileName(Path("mixed.pdf"));
    const auto before = Entries().size();
    ASSERT_EQ(w.WriteImages({Path("x.BMP"), Path("x.png"), Path("x.JPG"), Path("grey.tif")}), 0);
    EXPECT_EQ(Entries().size(), before + 1) << "only the PDF is new";
    auto sizes = PageSizes(Path("mixed.pdf"));
    ASSERT_EQ(sizes.size(), 4u);
    for (const auto& s : sizes) EXPECT_EQ(s, cv::Size2f(70, 50));
    cv::Mat shown = RenderFirstPage(Path("mixed.pdf"), Path("m"));
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(shown.at<uchar>(25, 10), 40);
    EXPECT_GT(shown.at<uchar>(25, 60), 215);
}

// Every failure leaves no PDF (an existing one is kept) and says why, with the page's file: a picture that
// is missing, not a picture, cut short or corrupt (a JPEG goes in as it is: the library alone would take a
// cut one), or one whose kind PDF cannot take.
TEST_F(PdfWriterTest, AnyFailureLeavesNoPdfAndNamesItsCause) {
    using Cause = imaging::PdfFailureCause;
    cv::Mat noise(60, 80, CV_8UC3);
    cv::randu(noise, 0, 256);
    cv::imwrite(Path("a.jpg"), noise);
    std::vector<unsigned char> jpeg = ReadBytes(Path("a.jpg"));
    filestest::WriteBytes(Path("cut.jpg"), {jpeg.begin(), jpeg.begin() + jpeg.size() / 2});
    std::vector<unsigned char> corrupt = jpeg;
    // two markers inside the entropy-coded data: libjpeg warns of corrupt data and goes on
    corrupt[corrupt.size() / 2] = 0xFF;
    corrupt[corrupt.size() / 2 + 1] = 0xD4;
    filestest::WriteBytes(Path("corrupt.jpg"), corrupt);
    filestest::WriteBytes(Path("fake.jpg"), {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
    cv::imwrite(Path("alpha.png"), cv::Mat(20, 20, CV_8UC4, cv::Scalar::all(90)));
    filestest::WriteBytes(Path("old.pdf"), {'o', 'l', 'd'});
    const struct {
        std::vector<std::string> pages;
        Cause cause;
        std::string picture;
    } bad[] = {{{Path("a.jpg"), Path("missing.jpg")}, Cause::Picture, Path("missing.jpg")},
               {{Path("missing.png")}, Cause::Picture, Path("missing.png")},
               {{Path("fake.jpg")}, Cause::Picture, Path("fake.jpg")},
               {{Path("a.jpg"), Path("cut.jpg")}, Cause::Picture, Path("cut.jpg")},
               {{Path("corrupt.jpg"), Path("a.jpg")}, Cause::Picture, Path("corrupt.jpg")},
               {{Path("a.jpg"), Path("alpha.png")}, Cause::UnsupportedPicture, Path("alpha.png")}};
    const auto before = Entries();
    for (const auto& c : bad) {
        SCOPED_TRACE(c.picture);
        CPdfWriter w;
        w.SetFileName(Path("new.pdf"));
        EXPECT_EQ(w.WriteImages(c.pages), 1);
        EXPECT_EQ(w.Failure().cause, c.cause);
        EXPECT_EQ(w.Failure().picture, c.picture);
        EXPECT_EQ(w.Failure().writeError, 0) << "not a failure of the writing";
        CPdfWriter o;
        o.SetFileName(Path("old.pdf"));
        EXPECT_EQ(o.WriteImages(c.pages), 1);
    }
    EXPECT_EQ(Entries(), before) << "no PDF and no temporary file";
    EXPECT_EQ(ReadBytes(Path("old.pdf")), (std::vector<unsigned char>{'o', 'l', 'd'}));
    CPdfWriter unnamed;
    EXPECT_EQ(unnamed.WriteImages({Path("a.jpg")}), 1);
    EXPECT_EQ(unnamed.Failure().cause, Cause::NoName);
    CPdfWriter good;
    good.SetFileName(Path("good.pdf"));
    EXPECT_EQ(good.WriteImages({Path("a.jpg")}), 0);
    EXPECT_EQ(good.Failure().cause, Cause::None);
}

// A page is the picture at the DPI setting where PDF allows it (3 to 14,400 points a side); otherwise the
// size nearest to it in the picture's proportions, or, for a picture longer than 4,800 times its width,
// 3 by 14,400. A 2592-pixel frame at 12 DPI or less, or a picture narrower than 3 × DPI / 72 pixels, made
// no PDF at all.
TEST_F(PdfWriterTest, PagesStayWithinWhatPdfAllows) {
    const struct {
        int width, height;  // pixels
        int xDpi, yDpi;
        cv::Size2f page;  // points
    } cases[] = {
        {2592, 1944, 300, 300, {622, 467}},    // the picture's own size
        {2592, 1944, 13, 13, {14356, 10767}},  // still fits
        {2592, 1944, 12, 12, {14400, 10800}},
        {2592, 1944, 10, 10, {14400, 10800}},
        {2592, 1944, 1, 1, {14400, 10800}},
        {4160, 3120, 21, 21, {14263, 10697}},
        {4160, 3120, 20, 20, {14400, 10800}},
        {1944, 2592, 10, 10, {10800, 14400}},  // portrait
        {10, 400, 300, 300, {3, 120}},         // narrower than 3 points
        {2, 2, 96, 96, {3, 3}},
        {1, 1, 400, 400, {3, 3}},
        {1000, 1000, 1, 400, {14400, 36}},  // DPI unlike across and down
        {1, 6000, 1, 1, {3, 14400}},        // no size in its proportions fits
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
                                 std::to_string(c.xDpi) + "x" + std::to_string(c.yDpi);
        SCOPED_TRACE(name);
        for (const char* extension : {".jpg", ".png"}) {
            const std::string picture = Path(name + extension);
            ASSERT_TRUE(cv::imwrite(picture, cv::Mat(c.height, c.width, CV_8UC3, cv::Scalar(40, 90, 200))));
            CPdfWriter w;
            w.SetFileName(Path(name + ".pdf"));
            w.SetDpi(c.xDpi, c.yDpi);
            ASSERT_EQ(w.WriteImages({picture}), 0) << extension;
            const auto sizes = PageSizes(w.GetFileName());
            ASSERT_EQ(sizes.size(), 1u) << extension;
            EXPECT_EQ(sizes[0], c.page) << extension;
        }
    }
}

TEST_F(PdfWriterTest, FailedSaveKeepsTheOldFileAndLeavesNoPartialOne) {
    // File-size limits make the save itself fail part-way, as a full disk would: from the first byte to
    // the last one, which a buffered writer only sends when it closes the file.
    cv::Mat noise(300, 300, CV_8UC3);
    cv::randu(noise, 0, 256);
    cv::imwrite(Path("noise.png"), noise);
    CPdfWriter w;
    w.SetFileName(Path("whole.pdf"));
    ASSERT_EQ(w.WriteImages({Path("noise.png")}), 0);
    const size_t size = ReadBytes(Path("whole.pdf")).size();
    std::filesystem::remove(Path("whole.pdf"));
    filestest::WriteBytes(Path("old.pdf"), {'o', 'l', 'd'});
    const auto before = Entries();
    for (size_t limit : {size_t{0}, size_t{4096}, size / 2, size - 1}) {
        int result;
        CPdfWriter o;
        o.SetFileName(Path("old.pdf"));
        {
            filestest::FileSizeLimit full(limit);
            ASSERT_TRUE(full.ok());
            result = o.WriteImages({Path("noise.png")});
        }
        EXPECT_EQ(result, 1) << limit;
        EXPECT_EQ(o.Failure().cause, imaging::PdfFailureCause::Write) << limit;
        EXPECT_EQ(o.Failure().writeError, EFBIG) << limit;
        EXPECT_EQ(ReadBytes(Path("old.pdf")), (std::vector<unsigned char>{'o', 'l', 'd'})) << limit;
        EXPECT_EQ(Entries(), before) << limit << ": the partial temporary file is removed";
    }
}

}  // namespace
