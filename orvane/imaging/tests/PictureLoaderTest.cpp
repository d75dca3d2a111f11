// The picture loader on the roads that read pictures from files (merge, PDF and TIFF collections, print,
// watermark): JPEGs whose decoder only describes the file are read whole and damaged ones refused; TGA
// pictures, ours and other programs', are read; a picture beyond what the loader takes is refused from its
// header, before its decoder allocates anything.
#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "FilesTestSupport.h"
#include "files/DeclaredSize.h"
#include "files/ImageFiles.h"
#include "files/ImageLoading.h"
#include "files/MultiPageTiffWriter.h"
#include "files/PdfWriter.h"
#include "files/QuietImageRead.h"
#include "files/TiffFile.h"
#include "save/ImageSaver.h"

namespace {

using Bytes = std::vector<unsigned char>;

cv::Mat Photo(int width, int height) {
    cv::Mat photo(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            photo.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>(x * 255 / width), static_cast<uchar>(y * 255 / height), 128);
    cv::circle(photo, {width / 2, height / 2}, height / 3, cv::Scalar(20, 40, 220), cv::FILLED);
    return photo;
}

Bytes Jpeg(const cv::Mat& picture, const std::vector<int>& params = {}) {
    std::vector<uchar> bytes;
    EXPECT_TRUE(cv::imencode(".jpg", picture, bytes, params));
    return Bytes(bytes.begin(), bytes.end());
}

// The position of the first marker code (the byte after 0xFF) at or after from, or 0.
size_t FindMarker(const Bytes& jpeg, unsigned code, size_t from = 2) {
    for (size_t i = from; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    return 0;
}

// The first byte of entropy-coded data: after the SOS segment.
size_t ScanData(const Bytes& jpeg) {
    const size_t sos = FindMarker(jpeg, 0xDA);
    return sos + 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]);
}

// The warnings libjpeg gives while decoding the data whole (its own recovery left in place).
struct WarningRecorder {
    jpeg_error_mgr pub;
    jmp_buf jump;
    std::set<int> codes;
};

std::set<int> DecoderWarnings(const Bytes& jpeg) {
    jpeg_decompress_struct cinfo;
    WarningRecorder err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<WarningRecorder*>(c->err)->jump, 1); };
    err.pub.emit_message = [](j_common_ptr c, int level) {
        if (level < 0) reinterpret_cast<WarningRecorder*>(c->err)->codes.insert(c->err->msg_code);
    };
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump) == 0) {
        jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        std::vector<unsigned char> row(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW r = row.data();
            jpeg_read_scanlines(&cinfo, &r, 1);
        }
        jpeg_finish_decompress(&cinfo);
    } else {
        err.codes.insert(-1);  // a fatal error
    }
    jpeg_destroy_decompress(&cinfo);
    return err.codes;
}

class PictureLoaderTest : public filestest::TempFolder {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        filestest::WriteBytes(Path(name), bytes);
        return Path(name);
    }
};

// Each warning of the decoder, made in a file: those that only describe the file leave the picture whole
// (read, and as libjpeg gives it), those that lose data refuse it on every road.
TEST_F(PictureLoaderTest, JpegWarningsThatOnlyDescribeTheFileKeepThePicture) {
    const cv::Mat photo = Photo(96, 64);
    const Bytes plain = Jpeg(photo);
    ASSERT_GT(ScanData(plain), 20u);

    Bytes extraneous = plain;  // two bytes before the quantisation tables, as UVC cameras leave them
    const size_t dqt = FindMarker(extraneous, 0xDB);
    extraneous.insert(extraneous.begin() + static_cast<std::ptrdiff_t>(dqt), {0x00, 0x00});
    Bytes jfif201 = plain;  // JFIF revision 2.01
    const size_t app0 = FindMarker(jfif201, 0xE0);
    ASSERT_EQ(std::memcmp(&jfif201[app0 + 4], "JFIF", 5), 0);
    jfif201[app0 + 9] = 2;
    jfif201[app0 + 10] = 1;
    // an Adobe segment, in place of the JFIF one, with a colour transform libjpeg does not know
    Bytes adobe(plain.begin(), plain.begin() + 2);
    const Bytes app14 = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0x00, 0x64, 0, 0, 0, 0, 7};
    adobe.insert(adobe.end(), app14.begin(), app14.end());
    adobe.insert(adobe.end(), plain.begin() + static_cast<std::ptrdiff_t>(dqt), plain.end());

    Bytes cut = plain;
    cut.resize(plain.size() * 2 / 3);
    Bytes hitMarker = plain;  // a marker in the middle of the data
    const size_t middle = (ScanData(plain) + plain.size()) / 2;
    hitMarker[middle] = 0xFF;
    hitMarker[middle + 1] = 0xD4;
    Bytes badHuffman = plain;  // runs of one-bits no Huffman table has a code for
    for (size_t i = middle; i + 1 < middle + 40; i += 2) {
        badHuffman[i] = 0xFF;
        badHuffman[i + 1] = 0x00;
    }
    const Bytes restarts = Jpeg(photo, {cv::IMWRITE_JPEG_RST_INTERVAL, 2});
    Bytes resync = restarts;  // the restart marker RST0 replaced by RST5
    const size_t rst0 = FindMarker(resync, 0xD0, ScanData(resync));
    ASSERT_GT(rst0, 0u);
    resync[rst0 + 1] = 0xD5;
    Bytes notSequential = plain;  // a baseline scan that claims only coefficients 0 to 62
    notSequential[ScanData(plain) - 2] = 62;

    struct Case {
        const char* name;
        Bytes bytes;
        int warning;
        bool whole;
    };
    const Case cases[] = {
        {"extraneous.jpg", extraneous, JWRN_EXTRANEOUS_DATA, true},
        {"jfif201.jpg", jfif201, JWRN_JFIF_MAJOR, true},
        {"adobe.jpg", adobe, JWRN_ADOBE_XFORM, true},
        {"cut.jpg", cut, JWRN_JPEG_EOF, false},
        {"marker.jpg", hitMarker, JWRN_HIT_MARKER, false},
        {"huffman.jpg", badHuffman, JWRN_HUFF_BAD_CODE, false},
        {"resync.jpg", resync, JWRN_MUST_RESYNC, false},
        {"sequential.jpg", notSequential, JWRN_NOT_SEQUENTIAL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(DecoderWarnings(c.bytes).count(c.warning)) << "the file makes the warning it stands for";
        const std::string path = Write(c.name, c.bytes);
        cv::Mat picture;
        EXPECT_EQ(imaging::CheckJpeg(c.bytes.data(), c.bytes.size(), &picture),
                  c.whole ? imaging::JpegCheck::Whole : imaging::JpegCheck::Damaged);
        const cv::Mat loaded = imaging::LoadImageAsBgr(path), read = imaging::ReadImageFile(path);
        EXPECT_EQ(loaded.empty(), !c.whole);
        EXPECT_EQ(read.empty(), !c.whole);
        if (!c.whole) continue;
        const cv::Mat expected = cv::imdecode(c.bytes, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
        EXPECT_EQ(cv::norm(loaded, expected, cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0.0);
    }

    // the merge road: the two good files combine, a cut one still stops the merge
    CImageSaver saver(0);
    std::string merged;
    saver.MergeImageFiles(&merged, Path("extraneous.jpg"), Path("jfif201.jpg"), Path("merged"), 0, 0);
    ASSERT_FALSE(merged.empty());
    EXPECT_EQ(cv::imread(merged).size(), cv::Size(2 * photo.cols, photo.rows));
    saver.MergeImageFiles(&merged, Path("extraneous.jpg"), Path("cut.jpg"), Path("merged2"), 0, 0);
    EXPECT_TRUE(merged.empty());
    // and a PDF page of each good one goes in as it is
    CPdfWriter pdf;
    pdf.SetFileName(Path("pages.pdf"));
    EXPECT_EQ(pdf.WriteImages({Path("extraneous.jpg"), Path("jfif201.jpg"), Path("adobe.jpg")}), 0);
    EXPECT_EQ(pdf.WriteImages({Path("extraneous.jpg"), Path("cut.jpg")}), 1);
    EXPECT_EQ(pdf.Failure().cause, imaging::PdfFailureCause::Picture);
    EXPECT_EQ(pdf.Failure().picture, Path("cut.jpg"));
}

// A TGA header of 18 bytes.
Bytes TgaHeader(unsigned type, int width, int height, unsigned bits, unsigned descriptor,
                unsigned mapEntries = 0, unsigned mapBits = 0) {
    Bytes h(18, 0);
    h[1] = mapEntries ? 1 : 0;
    h[2] = static_cast<unsigned char>(type);
    h[5] = static_cast<unsigned char>(mapEntries);
    h[6] = static_cast<unsigned char>(mapEntries >> 8);
    h[7] = static_cast<unsigned char>(mapBits);
    h[12] = static_cast<unsigned char>(width);
    h[13] = static_cast<unsigned char>(width >> 8);
    h[14] = static_cast<unsigned char>(height);
    h[15] = static_cast<unsigned char>(height >> 8);
    h[16] = static_cast<unsigned char>(bits);
    h[17] = static_cast<unsigned char>(descriptor);
    return h;
}

// The pixels of picture (BGR or grey) as TGA stores them, top row first (descriptor bit 5) and with an
// alpha byte of 255 for 32 bits.
Bytes TgaPixels(const cv::Mat& picture, unsigned bits) {
    Bytes out;
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) {
            if (picture.channels() == 1) {
                out.push_back(picture.at<uchar>(y, x));
                continue;
            }
            const cv::Vec3b p = picture.at<cv::Vec3b>(y, x);
            out.insert(out.end(), {p[0], p[1], p[2]});
            if (bits == 32) out.push_back(255);
        }
    return out;
}

// Run-length packets of each row: runs of equal pixels as run packets, the rest stored.
Bytes TgaRle(const Bytes& pixels, size_t pixelBytes) {
    Bytes out;
    const size_t count = pixels.size() / pixelBytes;
    auto same = [&](size_t a, size_t b) {
        return std::memcmp(&pixels[a * pixelBytes], &pixels[b * pixelBytes], pixelBytes) == 0;
    };
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) ++run;
        if (run >= 2) {
            out.push_back(static_cast<unsigned char>(0x80 | (run - 1)));
            out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i * pixelBytes),
                       pixels.begin() + static_cast<std::ptrdiff_t>((i + 1) * pixelBytes));
            i += run;
            continue;
        }
        out.push_back(0);  // one stored pixel
        out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i * pixelBytes),
                   pixels.begin() + static_cast<std::ptrdiff_t>((i + 1) * pixelBytes));
        ++i;
    }
    return out;
}

Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Counts the pages of a PDF by its page objects.
int PdfPages(const std::string& path) {
    const Bytes bytes = filestest::ReadBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    int pages = 0;
    for (size_t at = text.find("/Type /Page"); at != std::string::npos; at = text.find("/Type /Page", at + 1))
        if (text.compare(at, 12, "/Type /Pages") != 0) ++pages;
    return pages;
}

TEST_F(PictureLoaderTest, TgaPicturesOfOursAndOfOtherProgramsAreRead) {
    const cv::Mat colour = Photo(40, 30);
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    // our own writer: bottom-left origin, 24 and 8 bits
    ASSERT_TRUE(imaging::WriteImageFile(Path("ours.tga"), colour));
    ASSERT_TRUE(imaging::WriteImageFile(Path("ours-grey.TGA"), grey));
    cv::Mat greyBgr;
    cv::cvtColor(grey, greyBgr, cv::COLOR_GRAY2BGR);

    const Bytes colourPixels = TgaPixels(colour, 24), greyPixels = TgaPixels(grey, 8);
    const Bytes alphaPixels = TgaPixels(colour, 32);
    // a colour map of 256 grey levels (BGR entries) and the grey values as indexes
    Bytes map;
    for (int i = 0; i < 256; ++i)
        map.insert(map.end(), {static_cast<uchar>(i), static_cast<uchar>(i), static_cast<uchar>(i)});
    struct Case {
        const char* name;
        Bytes bytes;
        cv::Mat expected;  // BGR
    };
    const Case cases[] = {
        {"stored.tga", Joined(TgaHeader(2, 40, 30, 24, 0x20), colourPixels), colour},
        {"stored-grey.tga", Joined(TgaHeader(3, 40, 30, 8, 0x20), greyPixels), greyBgr},
        {"stored-alpha.tga", Joined(TgaHeader(2, 40, 30, 32, 0x28), alphaPixels), colour},
        {"rle.tga", Joined(TgaHeader(10, 40, 30, 24, 0x20), TgaRle(colourPixels, 3)), colour},
        {"rle-grey.tga", Joined(TgaHeader(11, 40, 30, 8, 0x20), TgaRle(greyPixels, 1)), greyBgr},
        {"rle-alpha.tga", Joined(TgaHeader(10, 40, 30, 32, 0x28), TgaRle(alphaPixels, 4)), colour},
        {"mapped.tga", Joined(Joined(TgaHeader(1, 40, 30, 8, 0x20, 256, 24), map), greyPixels), greyBgr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        const cv::Mat read = imaging::ReadImageFile(path);
        ASSERT_EQ(read.type(), CV_8UC3);
        EXPECT_EQ(cv::norm(read, c.expected, cv::NORM_INF), 0.0);
        const cv::Mat unchanged = imaging::ReadImageQuietly(path, cv::IMREAD_UNCHANGED);
        const bool alpha = std::string(c.name).find("alpha") != std::string::npos;
        EXPECT_EQ(unchanged.channels(), alpha                                                   ? 4
                                        : std::string(c.name).find("grey") != std::string::npos ? 1
                                                                                                : 3);
        // merge and PDF take what they can hold: pictures without alpha
        EXPECT_EQ(imaging::LoadImageAsBgr(path).empty(), alpha);
    }
    for (const char* name : {"ours.tga", "ours-grey.TGA"}) {
        SCOPED_TRACE(name);
        const cv::Mat expected = std::string(name) == "ours.tga" ? colour : greyBgr;
        EXPECT_EQ(cv::norm(imaging::LoadImageAsBgr(Path(name)), expected, cv::NORM_INF), 0.0);
        EXPECT_EQ(imaging::ReadImageQuietly(Path(name), cv::IMREAD_UNCHANGED).channels(),
                  expected.data == colour.data ? 3 : 1);
    }

    // cut or damaged files are refused: stb_image alone would fill what is missing with zeros
    const Bytes ours = filestest::ReadBytes(Path("ours.tga"));
    const Bytes rle = Joined(TgaHeader(10, 40, 30, 24, 0x20), TgaRle(colourPixels, 3));
    Bytes badType = ours;
    badType[2] = 5;
    Bytes noSides = ours;
    noSides[12] = noSides[13] = 0;
    const struct {
        const char* name;
        Bytes bytes;
    } refused[] = {
        {"cut.tga", Bytes(ours.begin(), ours.end() - 7)},
        {"cut-rle.tga", Bytes(rle.begin(), rle.end() - 2)},
        {"header.tga", Bytes(ours.begin(), ours.begin() + 18)},
        {"type.tga", badType},
        {"nosides.tga", noSides},
        {"short.tga", Bytes(ours.begin(), ours.begin() + 10)},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const std::string path = Write(r.name, r.bytes);
        EXPECT_TRUE(imaging::ReadImageFile(path).empty());
        EXPECT_TRUE(imaging::LoadImageAsBgr(path).empty());
    }
    // a TGA is one only by its name: the same bytes under another name are no picture
    EXPECT_TRUE(imaging::ReadImageFile(Write("ours.dat", ours)).empty());

    // the roads: a merge of two TGA files, a two-page PDF and a two-page TIFF from TGA pages
    CImageSaver saver(0);
    std::string merged;
    saver.MergeImageFiles(&merged, Path("ours.tga"), Path("ours-grey.TGA"), Path("merged"), 1, 0);
    ASSERT_FALSE(merged.empty());
    const cv::Mat both = cv::imread(merged);
    EXPECT_EQ(both.size(), cv::Size(40, 60));
    CPdfWriter pdf;
    pdf.SetFileName(Path("pages.pdf"));
    ASSERT_EQ(pdf.WriteImages({Path("ours.tga"), Path("rle.tga")}), 0);
    EXPECT_EQ(PdfPages(Path("pages.pdf")), 2);
    CMultiPageTiffWriter tiff;
    ASSERT_TRUE(tiff.Open(Path("pages.tif"), 2));
    EXPECT_TRUE(tiff.AddImageFile(Path("ours.tga"), CMultiPageTiffWriter::kColorJpeg));
    EXPECT_TRUE(tiff.AddImageFile(Path("rle-grey.tga"), CMultiPageTiffWriter::kColorJpeg));
    ASSERT_TRUE(tiff.Close());
    std::vector<cv::Mat> pages;
    EXPECT_TRUE(cv::imreadmulti(Path("pages.tif"), pages));
    EXPECT_EQ(pages.size(), 2u);
}

// A little-endian classic TIFF with one directory of the given (tag, type, value) entries.
Bytes Tiff(const std::vector<std::array<uint32_t, 3>>& entries, size_t padTo = 0) {
    Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    t.push_back(static_cast<unsigned char>(entries.size()));
    t.push_back(0);
    for (const auto& [tag, type, value] : entries) {
        const uint32_t fields[] = {tag | (type << 16), 1, value};
        for (uint32_t f : fields)
            for (int i = 0; i < 4; ++i) t.push_back(static_cast<unsigned char>(f >> (8 * i)));
    }
    for (int i = 0; i < 4; ++i) t.push_back(0);
    if (t.size() < padTo) t.resize(padTo, 0);
    return t;
}

// What the loader will not take is refused from the header: a picture beyond its pixel budget (a grey
// PNG of zeros whose bytes could hold it), a progressive JPEG whose coefficient buffers alone would take
// more than the decoder may use, headers whose sizes overflow or that end early.
TEST_F(PictureLoaderTest, PicturesBeyondTheLoadersBudgetAreRefusedFromTheHeader) {
    // 6,000 x 6,000 grey pixels (36 MB, 108 MB as BGR) in a PNG of a few tens of kilobytes
    std::vector<uchar> png;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(6000, 6000, CV_8UC1, cv::Scalar(0)), png,
                             {cv::IMWRITE_PNG_COMPRESSION, 9}));
    ASSERT_LT(png.size(), 200u * 1024);
    const std::string big = Write("big.png", Bytes(png.begin(), png.end()));
    imaging::DeclaredPicture declared;
    ASSERT_TRUE(imaging::ReadDeclaredPicture(big, &declared));
    EXPECT_TRUE(declared.tooLarge);
    EXPECT_EQ(declared.width, 6000u);
    EXPECT_FALSE(imaging::DeclaredSizeFits(big));
    EXPECT_TRUE(imaging::LoadImageAsBgr(big).empty());
    EXPECT_TRUE(imaging::ReadImageFile(big).empty());
    // within the budget a grey PNG comes straight as BGR
    std::vector<uchar> small;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(300, 400, CV_8UC1, cv::Scalar(77)), small));
    const cv::Mat loaded = imaging::LoadImageAsBgr(Write("small.png", Bytes(small.begin(), small.end())));
    ASSERT_EQ(loaded.type(), CV_8UC3);
    EXPECT_EQ(loaded.at<cv::Vec3b>(299, 399), cv::Vec3b(77, 77, 77));

    // a 16-bit PNG is refused by the roads that take 8 bits from its header
    std::vector<uchar> deep;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(30, 40, CV_16UC1, cv::Scalar(1000)), deep));
    const std::string deepPath = Write("deep.png", Bytes(deep.begin(), deep.end()));
    ASSERT_TRUE(imaging::ReadDeclaredPicture(deepPath, &declared));
    EXPECT_EQ(declared.bitsPerSample, 16u);
    EXPECT_TRUE(imaging::LoadImageAsBgr(deepPath).empty());

    // a progressive colour JPEG at full chroma resolution of 5,000 x 5,000 pixels (within the pixel budget)
    // needs 150 MB of coefficients: refused before the decoder allocates them
    Bytes progressive = Jpeg(Photo(64, 48), {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    const size_t sof = FindMarker(progressive, 0xC2);
    ASSERT_GT(sof, 0u);
    ASSERT_EQ(progressive[sof + 9], 3);  // three components, each sampled 1 x 1
    for (size_t at : {sof + 11, sof + 14, sof + 17}) progressive[at] = 0x11;
    for (size_t at : {sof + 5, sof + 7}) {
        progressive[at] = 5000 >> 8;
        progressive[at + 1] = 5000 & 0xFF;
    }
    EXPECT_EQ(imaging::CheckJpeg(progressive.data(), progressive.size(), nullptr),
              imaging::JpegCheck::TooLarge);
    progressive.resize(200 * 1024, 0);  // bytes enough for its blocks
    const std::string progressivePath = Write("progressive.jpg", progressive);
    EXPECT_TRUE(imaging::DeclaredSizeFits(progressivePath));
    EXPECT_EQ(imaging::CheckJpegFile(progressivePath, nullptr), imaging::JpegCheck::TooLarge);
    EXPECT_TRUE(imaging::LoadImageAsBgr(progressivePath).empty());

    // a TIFF whose BitsPerSample is 2^32 - 1: the bytes of a row saturate and must not wrap to nothing
    const Bytes wrapping =
        Tiff({{256, 4, 20000}, {257, 4, 1}, {258, 4, 0xFFFFFFFFu}, {277, 4, 0xFFFFFFFFu}}, 274);
    ASSERT_EQ(wrapping.size(), 274u);
    EXPECT_FALSE(imaging::DeclaredSizeFits(Write("wrap.tif", wrapping)));
    // classic TIFFs cut inside their 8-byte header: the gate reads only what is there
    for (size_t size = 4; size <= 7; ++size) {
        const std::string path = Write("short" + std::to_string(size) + ".tif",
                                       Bytes(wrapping.begin(), wrapping.begin() + static_cast<long>(size)));
        EXPECT_TRUE(imaging::DeclaredSizeFits(path)) << size;
        EXPECT_TRUE(imaging::LoadImageAsBgr(path).empty()) << size;
    }
}

}  // namespace
