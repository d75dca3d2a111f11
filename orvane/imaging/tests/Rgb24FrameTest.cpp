/*
 * Checks the 24-bit frame class against hand-built bottom-up pixel buffers whose bytes encode
 * their own x and y, so any byte read back names the pixel it came from. The tests cover the
 * helpers for reversing pixels and rounding rotated points, BMP files written from a whole frame
 * or from a rectangle, the refusal of bad rectangles, of bad paths and of an empty frame, upright
 * Mat copies, turns, downscaling and buffer reuse, outline drawing, and the refusal of the frame's
 * own buffer as a source. Files go through the fixture's Path, and Entries lists what was left
 * behind.
 */
#include "frame/DPrgb24.h"
#include "frame/Rgb24Frame.h"

#include <gtest/gtest.h>

#include <numeric>

#include "FilesTestSupport.h"

namespace {

using imaging::FrameRect;

// A packed bottom-up frame whose pixel (x, picture row y) is (x, y, 7).
std::vector<unsigned char> MakeFrame(int w, int h) {
    std::vector<unsigned char> f(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Picture row y is stored at row h − 1 − y. Pixel values are x, y and 7, so sizes must
            // stay below 256.
            unsigned char* p = &f[(static_cast<size_t>(h - 1 - y) * w + x) * 3];
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = 7;
        }
    return f;
}

uint32_t Le32(const std::vector<unsigned char>& b, size_t at) {
    // The top byte is widened first because shifting an int of 128 or more left by 24 would
    // overflow.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(Rgb24Helpers, ReversePixelsKeepsTriples) {
    const unsigned char one[3] = {1, 2, 3};
    unsigned char out1[3] = {};
    imaging::ReverseRgbPixels(1, one, out1, 1);
    EXPECT_EQ(std::vector<unsigned char>(out1, out1 + 3), (std::vector<unsigned char>{1, 2, 3}));
    const unsigned char three[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    unsigned char out3[9] = {};
    imaging::ReverseRgbPixels(3, three, out3, 1);
    EXPECT_EQ(std::vector<unsigned char>(out3, out3 + 9),
              (std::vector<unsigned char>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
    unsigned char untouched[3] = {9, 9, 9};
    // With a null source the output is left as it was.
    imaging::ReverseRgbPixels(1, nullptr, untouched, 1);
    EXPECT_EQ(untouched[0], 9);
}

TEST(Rgb24Helpers, RotatePointRoundsTowardZero) {
    struct Case {
        cv::RotatedRect r;
        float x, y;
        cv::Point want;
    } cases[] = {
        {cv::RotatedRect({10.4f, 20.6f}, {4, 4}, 0), 10.4f, 20.6f, {10, 21}},
        {cv::RotatedRect({0, 0}, {4, 4}, 0), -0.3f, -0.3f, {0, 0}},  // -0.3 + 0.5 truncates to 0
        {cv::RotatedRect({0, 0}, {4, 4}, 0), -0.7f, 2.0f, {0, 2}},   // -0.2 truncates to 0, not -1
        {cv::RotatedRect({0, 0}, {4, 4}, 0), -1.7f, 2.0f, {-1, 2}},
        {cv::RotatedRect({10, 10}, {4, 4}, 90), 12.0f, 10.0f, {10, 12}},
    };
    for (const auto& c : cases) {
        cv::Point p;
        imaging::RotatePointRounded(c.r, &p, c.x, c.y);
        EXPECT_EQ(p, c.want) << c.x << "," << c.y;
    }
}

class Rgb24FrameTest : public filestest::TempFolder {};

TEST_F(Rgb24FrameTest, BitmapOf101PixelsHasPaddedRowsAndExactHeader) {
    CDPrgb24 f;
    auto src = MakeFrame(101, 3);
    ASSERT_TRUE(f.SetFrameCopy(src.data(), 101, 3));
    ASSERT_TRUE(f.SaveBitmap(Path("w.bmp")));
    auto b = filestest::ReadBytes(Path("w.bmp"));
    // 101 pixels of 3 bytes make 303 bytes, padded to 304, a multiple of 4; the header takes 54
    // bytes.
    ASSERT_EQ(b.size(), 54u + 304u * 3u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Le32(b, 2), 54u + 304u * 3u);
    EXPECT_EQ(Le32(b, 10), 54u);
    EXPECT_EQ(Le32(b, 14), 40u);
    EXPECT_EQ(Le32(b, 18), 101u);
    EXPECT_EQ(Le32(b, 22), 3u);
    EXPECT_EQ(b[26] | (b[27] << 8), 1);
    EXPECT_EQ(b[28] | (b[29] << 8), 24);
    EXPECT_EQ(Le32(b, 30), 0u);
    EXPECT_EQ(Le32(b, 38), 0u);
    EXPECT_EQ(Le32(b, 42), 0u);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(b[54 + 304 * r + 303], 0) << "padding byte";
        // The file stores rows bottom first, so file row r holds picture row 2 − r; byte 1 of a
        // row is the y of its first pixel.
        EXPECT_EQ(b[54 + 304 * r + 1], 2 - r) << "bottom row first";
        // Byte 300 begins pixel 100, whose first byte is its x.
        EXPECT_EQ(b[54 + 304 * r + 300], 100);
    }

    // The rectangle covers x 1–2 and y 0–1. Its rows of 6 bytes are padded to 8.
    ASSERT_TRUE(f.SaveBitmap(Path("r.bmp"), FrameRect{1, 0, 3, 2}));
    b = filestest::ReadBytes(Path("r.bmp"));
    ASSERT_EQ(b.size(), 54u + 8u * 2u);
    EXPECT_EQ(Le32(b, 18), 2u);
    EXPECT_EQ(Le32(b, 22), 2u);
    // Saved from a rectangle, the file writes 96 in both resolution fields, where the whole-frame
    // file writes 0.
    EXPECT_EQ(Le32(b, 38), 96u);
    EXPECT_EQ(Le32(b, 42), 96u);
    // First row: picture row 1 (bottom of the rectangle), pixels x = 1, 2; then two padding bytes.
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + 54, b.begin() + 62),
              (std::vector<unsigned char>{1, 1, 7, 2, 1, 7, 0, 0}));
    EXPECT_EQ(b[62 + 1], 0) << "then picture row 0";
}

TEST_F(Rgb24FrameTest, RectanglesOutsideOrReversedAreRefused) {
    CDPrgb24 f;
    EXPECT_FALSE(f.SaveBitmap(Path("none.bmp")));
    EXPECT_TRUE(f.ToMat().empty());
    int w = -1, h = -1;
    EXPECT_FALSE(f.GetSize(&w, &h));
    auto src = MakeFrame(5, 4);
    ASSERT_TRUE(f.SetFrameCopy(src.data(), 5, 4));
    // The bad rectangles are: right past the width, bottom past the height, negative left, and
    // reversed in x and in y.
    const FrameRect bad[] = {{0, 0, 6, 4}, {0, 0, 5, 5}, {-1, 0, 2, 2}, {3, 0, 1, 2}, {0, 3, 2, 1}};
    for (const auto& r : bad) {
        EXPECT_TRUE(f.Crop(r).empty());
        EXPECT_FALSE(f.SaveBitmap(Path("bad.bmp"), r));
    }
    EXPECT_FALSE(f.SaveBitmap(Path("no/dir.bmp"), FrameRect{0, 0, 2, 2}));
    // No refused call leaves a file behind.
    EXPECT_TRUE(Entries().empty());
}

TEST_F(Rgb24FrameTest, CropAndToMatAreUpright) {
    CDPrgb24 f;
    auto src = MakeFrame(5, 4);
    ASSERT_TRUE(f.SetFrameCopy(src.data(), 5, 4));
    cv::Mat all = f.ToMat();
    ASSERT_EQ(all.size(), cv::Size(5, 4));
    // ToMat row 0 is picture row 0, so the pixel at column 4 reads (4, 0, 7).
    EXPECT_EQ(all.at<cv::Vec3b>(0, 4), cv::Vec3b(4, 0, 7));
    EXPECT_EQ(all.at<cv::Vec3b>(3, 1), cv::Vec3b(1, 3, 7));
    cv::Mat c = f.Crop({1, 2, 4, 4});
    ASSERT_EQ(c.size(), cv::Size(3, 2));
    EXPECT_EQ(c.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 7));
    EXPECT_EQ(c.at<cv::Vec3b>(1, 2), cv::Vec3b(3, 3, 7));
}

TEST_F(Rgb24FrameTest, TurnsScalingAndBufferReuse) {
    CDPrgb24 f;
    auto src = MakeFrame(5, 3);
    // A quarter turn of the 5×3 frame gives 3×5.
    ASSERT_TRUE(f.SetFrame(src.data(), 5, 3, 90));
    int w = 0, h = 0;
    ASSERT_TRUE(f.GetSize(&w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 5);
    unsigned char* reused = f.GetBuffer();
    EXPECT_EQ(*f.GetBufferField(), reused);
    std::vector<unsigned char> back(src.size());
    // Turns of 270 and −90 each undo the 90 degree turn.
    ASSERT_TRUE(f.Rotate(f.GetBuffer(), back.data(), 3, 5, 270));
    EXPECT_EQ(back, src) << "a quarter turn and its inverse";
    ASSERT_TRUE(f.Rotate(f.GetBuffer(), back.data(), 3, 5, -90));
    EXPECT_EQ(back, src);

    ASSERT_TRUE(f.SetFrame(src.data(), 5, 3, 180));
    EXPECT_EQ(f.GetBuffer(), reused) << "same pixel count in either orientation keeps the buffer";
    std::vector<unsigned char> half(src.size());
    imaging::ReverseRgbPixels(5, src.data(), half.data(), 3);
    EXPECT_EQ(std::vector<unsigned char>(f.GetBuffer(), f.GetBuffer() + src.size()), half);
    // 720 degrees is two full turns and leaves the pixels as they were.
    ASSERT_TRUE(f.SetFrame(src.data(), 5, 3, 720));
    EXPECT_EQ(std::vector<unsigned char>(f.GetBuffer(), f.GetBuffer() + src.size()), src);
    // Angles that are not multiples of 90 are refused, and so is a null source.
    EXPECT_FALSE(f.SetFrame(src.data(), 5, 3, 45));
    EXPECT_FALSE(f.SetFrame(nullptr, 5, 3, 0));

    // Step 2 keeps every second pixel: 5 / 2 = 2 columns and 3 / 2 = 1 row.
    ASSERT_TRUE(f.SetScaled(src.data(), 5, 3, 2));
    ASSERT_TRUE(f.GetSize(&w, &h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    // Stored row 0 of the source is picture row 2.
    EXPECT_EQ(f.GetBuffer()[0], 0);
    EXPECT_EQ(f.GetBuffer()[3], 2);
    // Byte 3 starts the second kept pixel, source x 2; byte 4 is its picture row, 2.
    EXPECT_EQ(f.GetBuffer()[4], 2);
    EXPECT_FALSE(f.SetScaled(src.data(), 5, 3, 0));
    // Step 4 is larger than the 3 rows and leaves none, so it is refused.
    EXPECT_FALSE(f.SetScaled(src.data(), 5, 3, 4));
}

TEST_F(Rgb24FrameTest, DocumentOutlineIsDrawnIntoTheFrame) {
    const int w = 200, h = 150;
    std::vector<unsigned char> grey(static_cast<size_t>(w) * h * 3, 128);
    CDPrgb24 f;
    ASSERT_TRUE(f.SetFrameCopy(grey.data(), w, h));
    cv::RotatedRect r({100, 75}, {100, 60}, 0);
    // The 100×60 rectangle centred at (100, 75) has its corners at x 50 and 150 and y 45 and 105.
    // The outline colour's third byte, 255, lands in byte 2 of the pixel.
    cv::RotatedRect out = f.DetectDocumentCorners(&r, false, 0.1f, cv::Scalar(0, 0, 255));
    EXPECT_EQ(out.center, r.center);
    const unsigned char* corner = f.GetBuffer() + (static_cast<size_t>(45) * w + 50) * 3;  // stored row 45
    EXPECT_EQ(corner[2], 255);
    EXPECT_EQ(corner[0], 0);
    const unsigned char* inside = f.GetBuffer() + (static_cast<size_t>(75) * w + 100) * 3;
    EXPECT_EQ(inside[0], 128);

    CDPrgb24 plain;
    ASSERT_TRUE(plain.SetFrameCopy(grey.data(), w, h));
    cv::RotatedRect found({1, 1}, {1, 1}, 30);
    // On a uniform frame with nothing found, the result is the whole 200×150 frame, centred and
    // unturned.
    found = plain.DetectDocumentCorners(&found, true, 0.1f, cv::Scalar(0, 255, 0));
    EXPECT_EQ(found.center, cv::Point2f(100, 75)) << "nothing found: the whole frame";
    EXPECT_EQ(found.size, cv::Size2f(200, 150));
    EXPECT_EQ(found.angle, 0.0f);
}

TEST_F(Rgb24FrameTest, OwnBufferAsSourceIsRefused) {
    // Scaling or turning the frame's own pixels would read the buffer while it is replaced: the call is
    // refused and the frame stays as it was.
    const int w = 8, h = 6;
    const auto src = MakeFrame(w, h);
    struct Case {
        const char* label;
        int step;       // SetScaled step, 0: SetFrame
        int angle;      // SetFrame angle
        size_t offset;  // source offset into the own buffer, in bytes
    };
    const Case cases[] = {
        {"scaled by 2", 2, 0, 0},
        {"scaled by 1", 1, 0, 0},
        {"scaled from row 1", 2, 0, w * 3},
        {"turned by 90", 0, 90, 0},
        {"turned from row 1", 0, 180, w * 3},
    };
    for (const Case& c : cases) {
        CDPrgb24 f;
        ASSERT_TRUE(f.SetFrameCopy(src.data(), w, h));
        const unsigned char* own = f.GetBuffer() + c.offset;
        // A source that starts one row in has one row fewer, so it still lies inside the buffer.
        const int rows = c.offset == 0 ? h : h - 1;
        if (c.step > 0)
            EXPECT_FALSE(f.SetScaled(own, w, rows, c.step)) << c.label;
        else
            EXPECT_FALSE(f.SetFrame(own, w, rows, c.angle)) << c.label;
        int gw = 0, gh = 0;
        ASSERT_TRUE(f.GetSize(&gw, &gh)) << c.label;
        EXPECT_EQ(gw, w) << c.label;
        EXPECT_EQ(gh, h) << c.label;
        // The refused call leaves the stored bytes unchanged.
        EXPECT_EQ(std::vector<unsigned char>(f.GetBuffer(), f.GetBuffer() + src.size()), src) << c.label;
    }
}

}  // namespace
