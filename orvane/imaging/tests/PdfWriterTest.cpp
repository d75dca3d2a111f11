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

TEST_F(PdfWriterTest, AnyFailureLeavesNoPdf) {
    cv::imwrite(Path("a.jpg"), cv::Mat(40, 40, CV_8UC3, cv::Scalar::all(90)));
    filestest::WriteBytes(Path("fake.jpg"), {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
    cv::imwrite(Path("tiny.png"), cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(90)));  // under 3 points
    filestest::WriteBytes(Path("old.pdf"), {'o', 'l', 'd'});
    const std::vector<std::string> bad[] = {{Path("a.jpg"), Path("missing.jpg")},
                                            {Path("missing.png")},
                                            {Path("fake.jpg")},
                                            {Path("a.jpg"), Path("tiny.png")}};
    const auto before = Entries();
    for (const auto& list : bad) {
        CPdfWriter w;
        w.SetFileName(Path("new.pdf"));
        EXPECT_EQ(w.WriteImages(list), 1);
        EXPECT_EQ(w.WriteError(), 0) << "not a failure of the writing";
        CPdfWriter o;
        o.SetFileName(Path("old.pdf"));
        EXPECT_EQ(o.WriteImages(list), 1);
    }
    EXPECT_EQ(Entries(), before) << "no PDF and no temporary file";
    EXPECT_EQ(ReadBytes(Path("old.pdf")), (std::vector<unsigned char>{'o', 'l', 'd'}));
    CPdfWriter unnamed;
    EXPECT_EQ(unnamed.WriteImages({Path("a.jpg")}), 1);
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
        EXPECT_EQ(o.WriteError(), EFBIG) << limit;
        EXPECT_EQ(ReadBytes(Path("old.pdf")), (std::vector<unsigned char>{'o', 'l', 'd'})) << limit;
        EXPECT_EQ(Entries(), before) << limit << ": the partial temporary file is removed";
    }
}

}  // namespace
