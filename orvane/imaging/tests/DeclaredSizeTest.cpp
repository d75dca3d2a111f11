// The loader's gate on declared picture sizes: small files whose headers declare pictures their bytes
// cannot hold (or beyond the read limit) are refused before anything is allocated for them, and real
// pictures of every format still pass.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "FilesTestSupport.h"
#include "files/DeclaredSize.h"
#include "files/GifCodec.h"
#include "files/ImageLoading.h"

namespace {

using Bytes = std::vector<unsigned char>;

void PutLe16(Bytes& b, size_t at, unsigned v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

void PutBe(Bytes& b, size_t at, uint64_t v, size_t width) {
    for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * (width - 1 - i)));
}

// A page with some texture, so no codec shrinks it to nothing.
cv::Mat Page(int width, int height) {
    cv::Mat page(height, width, CV_8UC3, cv::Scalar(240, 240, 240));
    cv::putText(page, "Page", {4, height / 2}, cv::FONT_HERSHEY_SIMPLEX, 0.6, cv::Scalar(20, 60, 120), 1);
    return page;
}

Bytes Encoded(const std::string& extension, const cv::Mat& page, const std::vector<int>& params = {}) {
    std::vector<uchar> bytes;
    EXPECT_TRUE(cv::imencode(extension, page, bytes, params)) << extension;
    return Bytes(bytes.begin(), bytes.end());
}

// A GIF of a small picture (10 x 10) whose screen is width x height, padded to size bytes after its
// trailer: the picture decodes, and the screen is what the loader makes its canvas of.
Bytes GifWithScreen(unsigned width, unsigned height, size_t size) {
    std::vector<uint8_t> gif;
    EXPECT_TRUE(imaging::EncodeGif(cv::Mat(10, 10, CV_8UC1, cv::Scalar(0)), &gif));
    Bytes bytes(gif.begin(), gif.end());
    PutLe16(bytes, 6, width);
    PutLe16(bytes, 8, height);
    if (bytes.size() < size) bytes.resize(size, 0);
    return bytes;
}

// The JPEG frame header's sides set to width x height.
Bytes JpegDeclaring(Bytes jpeg, unsigned width, unsigned height) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC2) {
            PutBe(jpeg, i + 5, height, 2);
            PutBe(jpeg, i + 7, width, 2);
            return jpeg;
        }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

Bytes PngDeclaring(Bytes png, unsigned width, unsigned height) {
    PutBe(png, 16, width, 4);
    PutBe(png, 20, height, 4);
    return png;
}

// The first directory's ImageWidth and ImageLength set to width x height (a little-endian classic TIFF,
// as OpenCV writes it).
Bytes TiffDeclaring(Bytes tiff, unsigned width, unsigned height) {
    uint32_t directory = 0;
    std::memcpy(&directory, &tiff[4], 4);
    uint16_t count = 0;
    std::memcpy(&count, &tiff[directory], 2);
    for (unsigned i = 0; i < count; ++i) {
        unsigned char* entry = &tiff[directory + 2 + 12 * i];
        uint16_t tag = 0, type = 0;
        std::memcpy(&tag, entry, 2);
        std::memcpy(&type, entry + 2, 2);
        if (tag != 256 && tag != 257) continue;
        const uint32_t value = tag == 256 ? width : height;
        if (type == 3) {
            const uint16_t shortValue = static_cast<uint16_t>(value);
            std::memcpy(entry + 8, &shortValue, 2);
        } else {
            std::memcpy(entry + 8, &value, 4);
        }
    }
    return tiff;
}

class DeclaredSizeTest : public filestest::TempFolder {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        filestest::WriteBytes(Path(name), bytes);
        return Path(name);
    }
};

// The 432-byte file of a GIF screen of 17,994 x 17,993 pixels.
TEST_F(DeclaredSizeTest, ASmallGifDeclaringAHugeScreenIsRefusedWithoutItsCanvas) {
    const std::string path = Write("screen.gif", GifWithScreen(17994, 17993, 432));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_EQ(st.st_size, 432);
    EXPECT_FALSE(imaging::DeclaredSizeFits(path));

    // The peak resident memory of the load, where the kernel lets it be measured anew: the canvas alone
    // would be 971 MB.
    auto status = [](const char* key) -> long {
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
        return -1;
    };
    const bool peakReset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush);
    const long before = status("VmRSS:");
    EXPECT_TRUE(imaging::LoadImageAsBgr(path).empty());
    EXPECT_TRUE(imaging::ReadGifFile(path).empty());
    if (peakReset && before > 0) {
        EXPECT_LT(status("VmHWM:") - before, 64 * 1024) << "kB more at the peak of the load";
    } else {
        std::printf("the peak memory cannot be reset here: the memory of the load is not measured\n");
    }

    // the same picture on a screen of its own size loads
    const std::string small = Write("small.gif", GifWithScreen(10, 10, 432));
    EXPECT_TRUE(imaging::DeclaredSizeFits(small));
    const cv::Mat loaded = imaging::LoadImageAsBgr(small);
    EXPECT_EQ(loaded.size(), cv::Size(10, 10));
}

TEST_F(DeclaredSizeTest, LzwBoundIsThatOfTwelveBitCodesOfAtMost4096Units) {
    EXPECT_GE(imaging::LzwMostOutput(432), 432u * 8192 / 3);
    EXPECT_LT(imaging::LzwMostOutput(432), 432u * 2731);
    EXPECT_LT(imaging::LzwMostOutput(432), 17994u * 17993);
    EXPECT_EQ(imaging::LzwMostOutput(~uint64_t{0}), ~uint64_t{0} / 3 + 1);  // held, not wrapped
}

TEST_F(DeclaredSizeTest, EachFormatsHeaderIsHeldAgainstItsBytesAndTheReadLimit) {
    const cv::Mat page = Page(64, 48);
    const Bytes jpeg = Encoded(".jpg", page);
    const Bytes progressive = Encoded(".jpg", page, {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    const Bytes png = Encoded(".png", page);
    const Bytes tiffNone = Encoded(".tif", page, {cv::IMWRITE_TIFF_COMPRESSION, 1});
    const Bytes tiffLzw = Encoded(".tif", page, {cv::IMWRITE_TIFF_COMPRESSION, 5});
    const Bytes tiffDeflate = Encoded(".tif", page, {cv::IMWRITE_TIFF_COMPRESSION, 8});
    const Bytes tiffPackBits = Encoded(".tif", page, {cv::IMWRITE_TIFF_COMPRESSION, 32773});
    struct Case {
        const char* name;
        Bytes bytes;
        bool fits;
    };
    const Case cases[] = {
        {"page.jpg", jpeg, true},
        {"wide.jpg", JpegDeclaring(jpeg, 20000, 20000), false},  // 6.25 M blocks from a few hundred bytes
        {"beyond.jpg", JpegDeclaring(jpeg, 20001, 8), false},
        {"progressive.jpg", progressive, true},
        {"progressive-wide.jpg", JpegDeclaring(progressive, 16000, 16000), false},
        {"page.png", png, true},
        {"wide.png", PngDeclaring(png, 17994, 17993), false},
        {"beyond.png", PngDeclaring(png, 8, 30000), false},
        {"page.gif", GifWithScreen(10, 10, 0), true},
        {"beyond.gif", GifWithScreen(20001, 1, 20000), false},
        {"none.tif", tiffNone, true},
        {"none-wide.tif", TiffDeclaring(tiffNone, 15000, 15000), false},
        {"lzw.tif", tiffLzw, true},
        {"lzw-wide.tif", TiffDeclaring(tiffLzw, 15000, 15000), false},
        {"deflate.tif", tiffDeflate, true},
        {"deflate-wide.tif", TiffDeclaring(tiffDeflate, 15000, 15000), false},
        {"packbits.tif", tiffPackBits, true},
        {"packbits-wide.tif", TiffDeclaring(tiffPackBits, 3000, 3000), false},
        {"beyond.tif", TiffDeclaring(tiffNone, 64, 20001), false},
        {"page.bmp", Encoded(".bmp", page), true},
        {"empty.jpg", Bytes{}, true},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.name, c.bytes);
        EXPECT_EQ(imaging::DeclaredSizeFits(path), c.fits) << c.name;
        if (c.fits && !c.bytes.empty()) {
            EXPECT_FALSE(imaging::LoadImageAsBgr(path).empty()) << c.name;
        } else if (!c.fits) {
            EXPECT_TRUE(imaging::LoadImageAsBgr(path).empty()) << c.name;
        }
    }

    // nothing but a regular file is read: a FIFO at the name is refused without being opened
    ASSERT_EQ(::mkfifo(Path("fifo.gif").c_str(), 0600), 0);
    EXPECT_FALSE(imaging::DeclaredSizeFits(Path("fifo.gif")));
    EXPECT_FALSE(imaging::DeclaredSizeFits(Path("missing.png")));
}

}  // namespace
