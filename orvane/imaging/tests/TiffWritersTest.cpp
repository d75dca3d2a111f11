/*
 * Exercises the G4 and multi-page TIFF writers and reads their output back through libtiff.
 * ReadPages walks every directory and collects its tags and the decoded first strip, so each test
 * checks layout, compression, page numbers and resolution page by page. The G4 writer gets pages
 * one at a time and must leave a readable file with every page so far. The multi-page writer is
 * driven through open, add, close or discard, and append by path. FileSizeLimit makes writes fail
 * part-way, and the tests then check that the existing file and the folder's entries are
 * unchanged.
 */
#include "files/G4TiffWriter.h"
#include "files/MultiPageTiffWriter.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <opencv2/imgcodecs.hpp>
#include <tiffio.h>

#include "FilesTestSupport.h"

namespace {

using filestest::ReadBytes;

// Every field starts at 0, and TIFFGetField leaves a field untouched when its tag is absent, so a
// missing tag reads as 0.
struct PageInfo {
    uint32_t width = 0, length = 0, rowsPerStrip = 0;
    uint16_t compression = 0, photometric = 0, samples = 0, bits = 0, resUnit = 0, fillOrder = 0, planar = 0;
    uint32_t subfileType = 0;
    bool hasPageNumber = false;
    uint16_t pageIndex = 0, pageCount = 0;
    float xRes = 0, yRes = 0;
    std::vector<uint8_t> strip;  // decoded strip 0
};

std::vector<PageInfo> ReadPages(const std::string& path) {
    std::vector<PageInfo> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return pages;
    do {
        PageInfo p;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.length);
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &p.rowsPerStrip);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &p.compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
        // The defaulted calls return the TIFF default of 1 when the tag is absent, instead of
        // leaving 0.
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &p.resUnit);
        TIFFGetField(tif, TIFFTAG_FILLORDER, &p.fillOrder);
        TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &p.planar);
        TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &p.subfileType);
        // PAGENUMBER fills two 16-bit values, index and count; a return of 1 means the tag exists.
        p.hasPageNumber = TIFFGetField(tif, TIFFTAG_PAGENUMBER, &p.pageIndex, &p.pageCount) == 1;
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &p.xRes);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &p.yRes);
        // Makes the JPEG codec deliver RGB samples instead of raw YCbCr. It must come before
        // TIFFStripSize, because the strip size libtiff reports depends on this mode.
        if (p.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        p.strip.resize(static_cast<size_t>(TIFFStripSize(tif)));
        const tmsize_t n =
            TIFFReadEncodedStrip(tif, 0, p.strip.data(), static_cast<tmsize_t>(p.strip.size()));
        // A negative count (decoding failed) leaves an empty strip.
        p.strip.resize(n < 0 ? 0 : static_cast<size_t>(n));
        pages.push_back(std::move(p));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

class TiffWritersTest : public filestest::TempFolder {};

TEST_F(TiffWritersTest, G4WriterRewritesAllPagesWithPageNumbers) {
    CG4TiffWriter w;
    EXPECT_TRUE(w.SetPath(Path("g4.tif")));
    for (int i = 0; i < 3; ++i) {
        cv::Mat page(10, 10, CV_8UC1, cv::Scalar(255));
        page.at<uchar>(i, i) = 0;    // black
        page.at<uchar>(9, 0) = 124;  // still black
        page.at<uchar>(9, 1) = 125;  // white
        ASSERT_EQ(w.AddPage(page), 0);
        // The file on disk already holds every page added so far after each call.
        EXPECT_EQ(ReadPages(Path("g4.tif")).size(), static_cast<size_t>(i + 1));
    }
    auto pages = ReadPages(Path("g4.tif"));
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const PageInfo& p = pages[i];
        // Bits per row: 16, so two bytes per row and 20 bytes per 10-row strip.
        EXPECT_EQ(p.width, 16u) << "width rounded up to whole bytes";
        EXPECT_EQ(p.length, 10u);
        EXPECT_EQ(p.rowsPerStrip, 10u);
        EXPECT_EQ(p.compression, COMPRESSION_CCITTFAX4);
        // Under min-is-white a set bit is black. In a row word, pixel x is bit 0x8000 >> x. Page 1
        // expects 0x4000 in row 1 and 0x8000 in row 9. Pixels 10 to 15 of the padding stay white.
        EXPECT_EQ(p.photometric, PHOTOMETRIC_MINISWHITE);
        EXPECT_EQ(p.samples, 1);
        EXPECT_EQ(p.bits, 1);
        EXPECT_EQ(p.fillOrder, FILLORDER_MSB2LSB);
        EXPECT_EQ(p.planar, PLANARCONFIG_CONTIG);
        EXPECT_EQ(p.resUnit, RESUNIT_INCH);
        EXPECT_FLOAT_EQ(p.xRes, 96.0f);
        ASSERT_TRUE(p.hasPageNumber);
        EXPECT_EQ(p.pageIndex, i);
        EXPECT_EQ(p.pageCount, 3);
        // Only the first page is marked FILETYPE_PAGE; later pages carry 0.
        EXPECT_EQ(p.subfileType, i == 0 ? uint32_t(FILETYPE_PAGE) : 0u);
        ASSERT_EQ(p.strip.size(), 20u);
        for (int y = 0; y < 10; ++y) {
            uint16_t row = static_cast<uint16_t>((p.strip[2 * y] << 8) | p.strip[2 * y + 1]);
            uint16_t want = 0;
            if (y == i) want |= 0x8000 >> i;
            if (y == 9) want |= 0x8000;
            EXPECT_EQ(row, want) << "page " << i << " row " << y;
        }
    }
}

TEST_F(TiffWritersTest, G4WriterRefusalsAndDpi) {
    CG4TiffWriter w;
    w.SetPath(Path("d.tif"));
    // An empty page is refused with 1, is not counted, and creates no file.
    EXPECT_EQ(w.AddPage(cv::Mat()), 1);
    EXPECT_EQ(w.PageCount(), 0);
    EXPECT_TRUE(Entries().empty());
    // A zero or negative resolution is refused, and pages keep the 96 default.
    EXPECT_FALSE(w.SetDpi(0, 300));
    EXPECT_FALSE(w.SetDpi(300, -1));
    // A three-channel page is accepted; the 96 check reads that first page.
    ASSERT_EQ(w.AddPage(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(0))), 0);
    EXPECT_FLOAT_EQ(ReadPages(Path("d.tif"))[0].xRes, 96.0f);
    EXPECT_TRUE(w.SetDpi(300, 200));
    ASSERT_EQ(w.AddPage(cv::Mat(4, 4, CV_8UC1, cv::Scalar(0))), 0);
    auto pages = ReadPages(Path("d.tif"));
    EXPECT_FLOAT_EQ(pages[1].xRes, 300.0f);
    EXPECT_FLOAT_EQ(pages[1].yRes, 200.0f);

    CG4TiffWriter bad;
    bad.SetPath(Path("no/such/dir.tif"));
    // An unwritable path gives 2, yet the page is still counted.
    EXPECT_EQ(bad.AddPage(cv::Mat(4, 4, CV_8UC1, cv::Scalar(0))), 2);
    EXPECT_EQ(bad.PageCount(), 1) << "the page stays in the list";
}

// A page of noise, so that every page adds a few kilobytes to a G4 file.
cv::Mat NoisePage(int seed) {
    // Seeding cv::RNG makes each seed give the same page on every run. The random pixels leave G4
    // little to compress.
    cv::Mat page(120, 160, CV_8UC1);
    cv::RNG(seed).fill(page, cv::RNG::UNIFORM, 0, 256);
    return page;
}

TEST_F(TiffWritersTest, AG4PageThatCannotBeWrittenLeavesTheEarlierPages) {
    const std::string path = Path("g4.tif");
    CG4TiffWriter w;
    w.SetPath(path);
    ASSERT_EQ(w.AddPage(NoisePage(1)), 0);
    ASSERT_EQ(w.AddPage(NoisePage(2)), 0);
    const auto twoPages = ReadBytes(path);
    int result, error;
    {
        // the disk fills up while the third page is written
        filestest::FileSizeLimit full(twoPages.size() + 100);
        ASSERT_TRUE(full.ok());
        errno = 0;
        result = w.AddPage(NoisePage(3));
        error = errno;
    }
    EXPECT_EQ(result, 2);
    // EFBIG is the error a write beyond the size limit sets.
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadBytes(path), twoPages) << "pages 1 and 2 stay as they were";
    EXPECT_EQ(Entries(), std::vector<std::string>{"g4.tif"}) << "no temporary file remains";
    // The fourth call writes four pages, so page 3, refused before, was kept and written now.
    ASSERT_EQ(w.AddPage(NoisePage(4)), 0) << "with room again";
    EXPECT_EQ(ReadPages(path).size(), 4u) << "the third page waited in the list";
}

TEST_F(TiffWritersTest, MultiPageFilesReplaceTheOutputOnlyWhenComplete) {
    const std::string path = Path("out.tif");
    const std::vector<unsigned char> old{'o', 'l', 'd'};
    filestest::WriteBytes(path, old);
    const cv::Mat colour = [] {
        cv::Mat m(120, 160, CV_8UC3);
        cv::randu(m, 0, 256);
        return m;
    }();

    // a stream that fails part-way, and one that the caller gives up: the file the user named stays
    for (bool giveUp : {false, true}) {
        CMultiPageTiffWriter w;
        ASSERT_TRUE(w.Open(path, 2));
        // Open leaves the named file as it is.
        EXPECT_EQ(ReadBytes(path), old) << "nothing written to the output before the end";
        bool added;
        {
            filestest::FileSizeLimit full(giveUp ? RLIM_INFINITY : 2000);
            added = w.AddPage(colour, CMultiPageTiffWriter::kColorJpeg) &&
                    w.AddPage(colour, CMultiPageTiffWriter::kColorJpeg);
            if (!giveUp) {
                EXPECT_FALSE(added);
            }
        }
        if (giveUp) {
            EXPECT_TRUE(added);
            w.Discard();
        } else {
            EXPECT_FALSE(w.Close());
        }
        EXPECT_FALSE(w.IsOpen());
        EXPECT_EQ(ReadBytes(path), old) << "give up " << giveUp;
        // The only entry is the named file, so no partial or temporary file is left.
        EXPECT_EQ(Entries(), std::vector<std::string>{"out.tif"}) << "give up " << giveUp;
    }

    // a complete stream replaces it
    CMultiPageTiffWriter w;
    ASSERT_TRUE(w.Open(path, 2));
    ASSERT_TRUE(w.AddPage(colour, CMultiPageTiffWriter::kColorJpeg));
    ASSERT_TRUE(w.AddPage(colour, CMultiPageTiffWriter::kG4));
    EXPECT_TRUE(w.Close());
    EXPECT_EQ(ReadPages(path).size(), 2u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.tif"});

    // an append that fails part-way leaves the file as it was
    const auto before = ReadBytes(path);
    bool appended;
    {
        // 500 bytes of room is too little for another random colour page, so the append fails.
        filestest::FileSizeLimit full(before.size() + 500);
        appended = w.AppendPage(colour, path, CMultiPageTiffWriter::kColorJpeg);
    }
    EXPECT_FALSE(appended);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.tif"});
    ASSERT_TRUE(w.AppendPage(colour, path, CMultiPageTiffWriter::kGreyJpeg));
    EXPECT_EQ(ReadPages(path).size(), 3u);
}

TEST_F(TiffWritersTest, MultiPageWriterPageLayouts) {
    cv::Mat colour(12, 20, CV_8UC3, cv::Scalar(255, 0, 0));  // blue
    CMultiPageTiffWriter w;
    // A resolution set before Open applies to every page of the file.
    w.SetDpi(300, 150);
    ASSERT_TRUE(w.Open(Path("m.tif"), 3));
    EXPECT_FALSE(w.Open(Path("other.tif"), 3)) << "already open";
    ASSERT_TRUE(w.AddPage(colour, CMultiPageTiffWriter::kColorJpeg));
    ASSERT_TRUE(w.AddPage(colour, CMultiPageTiffWriter::kGreyJpeg));
    ASSERT_TRUE(w.AddPage(colour, CMultiPageTiffWriter::kG4));
    // Open's count of 3 caps the pages; the fourth is refused and CurrentPage stays 3.
    EXPECT_FALSE(w.AddPage(colour, CMultiPageTiffWriter::kG4)) << "page count reached";
    EXPECT_EQ(w.CurrentPage(), 3);
    w.Close();

    auto pages = ReadPages(Path("m.tif"));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].compression, COMPRESSION_JPEG);
    EXPECT_EQ(pages[0].samples, 3);
    EXPECT_EQ(pages[0].photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(pages[0].width, 20u);
    EXPECT_EQ(pages[0].subfileType, uint32_t(FILETYPE_PAGE));
    // 12 × 20 × 3 bytes shows libtiff decoded full RGB, not subsampled YCbCr.
    ASSERT_EQ(pages[0].strip.size(), 12u * 20u * 3u);
    EXPECT_LT(pages[0].strip[0], 30) << "stored as RGB: red first";
    // Loose bounds allow for JPEG loss.
    EXPECT_GT(pages[0].strip[2], 225);
    EXPECT_EQ(pages[1].compression, COMPRESSION_JPEG);
    EXPECT_EQ(pages[1].samples, 1);
    EXPECT_EQ(pages[1].photometric, PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(pages[1].strip.size(), 12u * 20u) << "rows × columns bytes";
    EXPECT_NEAR(pages[1].strip[0], 76, 3) << "the stored first channel weighs 0.299";
    EXPECT_EQ(pages[2].compression, COMPRESSION_CCITTFAX4);
    // 20 columns round up to 24, the next multiple of 8.
    EXPECT_EQ(pages[2].width, 24u);
    // 0xFF is eight black pixels under min-is-white.
    EXPECT_EQ(pages[2].strip[0], 0xFF) << "grey 76 is black";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].pageIndex, i);
        EXPECT_EQ(pages[i].pageCount, 3);
        EXPECT_FLOAT_EQ(pages[i].xRes, 300.0f);
        EXPECT_FLOAT_EQ(pages[i].yRes, 150.0f);
        EXPECT_EQ(pages[i].resUnit, RESUNIT_INCH);
    }
}

TEST_F(TiffWritersTest, FailedPagesAreNotCounted) {
    CMultiPageTiffWriter w;
    w.SetQuality(10);
    // A quality below the range comes back as 25.
    EXPECT_EQ(w.Quality(), 25);
    // Without Open, every AddPage is refused.
    EXPECT_FALSE(w.AddPage(cv::Mat(4, 4, CV_8UC3), 0)) << "no open file";
    cv::imwrite(Path("p.png"), cv::Mat(8, 8, CV_8UC3, cv::Scalar(0, 0, 200)));
    ASSERT_TRUE(w.Open(Path("f.tif"), 2));
    EXPECT_FALSE(w.AddImageFile(Path("missing.png"), 0));
    EXPECT_FALSE(w.AddPage(cv::Mat(8, 8, CV_8UC1), CMultiPageTiffWriter::kColorJpeg));
    // 3 lies outside the accepted modes, and an empty Mat is refused in mode 2.
    EXPECT_FALSE(w.AddPage(cv::Mat(8, 8, CV_8UC3), 3));
    EXPECT_FALSE(w.AddPage(cv::Mat(), 2));
    // Refused calls do not advance the page counter, so the later pages are numbered 0 and 1.
    EXPECT_EQ(w.CurrentPage(), 0);
    EXPECT_TRUE(w.AddImageFile(Path("p.png"), 1));
    EXPECT_TRUE(w.AddPage(cv::Mat(5, 5, CV_8UC1, cv::Scalar(9)), 2));
    w.Close();
    auto pages = ReadPages(Path("f.tif"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].pageIndex, 0);
    EXPECT_EQ(pages[0].width, 8u);
    EXPECT_EQ(pages[0].subfileType, uint32_t(FILETYPE_PAGE));
    EXPECT_EQ(pages[1].pageIndex, 1);
    EXPECT_EQ(pages[1].width, 8u);  // 5 rounded up
}

TEST_F(TiffWritersTest, AppendByPathUnderAnUntouchedOpenHandle) {
    const std::string path = Path("a.tif");
    CMultiPageTiffWriter w;
    // The file is opened once, then only appended to by path. The open handle gets no pages before
    // Close.
    ASSERT_TRUE(w.Open(path, 1));
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(w.AppendPage(cv::Mat(10, 10 * i, CV_8UC3, cv::Scalar(10 * i, 0, 0)), path, 0)) << i;
    w.Close();
    auto pages = ReadPages(path);
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].width, 10u * (i + 1));
        // Appended pages carry no page number and subfile type 0, unlike pages added through
        // AddPage.
        EXPECT_FALSE(pages[i].hasPageNumber);
        EXPECT_EQ(pages[i].subfileType, 0u);
        EXPECT_EQ(pages[i].compression, COMPRESSION_JPEG);
    }
    if (filestest::HaveTool("tiffinfo")) {
        int code = -1;
        std::string info = filestest::RunCommand("tiffinfo '" + path + "' 2>&1", &code);
        EXPECT_EQ(code, 0) << info;
        size_t count = 0;
        // Each header line counts once. ++pos moves past the match just found so the search goes
        // on.
        for (size_t pos = 0; (pos = info.find("TIFF Directory at", pos)) != std::string::npos; ++pos) ++count;
        EXPECT_EQ(count, 3u) << info;
        // The widths must appear in the order of the appends: 10, then 20, then 30.
        EXPECT_LT(info.find("Image Width: 10 "), info.find("Image Width: 20 "));
        EXPECT_LT(info.find("Image Width: 20 "), info.find("Image Width: 30 "));
    }
}

TEST_F(TiffWritersTest, AppendRefusalsLeaveTheFileAlone) {
    const std::string path = Path("r.tif");
    CMultiPageTiffWriter w;
    // Appending to a path that does not exist creates the file.
    ASSERT_TRUE(w.AppendPage(cv::Mat(6, 6, CV_8UC1, cv::Scalar(0)), path, 2)) << "a missing file is created";
    auto before = ReadBytes(path);
    // Mode 3, a grey page in colour mode, a missing image file and a missing directory are each
    // refused. The byte comparison below shows none of them touched the file.
    EXPECT_FALSE(w.AppendPage(cv::Mat(6, 6, CV_8UC3), path, 3));
    EXPECT_FALSE(w.AppendPage(cv::Mat(6, 6, CV_8UC1), path, 0)) << "colour pages need three channels";
    EXPECT_FALSE(w.AppendImageFile(path, Path("missing.png"), 0));
    EXPECT_FALSE(w.AppendPage(cv::Mat(6, 6, CV_8UC1), Path("no/dir.tif"), 2));
    EXPECT_EQ(ReadBytes(path), before);
    cv::imwrite(Path("p.png"), cv::Mat(7, 9, CV_8UC3, cv::Scalar(1, 2, 3)));
    ASSERT_TRUE(w.AppendImageFile(path, Path("p.png"), 1));
    auto pages = ReadPages(path);
    ASSERT_EQ(pages.size(), 2u);
    // Mode 1 stores a single-channel page. The width 9 comes from the 9 columns of the 7 × 9
    // picture.
    EXPECT_EQ(pages[1].samples, 1);
    EXPECT_EQ(pages[1].width, 9u);
}

}  // namespace
