/*
 * Tests the imaging file layer, starting with JPEG saving with a density header and atomic
 * replacement. It also covers strict and lenient JPEG decoding into a Mat or a caller's buffer,
 * reading the size from the header alone, and the byte layouts of TGA and Sun raster files.
 * Further tests cover codec-written formats, writes under a file-size limit and conversion of
 * DIB-style bitmaps. Most tests use the TempFolder fixture, whose Path names a file in its folder
 * and whose Entries lists what is left there. The helpers here build the fixtures: a quadrant
 * picture, a CMYK JPEG from libjpeg, and marker searches that let a test patch a frame header's
 * height or width in place.
 */
#include "files/ImageFiles.h"
#include "files/ImageLoading.h"
#include "files/G4TiffWriter.h"
#include "files/QuietImageRead.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <thread>

#include <jpeglib.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "FilesTestSupport.h"

namespace {

using filestest::ReadBytes;

// A picture with distinct colours in each quadrant, so swapped channels or flipped rows show.
cv::Mat QuadrantImage(int w, int h) {
    cv::Mat img(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.at<cv::Vec3b>(y, x) = x < w / 2
                                          ? (y < h / 2 ? cv::Vec3b(255, 0, 0) : cv::Vec3b(0, 255, 0))
                                          : (y < h / 2 ? cv::Vec3b(0, 0, 255) : cv::Vec3b(255, 255, 255));
    return img;
}

std::vector<unsigned char> EncodeJpeg(const cv::Mat& img) {
    // Quality 95 keeps the quadrant colours close to their values, which the single-pixel checks
    // below rely on.
    std::vector<unsigned char> buf;
    cv::imencode(".jpg", img, buf, {cv::IMWRITE_JPEG_QUALITY, 95});
    return buf;
}

// A CMYK JPEG made directly with libjpeg (OpenCV never writes one).
std::vector<unsigned char> EncodeCmykJpeg(int w, int h) {
    // Writes h identical rows of four CMYK components, all 100, into a memory buffer. libjpeg
    // allocates that buffer, so it is copied out and released with free after the compressor is
    // destroyed.
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 4, 100);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<unsigned char> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

// Offset of the SOF0 marker's height field.
size_t Sof0SizeOffset(const std::vector<unsigned char>& jpg) {
    // The search starts after the two-byte start-of-image marker, and the bound keeps the height
    // and width bytes at i+5..i+8 inside the data. A result of 0 means no SOF0 was found, since no
    // marker can start there.
    for (size_t i = 2; i + 9 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) return i + 5;
    return 0;
}

struct Tga {
    int type = 0, width = 0, height = 0, bpp = 0, descriptor = 0;
    cv::Mat picture;  // top row first
};

// Reads an uncompressed TGA the way an image viewer does, honouring the origin flag.
Tga ParseTga(const std::vector<unsigned char>& b) {
    Tga t;
    // Only an 18-byte header is read. Any length other than the header plus whole rows, such as a
    // compressed body or a trailing footer, leaves the picture empty.
    if (b.size() < 18) return t;
    t.type = b[2];
    // Width and height are little-endian 16-bit fields.
    t.width = b[12] | (b[13] << 8);
    t.height = b[14] | (b[15] << 8);
    t.bpp = b[16];
    t.descriptor = b[17];
    const int ch = t.bpp / 8;
    const size_t row = static_cast<size_t>(t.width) * ch;
    if (b.size() != 18 + row * t.height) return t;
    t.picture.create(t.height, t.width, ch == 3 ? CV_8UC3 : CV_8UC1);
    // Bit 0x20 of the descriptor marks rows stored top first. Without it, stored row i lands on
    // row height-1-i.
    const bool topDown = (t.descriptor & 0x20) != 0;
    for (int i = 0; i < t.height; ++i) {
        const int y = topDown ? i : t.height - 1 - i;
        std::memcpy(t.picture.ptr(y), b.data() + 18 + row * i, row);
    }
    return t;
}

bool SameImage(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

class ImageFilesTest : public filestest::TempFolder {};

TEST_F(ImageFilesTest, JfifHeaderCarriesDpiAndUnit) {
    struct Case {
        int x, y, wantX, wantY;
    } cases[] = {{300, 200, 300, 200}, {0, -1, 96, 96}, {-5, 72, 96, 72}, {70000, 1, 65535, 1}};
    // Each axis is handled on its own. A non-positive density becomes 96 and one above the 16-bit
    // field is capped at 65535, so {-5, 72} gives 96 and 72.
    for (const auto& c : cases) {
        const std::string path = Path("dpi.jpg");
        std::string written;
        ASSERT_TRUE(imaging::SaveJpegWithDpi(path, QuadrantImage(40, 30), &written, c.x, c.y, 70));
        EXPECT_EQ(written, path);
        auto b = ReadBytes(path);
        ASSERT_GT(b.size(), 20u);
        // Bytes 2 and 3 must be the APP0 marker straight after start-of-image. After its length
        // and the JFIF identifier, byte 13 is the unit and bytes 14..17 are the big-endian X and Y
        // densities.
        ASSERT_EQ(b[2], 0xFF);
        ASSERT_EQ(b[3], 0xE0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[6]), 5), std::string("JFIF\0", 5));
        EXPECT_EQ(b[13], 1) << "density unit dots per inch";
        EXPECT_EQ((b[14] << 8) | b[15], c.wantX) << c.x;
        EXPECT_EQ((b[16] << 8) | b[17], c.wantY) << c.y;
    }
}

TEST_F(ImageFilesTest, SavedJpegDecodesToTheSamePicture) {
    cv::Mat colour = QuadrantImage(64, 48);
    cv::Mat before = colour.clone();
    ASSERT_TRUE(imaging::SaveJpegWithDpi(Path("c.jpg"), colour, nullptr, 96, 96, 95));
    EXPECT_TRUE(SameImage(colour, before)) << "the caller's image is never changed";
    auto bytes = ReadBytes(Path("c.jpg"));
    cv::Mat decoded = imaging::DecodeJpegFromMemory(bytes.data(), bytes.size());
    ASSERT_EQ(decoded.type(), CV_8UC3);
    // One level of difference from OpenCV's own decode of the same bytes is allowed.
    EXPECT_LE(cv::norm(decoded, cv::imdecode(bytes, cv::IMREAD_COLOR), cv::NORM_INF), 1.0);
    EXPECT_GT(decoded.at<cv::Vec3b>(5, 5)[0], 200);  // blue stays in the first channel
    EXPECT_LT(decoded.at<cv::Vec3b>(5, 5)[2], 60);

    cv::Mat grey(30, 20, CV_8UC1, cv::Scalar(180));
    ASSERT_TRUE(imaging::SaveJpegWithDpi(Path("g.jpg"), grey, nullptr, 96, 96, 90));
    bytes = ReadBytes(Path("g.jpg"));
    decoded = imaging::DecodeJpegFromMemory(bytes.data(), bytes.size());
    ASSERT_EQ(decoded.type(), CV_8UC1) << "grey JPEGs decode to one channel";
    EXPECT_NEAR(decoded.at<uchar>(10, 10), 180, 2);
}

TEST_F(ImageFilesTest, RefusedJpegLeavesNoFileAndKeepsAnExistingOne) {
    const std::string path = Path("keep.jpg");
    filestest::WriteBytes(path, {'o', 'l', 'd'});
    std::string out = "untouched";
    // The refused kinds are empty, four-channel, 16-bit and two-channel pictures. Each refusal
    // must leave the existing file and the output path untouched.
    cv::Mat cases[] = {cv::Mat(), cv::Mat(4, 4, CV_8UC4, cv::Scalar::all(1)), cv::Mat(4, 4, CV_16UC3),
                       cv::Mat(4, 4, CV_8UC2)};
    for (const cv::Mat& img : cases) {
        EXPECT_FALSE(imaging::SaveJpegWithDpi(path, img, &out, 96, 96, 80));
        EXPECT_EQ(ReadBytes(path), (std::vector<unsigned char>{'o', 'l', 'd'}));
    }
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(imaging::SaveJpegWithDpi(Path("four.jpg"), cases[1], nullptr, 96, 96, 80));
    // A missing folder or an empty path fails, and no refused save may leave a file behind.
    EXPECT_FALSE(imaging::SaveJpegWithDpi(Path("missing/dir.jpg"), QuadrantImage(8, 8), nullptr, 96, 96, 80));
    EXPECT_FALSE(imaging::SaveJpegWithDpi("", QuadrantImage(8, 8), nullptr, 96, 96, 80));
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.jpg"}) << "no empty or temporary file remains";
}

TEST_F(ImageFilesTest, JpegWriteErrorIsAFailureNotAnExit) {
    // A file-size limit makes libjpeg's writes fail part-way, as a full disk would.
    cv::Mat noise(400, 400, CV_8UC3);
    cv::randu(noise, 0, 256);
    const std::string path = Path("big.jpg");
    filestest::WriteBytes(path, {'o', 'l', 'd'});
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of ending the
    // process.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 4096 bytes is far below what 400 × 400 random noise compresses to at quality 95, so the
    // write fails part-way.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = imaging::SaveJpegWithDpi(path, noise, nullptr, 96, 96, 95);
    // The old limit and signal handler are restored before any check, so a failing expectation
    // cannot leave the process limited.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(path), (std::vector<unsigned char>{'o', 'l', 'd'}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"big.jpg"}) << "the partial temporary file is removed";
}

TEST_F(ImageFilesTest, BadJpegDataDecodesEmptyAndTheNextDecodeWorks) {
    auto good = EncodeJpeg(QuadrantImage(64, 48));
    std::vector<unsigned char> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<unsigned char> garbage(500, 0x5A);
    std::vector<unsigned char> headerOnly(good.begin(), good.begin() + 20);
    auto cmyk = EncodeCmykJpeg(16, 16);
    auto huge = good;
    const size_t sof = Sof0SizeOffset(huge);
    ASSERT_NE(sof, 0u);
    // 0x7530 is 30000, and 0x4E21 below is 20001. Both are over the 20000 side limit, with each
    // field big-endian.
    huge[sof] = 0x75;  // height 30000
    huge[sof + 1] = 0x30;
    auto tooWide = good;
    tooWide[sof + 2] = 0x4E;  // width 20001
    tooWide[sof + 3] = 0x21;

    const std::vector<unsigned char>* bad[] = {&truncated, &garbage, &headerOnly, &cmyk, &huge, &tooWide};
    // Each bad input is followed by a good decode that must still succeed, so a failed decode must
    // leave nothing behind that spoils the next one.
    for (const auto* data : bad) {
        EXPECT_TRUE(imaging::DecodeJpegFromMemory(data->data(), data->size()).empty());
        cv::Mat next = imaging::DecodeJpegFromMemory(good.data(), good.size());
        ASSERT_EQ(next.size(), cv::Size(64, 48));
        EXPECT_EQ(next.type(), CV_8UC3);
    }
    EXPECT_TRUE(imaging::DecodeJpegFromMemory(nullptr, 100).empty());
    EXPECT_TRUE(imaging::DecodeJpegFromMemory(good.data(), 0).empty());

    // Complete, valid pictures: the side limit alone refuses them (20000 still decodes).
    struct Side {
        cv::Size size;
        bool decodes;
    } sides[] = {{{20000, 1}, true}, {{1, 20000}, true}, {{20001, 1}, false}, {{1, 20001}, false}};
    // 20000 is the largest side that decodes and 20001 the first refused, in either direction.
    // Since 20001 × 1 has fewer pixels than 64 × 48, the bound is on each side and not on the
    // area.
    for (const auto& c : sides) {
        const auto whole = EncodeJpeg(cv::Mat(c.size, CV_8UC3, cv::Scalar(10, 200, 30)));
        const cv::Mat m = imaging::DecodeJpegFromMemory(whole.data(), whole.size());
        EXPECT_EQ(m.empty(), !c.decodes) << c.size;
        if (c.decodes) {
            EXPECT_EQ(m.size(), c.size);
        }
    }
}

TEST_F(ImageFilesTest, JpegDecodedIntoABufferEqualsTheDecodedImage) {
    // Odd sizes (rows that are no multiple of 4 bytes), colour with noise and grey, against the image
    // decode (grey widened to BGR), byte for byte and with nothing written past the picture.
    cv::Mat noisy(37, 53, CV_8UC3);
    cv::randu(noisy, 0, 256);
    cv::Mat greyNoise(29, 41, CV_8UC1);
    cv::randu(greyNoise, 0, 256);
    const cv::Mat pictures[] = {QuadrantImage(64, 48), noisy, greyNoise};
    for (const cv::Mat& picture : pictures) {
        SCOPED_TRACE(picture.size());
        const auto jpeg = EncodeJpeg(picture);
        cv::Mat expected = imaging::DecodeJpegFromMemory(jpeg.data(), jpeg.size());
        // The buffer decode always gives three channels, so the grey reference is widened to
        // match.
        if (expected.channels() == 1) cv::cvtColor(expected, expected, cv::COLOR_GRAY2BGR);
        // The buffer holds tightly packed BGR rows of width × 3 bytes (53 × 3 = 159, not a
        // multiple of 4). It is followed by 16 guard bytes of 0xCD that must stay untouched.
        const size_t bytes = picture.total() * 3;
        std::vector<unsigned char> out(bytes + 16, 0xCD);
        int w = 0, h = 0;
        ASSERT_TRUE(imaging::DecodeJpegToBgr(jpeg.data(), jpeg.size(), out.data(), bytes, picture.cols,
                                             picture.rows, &w, &h));
        EXPECT_EQ(cv::Size(w, h), picture.size());
        EXPECT_EQ(cv::norm(cv::Mat(h, w, CV_8UC3, out.data()), expected, cv::NORM_INF), 0);
        for (size_t i = bytes; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCD);
        // Without an expected size any size is taken.
        EXPECT_TRUE(
            imaging::DecodeJpegToBgr(jpeg.data(), jpeg.size(), out.data(), bytes, 0, 0, nullptr, nullptr));
    }
}

TEST_F(ImageFilesTest, JpegIntoABufferIsRefusedBeforeAnyPixelIsWritten) {
    const auto good = EncodeJpeg(QuadrantImage(64, 48));
    const auto cmyk = EncodeCmykJpeg(64, 48);
    const std::vector<unsigned char> garbage(500, 0x5A);
    // 64 × 48 × 3 = 9216 bytes, exactly one BGR picture of the good JPEG's size.
    const size_t bytes = 64 * 48 * 3;
    struct Case {
        const char* name;
        const std::vector<unsigned char>* data;
        size_t capacity;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {"another width", &good, bytes, 63, 48},    {"another height", &good, bytes, 64, 49},
        {"one byte short", &good, bytes - 1, 0, 0}, {"cmyk", &cmyk, bytes, 64, 48},
        {"not a jpeg", &garbage, bytes, 64, 48},
    };
    // Each refusal must come before any output, so the buffer stays all 0xCD and the width output
    // keeps -1. With an expected size of 0, the one-byte-short case is refused by the capacity
    // check alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> out(bytes, 0xCD);
        int w = -1;
        EXPECT_FALSE(imaging::DecodeJpegToBgr(c.data->data(), c.data->size(), out.data(), c.capacity,
                                              c.expectedWidth, c.expectedHeight, &w, nullptr));
        EXPECT_EQ(w, -1);
        for (unsigned char b : out) ASSERT_EQ(b, 0xCD);
    }
    std::vector<unsigned char> out(bytes);
    EXPECT_FALSE(imaging::DecodeJpegToBgr(nullptr, 100, out.data(), bytes, 0, 0, nullptr, nullptr));
    EXPECT_FALSE(imaging::DecodeJpegToBgr(good.data(), 0, out.data(), bytes, 0, 0, nullptr, nullptr));
    EXPECT_FALSE(imaging::DecodeJpegToBgr(good.data(), good.size(), nullptr, bytes, 0, 0, nullptr, nullptr));
    // Data that ends early fails part-way; the next decode into the same buffer is whole again.
    const std::vector<unsigned char> truncated(good.begin(), good.begin() + good.size() / 2);
    // Here pixels are written before the data runs out, so the buffer is not checked. The next
    // full decode must overwrite it entirely.
    EXPECT_FALSE(imaging::DecodeJpegToBgr(truncated.data(), truncated.size(), out.data(), bytes, 64, 48,
                                          nullptr, nullptr));
    ASSERT_TRUE(
        imaging::DecodeJpegToBgr(good.data(), good.size(), out.data(), bytes, 64, 48, nullptr, nullptr));
    EXPECT_EQ(cv::norm(cv::Mat(48, 64, CV_8UC3, out.data()),
                       imaging::DecodeJpegFromMemory(good.data(), good.size()), cv::NORM_INF),
              0);
}

TEST_F(ImageFilesTest, JpegSizeComesFromTheHeaderAlone) {
    auto good = EncodeJpeg(QuadrantImage(64, 48));
    // the header is enough: the picture data after the start-of-scan marker may be cut off
    size_t sos = 2;
    while (sos + 1 < good.size() && !(good[sos] == 0xFF && good[sos + 1] == 0xDA)) ++sos;
    // The search stops at the start-of-scan marker. Keeping 20 bytes past it cuts the picture data
    // while the frame header stays whole.
    ASSERT_LT(sos + 20, good.size());
    const std::vector<unsigned char> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(sos + 20));
    auto tooWide = good;
    const size_t sof = Sof0SizeOffset(tooWide);
    ASSERT_NE(sof, 0u);
    tooWide[sof + 2] = 0x4E;  // width 20001
    tooWide[sof + 3] = 0x21;
    const std::vector<unsigned char> headerOnly(good.begin(), good.begin() + 20);
    const std::vector<unsigned char> garbage(500, 0x5A);
    struct Row {
        const std::vector<unsigned char>* data;
        bool ok;
        int width, height;
    } rows[] = {{&good, true, 64, 48},
                {&cut, true, 64, 48},
                {&tooWide, false, 0, 0},
                {&headerOnly, false, 0, 0},
                {&garbage, false, 0, 0}};
    // On failure both outputs must keep -1, so only a success writes them.
    for (const Row& row : rows) {
        int w = -1, h = -1;
        EXPECT_EQ(row.ok, imaging::ReadJpegSize(row.data->data(), row.data->size(), &w, &h));
        EXPECT_EQ(row.ok ? row.width : -1, w);
        EXPECT_EQ(row.ok ? row.height : -1, h);
    }
    int w = -1, h = -1;
    // Null data and a zero length are refused without touching the outputs.
    EXPECT_FALSE(imaging::ReadJpegSize(nullptr, 100, &w, &h));
    EXPECT_FALSE(imaging::ReadJpegSize(good.data(), 0, &w, &h));
    EXPECT_EQ(-1, w);
}

// Offset of the first start-of-frame marker (SOF0..SOF15 without DHT, JPG and DAC), or 0.
size_t SofOffset(const std::vector<unsigned char>& jpg) {
    // Returns the marker's own offset, unlike Sof0SizeOffset, so the height is at +5 and the width
    // at +7.
    for (size_t i = 2; i + 9 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] >= 0xC0 && jpg[i + 1] <= 0xCF && jpg[i + 1] != 0xC4 &&
            jpg[i + 1] != 0xC8 && jpg[i + 1] != 0xCC)
            return i;
    return 0;
}

TEST_F(ImageFilesTest, JpegSizeReadsEveryFrameKindAndRefusesBrokenHeaders) {
    std::vector<unsigned char> progressive;
    // Progressive encoding gives the SOF2 frame kind, which is confirmed below through the row's
    // marker.
    cv::imencode(".jpg", QuadrantImage(50, 30), progressive, {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    std::vector<unsigned char> grey;
    cv::imencode(".jpg", cv::Mat(17, 23, CV_8UC1, cv::Scalar(90)), grey);
    // CMYK data has four components. ReadJpegSize must still read its size, even though
    // DecodeJpegFromMemory refuses such data and CheckJpeg only checks it.
    const auto cmyk = EncodeCmykJpeg(31, 9);
    const auto baseline = EncodeJpeg(QuadrantImage(64, 48));
    const size_t sof = SofOffset(baseline);
    ASSERT_NE(0u, sof);

    // cut inside the start-of-frame segment, before its height and width are complete
    const std::vector<unsigned char> cutInSof(baseline.begin(),
                                              baseline.begin() + static_cast<std::ptrdiff_t>(sof + 7));
    auto zeroHeight = baseline;  // height 0 (the DNL form): no size to give
    zeroHeight[sof + 5] = 0;
    zeroHeight[sof + 6] = 0;
    auto zeroWidth = baseline;
    zeroWidth[sof + 7] = 0;
    zeroWidth[sof + 8] = 0;
    auto noSoi = baseline;  // not a JPEG from its first byte
    // Byte 1 becomes 0xD9, so the data opens with a marker other than start-of-image.
    noSoi[1] = 0xD9;
    const std::vector<unsigned char> soiEoi = {0xFF, 0xD8, 0xFF, 0xD9};
    auto maxSide = baseline;  // 20000 x 20000, the largest accepted, from the header alone
    // 0x4E20 is 20000, written big-endian into both the height and the width.
    maxSide[sof + 5] = maxSide[sof + 7] = 0x4E;
    maxSide[sof + 6] = maxSide[sof + 8] = 0x20;

    struct Row {
        const char* name;
        const std::vector<unsigned char>* data;
        unsigned char marker;  // the fixture's start-of-frame kind, 0 when not checked
        bool ok;
        int width, height;
    } rows[] = {
        {"baseline", &baseline, 0xC0, true, 64, 48},
        {"progressive", &progressive, 0xC2, true, 50, 30},
        {"grey", &grey, 0xC0, true, 23, 17},
        {"cmyk", &cmyk, 0, true, 31, 9},
        {"largest side", &maxSide, 0xC0, true, 20000, 20000},
        {"cut inside the frame header", &cutInSof, 0, false, 0, 0},
        {"height 0", &zeroHeight, 0, false, 0, 0},
        {"width 0", &zeroWidth, 0, false, 0, 0},
        {"no start of image", &noSoi, 0, false, 0, 0},
        {"no frame at all", &soiEoi, 0, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The marker check confirms that the encoder really produced the frame kind the row names,
        // so a changed encoder cannot make the row test something else.
        if (row.marker != 0) {
            const size_t at = SofOffset(*row.data);
            ASSERT_NE(0u, at);
            ASSERT_EQ(row.marker, (*row.data)[at + 1]);
        }
        int w = -1, h = -1;
        EXPECT_EQ(row.ok, imaging::ReadJpegSize(row.data->data(), row.data->size(), &w, &h));
        EXPECT_EQ(row.ok ? row.width : -1, w);
        EXPECT_EQ(row.ok ? row.height : -1, h);
    }
    // the decoder agrees with the header on the kinds it decodes
    EXPECT_EQ(cv::Size(50, 30), imaging::DecodeJpegFromMemory(progressive.data(), progressive.size()).size());
    EXPECT_EQ(cv::Size(23, 17), imaging::DecodeJpegFromMemory(grey.data(), grey.size()).size());
}

TEST_F(ImageFilesTest, ConcurrentDecodesAreIndependent) {
    auto good = EncodeJpeg(QuadrantImage(320, 240));
    std::vector<unsigned char> truncated(good.begin(), good.begin() + good.size() / 3);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Four threads decode 25 times each. The term (i + t) % 2 puts neighbouring threads out of
    // step, so good and truncated decodes can overlap.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const bool useGood = (i + t) % 2 == 0;
                const auto& d = useGood ? good : truncated;
                cv::Mat m = imaging::DecodeJpegFromMemory(d.data(), d.size());
                // A failure is any result whose emptiness disagrees with its input: the good data
                // must decode and the cut data must not.
                if (m.empty() == useGood) ++failures;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(ImageFilesTest, TgaIsWrittenUprightAndUncompressed) {
    cv::Mat colour(2, 3, CV_8UC3);
    // Every pixel and channel gets a distinct value, so a flipped row or swapped channel would
    // show.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            colour.at<cv::Vec3b>(y, x) = cv::Vec3b(10 * x + 1, 100 + y, 200 + x + 10 * y);
    cv::Mat grey = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
    struct Case {
        std::string name;
        cv::Mat image;
        int type, bpp;
    } cases[] = {{"a.tga", colour, 2, 24}, {"B.TGA", colour, 2, 24}, {"g.Tga", grey, 3, 8}};
    // The extension is matched regardless of case. Colour pages must be written as type 2 with 24
    // bits per pixel, and grey pages as type 3 with 8.
    for (const auto& c : cases) {
        ASSERT_TRUE(imaging::WriteImageFile(Path(c.name), c.image)) << c.name;
        Tga t = ParseTga(ReadBytes(Path(c.name)));
        EXPECT_EQ(t.type, c.type);
        EXPECT_EQ(t.bpp, c.bpp);
        EXPECT_EQ(t.width, 3);
        EXPECT_EQ(t.height, 2);
        // ParseTga honours the origin bit, so equality shows the rows come out upright whichever
        // origin the writer chose.
        EXPECT_TRUE(SameImage(t.picture, c.image)) << c.name;
    }
}

TEST_F(ImageFilesTest, OtherExtensionsGoThroughTheCodecs) {
    cv::Mat img = QuadrantImage(6, 4);
    // Only the last extension decides. x.tga.png must be a PNG, whose signature has P and N at
    // bytes 1 and 2.
    ASSERT_TRUE(imaging::WriteImageFile(Path("x.tga.png"), img));
    auto b = ReadBytes(Path("x.tga.png"));
    ASSERT_GT(b.size(), 8u);
    EXPECT_EQ(b[1], 'P');
    EXPECT_EQ(b[2], 'N');
    EXPECT_TRUE(SameImage(imaging::ReadImageFile(Path("x.tga.png")), img));
    for (const char* name : {"x.BMP", "x.ras", "x.tif"}) {
        ASSERT_TRUE(imaging::WriteImageFile(Path(name), img)) << name;
        EXPECT_TRUE(SameImage(imaging::ReadImageFile(Path(name)), img)) << name;
    }
    // Sun raster: big-endian header, rows padded to an even length, grey pages without a colour map
    const cv::Mat colour = (cv::Mat_<cv::Vec3b>(2, 1) << cv::Vec3b(1, 2, 3), cv::Vec3b(4, 5, 6));
    const cv::Mat grey = (cv::Mat_<uchar>(2, 3) << 10, 20, 30, 40, 50, 60);
    // The header is eight big-endian 32-bit words. Only the low bytes of the width, depth and data
    // length (bytes 7, 15 and 19) differ between the two cases.
    const std::vector<unsigned char> header = {0x59, 0xa6, 0x6a, 0x95, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0,
                                               0,    0,    0,    0,    0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Raster {
        cv::Mat image;
        unsigned char width, depth, length;
        std::vector<unsigned char> rows;
    } rasters[] = {{colour, 1, 24, 8, {1, 2, 3, 0, 4, 5, 6, 0}},
                   {grey, 3, 8, 8, {10, 20, 30, 0, 40, 50, 60, 0}}};
    // One 24-bit pixel and three 8-bit pixels are each 3 bytes, padded to 4, so two rows give a
    // length of 8. The colour bytes follow the Mat's channel order.
    for (const Raster& r : rasters) {
        ASSERT_TRUE(imaging::WriteImageFile(Path("r.RAS"), r.image));
        std::vector<unsigned char> want = header;
        want[7] = r.width;
        want[15] = r.depth;
        want[19] = r.length;
        want.insert(want.end(), r.rows.begin(), r.rows.end());
        EXPECT_EQ(ReadBytes(Path("r.RAS")), want) << r.image.channels();
    }
    // An unknown or missing extension, an empty path, an empty picture and a missing folder must
    // all fail.
    EXPECT_FALSE(imaging::WriteImageFile(Path("x.unknownext"), img));
    EXPECT_FALSE(imaging::WriteImageFile(Path("noext"), img));
    EXPECT_FALSE(imaging::WriteImageFile("", img));
    EXPECT_FALSE(imaging::WriteImageFile(Path("e.png"), cv::Mat()));
    EXPECT_FALSE(imaging::WriteImageFile(Path("no/such/dir.tga"), img));
}

TEST_F(ImageFilesTest, AFullDiskLeavesAWholeFileOrNone) {
    // Every writer, under file-size limits from nothing to one byte short of the file: false with errno
    // EFBIG and no file (an existing one kept as it was), or the whole file.
    cv::Mat colour(48, 64, CV_8UC3);
    cv::randu(colour, 0, 256);
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    using Writer = std::function<bool(const std::string&, const cv::Mat&)>;
    // Both writers share one signature, so each case can name its own. The codec path chooses the
    // format by extension, and the JPEG writer is called with 300 dpi and quality 90.
    const Writer codec = [](const std::string& p, const cv::Mat& m) { return imaging::WriteImageFile(p, m); };
    const Writer jpeg = [](const std::string& p, const cv::Mat& m) {
        return imaging::SaveJpegWithDpi(p, m, nullptr, 300, 300, 90);
    };
    struct Case {
        std::string name;
        Writer write;
    } cases[] = {{"a.BMP", codec}, {"a.PNG", codec}, {"a.TIF", codec},
                 {"a.ras", codec}, {"a.tga", codec}, {"a.jpg", jpeg}};
    for (const Case& c : cases) {
        for (const cv::Mat& image : {colour, grey}) {
            const std::string label = c.name + " channels " + std::to_string(image.channels());
            const std::string path = Path(c.name);
            // The whole file is first written without a limit to learn its size, and that size
            // sets the limits tried below.
            ASSERT_TRUE(c.write(path, image)) << label;
            const auto whole = ReadBytes(path);
            ASSERT_GT(whole.size(), 100u) << label;
            for (bool existing : {false, true}) {
                for (size_t limit : {size_t{0}, size_t{50}, whole.size() / 2, whole.size() - 1}) {
                    // The file is removed before each try. In the existing case it is replaced by
                    // the three bytes old, so the checks can tell a kept file from a rewritten
                    // one.
                    std::filesystem::remove(path);
                    if (existing) filestest::WriteBytes(path, {'o', 'l', 'd'});
                    bool saved;
                    int error;
                    {
                        filestest::FileSizeLimit full(limit);
                        ASSERT_TRUE(full.ok());
                        // errno is cleared just before the write and read straight after it, so
                        // the EFBIG seen comes from this write.
                        errno = 0;
                        saved = c.write(path, image);
                        error = errno;
                    }
                    const std::string at = label + " limit " + std::to_string(limit);
                    EXPECT_FALSE(saved) << at;
                    EXPECT_EQ(error, EFBIG) << at;
                    if (existing)
                        EXPECT_EQ(ReadBytes(path), (std::vector<unsigned char>{'o', 'l', 'd'})) << at;
                    else
                        EXPECT_FALSE(std::filesystem::exists(path)) << at;
                    // A count of 1 is the old file alone, and 0 is an empty folder.
                    EXPECT_EQ(Entries().size(), existing ? 1u : 0u) << at << ": no temporary file remains";
                }
            }
            std::filesystem::remove(path);
            {
                // With a limit equal to the whole file's size, the write succeeds and must give
                // the same bytes as the unlimited write.
                filestest::FileSizeLimit roomEnough(whole.size());
                EXPECT_TRUE(c.write(path, image)) << label;
            }
            EXPECT_EQ(ReadBytes(path), whole) << label;
            std::filesystem::remove(path);
        }
    }
}

TEST_F(ImageFilesTest, ReadImageFileGivesBgr) {
    cv::imwrite(Path("g.png"), cv::Mat(3, 3, CV_8UC1, cv::Scalar(77)));
    cv::Mat m = imaging::ReadImageFile(Path("g.png"));
    ASSERT_EQ(m.type(), CV_8UC3);
    // A grey PNG is widened to three equal channels.
    EXPECT_EQ(m.at<cv::Vec3b>(1, 1), cv::Vec3b(77, 77, 77));
    EXPECT_TRUE(imaging::ReadImageFile(Path("missing.png")).empty());
    EXPECT_TRUE(imaging::ReadImageFile("").empty());
}

TEST_F(ImageFilesTest, LoadImageAsBgrShowsOneBitPagesAsBlackOnWhite) {
    cv::Mat page(20, 21, CV_8UC1, cv::Scalar(255));
    // The black block covers columns 3..8 and rows 4..8, so (5, 5) falls inside it and (15, 15) in
    // the white.
    cv::rectangle(page, cv::Rect(3, 4, 6, 5), cv::Scalar(0), cv::FILLED);
    CG4TiffWriter g4;
    g4.SetPath(Path("page.tif"));
    // AddPage returns 0 when the page is written.
    ASSERT_EQ(g4.AddPage(page), 0);
    cv::Mat loaded = imaging::LoadImageAsBgr(Path("page.tif"));
    ASSERT_EQ(loaded.type(), CV_8UC3);
    EXPECT_EQ(loaded.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(loaded.at<cv::Vec3b>(15, 15), cv::Vec3b(255, 255, 255));
    cv::Mat grey;
    cv::cvtColor(loaded, grey, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::countNonZero((grey != 0) & (grey != 255)), 0) << "only 0 and 255";

    cv::imwrite(Path("alpha.png"), cv::Mat(3, 3, CV_8UC4, cv::Scalar::all(9)));
    EXPECT_TRUE(imaging::LoadImageAsBgr(Path("alpha.png")).empty()) << "32-bit pictures are refused";
    cv::imwrite(Path("g.png"), cv::Mat(3, 3, CV_8UC1, cv::Scalar(40)));
    EXPECT_EQ(imaging::LoadImageAsBgr(Path("g.png")).at<cv::Vec3b>(0, 0), cv::Vec3b(40, 40, 40));
    EXPECT_TRUE(imaging::LoadImageAsBgr(Path("missing.bmp")).empty());
    EXPECT_TRUE(imaging::LoadImageAsBgr("").empty());
}

// The picture reader gives only what decodes whole: a file cut short (truncate -s 50%) or a JPEG whose
// decoder warns of corrupt data gives an empty image, where libjpeg alone fills what is missing with grey.
// Whole files read as before (a JPEG through the strict decoder exactly as imread gives it).
TEST_F(ImageFilesTest, OnlyPicturesThatDecodeWholeAreRead) {
    // Random content makes each format's file large enough that cutting it in half cuts into the
    // picture data.
    cv::Mat colour(120, 160, CV_8UC3);
    cv::randu(colour, 0, 256);
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    auto write = [&](const std::string& name, const std::vector<unsigned char>& bytes) {
        filestest::WriteBytes(Path(name), bytes);
        return Path(name);
    };
    auto encode = [](const char* extension, const cv::Mat& picture) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(cv::imencode(extension, picture, bytes)) << extension;
        return bytes;
    };
    auto half = [](std::vector<unsigned char> bytes) {
        bytes.resize(bytes.size() / 2);
        return bytes;
    };
    std::vector<unsigned char> corrupt = encode(".jpg", colour);
    // The strict readers must refuse this data, while DecodeJpegFromMemory, checked at the end,
    // still decodes it.
    corrupt[corrupt.size() / 2] = 0xFF;  // a marker inside the entropy-coded data
    corrupt[corrupt.size() / 2 + 1] = 0xD4;
    const std::vector<unsigned char> cmyk = EncodeCmykJpeg(32, 24);
    CG4TiffWriter g4;
    g4.SetPath(Path("g4.tif"));
    cv::Mat text(400, 600, CV_8UC1, cv::Scalar(255));
    // Slanted lines give the G4 page real coded content, so halving its file cuts the picture
    // data.
    for (int y = 10; y < 390; y += 12) cv::line(text, {20, y}, {580, y + 5}, cv::Scalar(0), 2);
    ASSERT_EQ(g4.AddPage(text), 0);
    // whole.gif is written through the program so that its first half can serve as the cut GIF
    // case.
    ASSERT_TRUE(imaging::WriteImageFile(Path("whole.gif"), colour));

    const struct {
        std::string name;
        std::vector<unsigned char> bytes;
        bool whole;
    } cases[] = {
        {"colour.jpg", encode(".jpg", colour), true},
        {"grey.jpg", encode(".jpg", grey), true},
        {"cmyk.jpg", cmyk, true},
        {"cut.jpg", half(encode(".jpg", colour)), false},
        {"cutgrey.jpg", half(encode(".jpg", grey)), false},
        {"cutcmyk.jpg", half(cmyk), false},
        {"corrupt.jpg", corrupt, false},
        {"jpeg.png", encode(".jpg", colour), true},  // a JPEG under another name is a JPEG
        {"cut.png", half(encode(".png", colour)), false},
        {"cut.tif", half(encode(".tif", colour)), false},
        {"cutg4.tif", half(ReadBytes(Path("g4.tif"))), false},
        {"cut.bmp", half(encode(".bmp", colour)), false},
        {"cut.gif", half(ReadBytes(Path("whole.gif"))), false},
        {"whole.png", encode(".png", colour), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        // All three readers must agree on whether the file decodes whole. Whole files must match
        // imread in both the unchanged and the colour form.
        const cv::Mat unchanged = imaging::ReadImageQuietly(path, cv::IMREAD_UNCHANGED);
        const cv::Mat bgr = imaging::ReadImageFile(path);
        const cv::Mat loaded = imaging::LoadImageAsBgr(path);
        EXPECT_EQ(!unchanged.empty(), c.whole);
        EXPECT_EQ(!bgr.empty(), c.whole);
        EXPECT_EQ(!loaded.empty(), c.whole);
        if (!c.whole) continue;
        EXPECT_TRUE(SameImage(unchanged, cv::imread(path, cv::IMREAD_UNCHANGED)));
        EXPECT_TRUE(SameImage(bgr, cv::imread(path, cv::IMREAD_COLOR)));
    }

    // the strict check on its own
    const std::vector<unsigned char> whole = encode(".jpg", colour), cut = half(whole);
    // The 1 × 1 picture set beforehand lets the test see it replaced on success and emptied on
    // damage.
    cv::Mat picture(1, 1, CV_8UC1);
    EXPECT_EQ(imaging::CheckJpeg(whole.data(), whole.size(), &picture), imaging::JpegCheck::Whole);
    EXPECT_EQ(picture.size(), colour.size());
    EXPECT_EQ(imaging::CheckJpeg(cut.data(), cut.size(), &picture), imaging::JpegCheck::Damaged);
    EXPECT_TRUE(picture.empty());
    EXPECT_EQ(imaging::CheckJpeg(corrupt.data(), corrupt.size(), nullptr), imaging::JpegCheck::Damaged);
    EXPECT_EQ(imaging::CheckJpeg(cmyk.data(), cmyk.size(), &picture), imaging::JpegCheck::Whole);
    EXPECT_TRUE(picture.empty()) << "a CMYK picture is only checked";
    const std::vector<unsigned char> png = encode(".png", colour);
    EXPECT_EQ(imaging::CheckJpeg(png.data(), png.size(), nullptr), imaging::JpegCheck::NotJpeg);
    // A missing file counts as not a JPEG rather than as damaged.
    EXPECT_EQ(imaging::CheckJpegFile(Path("missing.jpg"), nullptr), imaging::JpegCheck::NotJpeg);
    // the camera's frames keep their lenient decoder: only a cut frame is refused there
    EXPECT_FALSE(imaging::DecodeJpegFromMemory(corrupt.data(), corrupt.size()).empty());
}

TEST(ImageLoading, CImageToMatByDepth) {
    // 2 × 2 bitmaps, rows padded to 4 bytes as a DIB holds them.
    const uint8_t bits24[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    // The arguments are bits, width, height, pitch in bytes and bits per pixel, then an optional
    // palette and its entry count. With a pitch of 8, pixel (1, 1) is bytes 11..13 of the buffer,
    // which hold 10, 11, 12.
    cv::Mat m = imaging::CImageToMat({bits24, 2, 2, 8, 24});
    ASSERT_EQ(m.type(), CV_8UC3);
    EXPECT_EQ(m.at<cv::Vec3b>(1, 1), cv::Vec3b(10, 11, 12));

    // Bottom-up buffer through a negative pitch: the first row of the picture is stored last.
    m = imaging::CImageToMat({bits24 + 8, 2, 2, -8, 24});
    EXPECT_EQ(m.at<cv::Vec3b>(0, 0), cv::Vec3b(7, 8, 9));

    const uint8_t bits8[] = {10, 20, 0, 0, 30, 40, 0, 0};
    // These are 8-bit rows padded to 4 bytes, so pixel (1, 0) is byte 4, value 30.
    m = imaging::CImageToMat({bits8, 2, 2, 4, 8});
    ASSERT_EQ(m.type(), CV_8UC1);
    EXPECT_EQ(m.at<uchar>(1, 0), 30);

    // 1 bit, 10 pixels wide: 0b10100000 0b01000000.
    const uint8_t bits1[] = {0xA0, 0x40, 0, 0};
    const uint8_t minIsWhite[] = {255, 255, 255, 0, 0, 0, 0, 0};
    const uint8_t minIsBlack[] = {0, 0, 0, 0, 255, 255, 255, 0};
    struct Case {
        const uint8_t* palette;
        uchar set, clear;
    } cases[] = {{nullptr, 0, 255}, {minIsWhite, 0, 255}, {minIsBlack, 255, 0}};
    // 0xA0 sets pixels 0 and 2, and 0x40 sets pixel 9 while leaving pixel 8 clear. Without a
    // palette a set bit is black. With one, a set bit follows entry 1 and a clear bit entry 0
    // (four bytes per entry), so minIsWhite gives black and minIsBlack gives white.
    for (const auto& c : cases) {
        m = imaging::CImageToMat({bits1, 10, 1, 4, 1, c.palette, c.palette ? 2 : 0});
        ASSERT_EQ(m.type(), CV_8UC1);
        EXPECT_EQ(m.at<uchar>(0, 0), c.set);
        EXPECT_EQ(m.at<uchar>(0, 1), c.clear);
        EXPECT_EQ(m.at<uchar>(0, 2), c.set);
        EXPECT_EQ(m.at<uchar>(0, 9), c.set);
        EXPECT_EQ(m.at<uchar>(0, 8), c.clear);
    }

    const uint8_t bits32[16] = {};
    // 32 bits per pixel and null bits are both refused with an empty result.
    EXPECT_TRUE(imaging::CImageToMat({bits32, 2, 2, 8, 32}).empty());
    EXPECT_TRUE(imaging::CImageToMat({nullptr, 2, 2, 8, 24}).empty());
}

}  // namespace
