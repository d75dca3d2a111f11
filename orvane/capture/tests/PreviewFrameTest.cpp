/*
 * Checks the BGR24 frame buffer and the free rotation helpers against OpenCV results, byte for
 * byte. Each test builds its own CBGR24Data, fills it through Set or Rotate, and reads it back
 * through ToMat, CropToMat, Data or GetSize, so the buffer's size and storage can be seen from
 * outside. The tests also cover refused input, the detection scale step, and how the document
 * outline is drawn on a blank frame and on a light page.
 */
#include <gtest/gtest.h>

#include <vector>

#include <opencv2/imgproc.hpp>

#include "preview/BGR24Data.h"
#include "preview/Bgr24Rotation.h"

using qxcam::CBGR24Data;

namespace {

// cv::randu's upper bound is exclusive, so every byte is drawn from 0 to 255 and any misplaced
// pixel almost surely changes the infinity norm.
cv::Mat RandomImage(int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC3);
    cv::randu(m, 0, 256);
    return m;
}

}  // namespace

TEST(Bgr24Rotation, TableAgainstCvRotateOnOddSizes) {
    // Seven rows by thirteen columns: unequal odd sides mean a transposed or mirrored result
    // cannot match by chance.
    const cv::Mat image = RandomImage(7, 13);
    const struct {
        int angle;
        int code;  // -1: plain copy, -2: refused
    } cases[] = {{0, -1},
                 {90, cv::ROTATE_90_CLOCKWISE},
                 {180, cv::ROTATE_180},
                 {270, cv::ROTATE_90_COUNTERCLOCKWISE},
                 {-90, cv::ROTATE_90_COUNTERCLOCKWISE},
                 {-180, cv::ROTATE_180},
                 {360, -1},
                 {45, -2}};
    // Negative angles must act like their positive equivalents (-90 as 270), 360 must act like 0,
    // and 45 must be refused.
    for (const auto& c : cases) {
        cv::Mat expected = image.clone();
        if (c.code >= 0) cv::rotate(image, expected, c.code);
        // Prefilled with 0x11 so a refused call can be shown to leave the destination untouched.
        std::vector<unsigned char> out(image.total() * 3, 0x11);
        // Argument order is angle, source width, destination, source, source height.
        const bool ok = RotateBgr24(c.angle, image.cols, out.data(), image.data, image.rows);
        if (c.code == -2) {
            EXPECT_FALSE(ok) << c.angle;
            EXPECT_EQ(out[0], 0x11);
            continue;
        }
        ASSERT_TRUE(ok) << c.angle;
        // Wraps out without copying, with expected's shape, which for quarter turns is 13 rows by
        // 7 columns.
        const cv::Mat got(expected.rows, expected.cols, CV_8UC3, out.data());
        EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0) << c.angle;

        CBGR24Data buffer;
        // The member Rotate must give the same bytes and size as the free function.
        ASSERT_TRUE(buffer.Rotate(c.angle, image.cols, image.data, image.rows)) << c.angle;
        cv::Mat mat;
        buffer.ToMat(mat);
        ASSERT_EQ(mat.size(), expected.size()) << c.angle;
        EXPECT_EQ(cv::norm(mat, expected, cv::NORM_INF), 0) << c.angle;
    }
    std::vector<unsigned char> out(image.total() * 3);
    // The quarter-turn helper is expected to refuse 180.
    EXPECT_FALSE(RotateBgr24Quarter(image.cols, out.data(), image.data, image.rows, 180));
    // A null destination and a zero width must both be refused.
    EXPECT_FALSE(RotateBgr24(90, image.cols, nullptr, image.data, image.rows));
    EXPECT_FALSE(RotateBgr24(90, 0, out.data(), image.data, image.rows));
}

TEST(Bgr24Rotation, QuarterTurnPutsTopLeftAtTopRight) {
    // 4 x 2 picture turned by 90 becomes 2 x 4 with the source's top-left pixel at the top-right.
    unsigned char src[4 * 2 * 3] = {};
    src[0] = 200;
    CBGR24Data buffer;
    ASSERT_TRUE(buffer.Rotate(90, 4, src, 2));
    int w = 0, h = 0;
    ASSERT_TRUE(buffer.GetSize(&w, &h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 4);
    // Byte index is (row * width + column) * 3, with the new width of 2: row 0, column 1 gives 3,
    // the blue byte of the top-right pixel.
    EXPECT_EQ(buffer.Data()[(0 * 2 + 1) * 3], 200);
}

TEST(BGR24Data, SetReusesSwappedSizeAndRefusesBadInput) {
    const cv::Mat a = RandomImage(640, 480);  // 480 wide, 640 high
    const cv::Mat b = RandomImage(480, 640);
    CBGR24Data buffer;
    // An empty buffer reports failure, even when given null outputs.
    EXPECT_FALSE(buffer.GetSize(nullptr, nullptr));
    ASSERT_TRUE(buffer.Set(480, 640, a.data));
    const unsigned char* allocation = buffer.Data();
    ASSERT_TRUE(buffer.Set(640, 480, b.data));
    // 480×640 and 640×480 need the same byte count, so the storage is expected to be reused rather
    // than reallocated.
    EXPECT_EQ(buffer.Data(), allocation);
    int w = 0, h = 0;
    buffer.GetSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    EXPECT_FALSE(buffer.Set(10, 10, nullptr));
    EXPECT_FALSE(buffer.Set(0, 10, b.data));
    buffer.GetSize(&w, &h);
    // Refused Set calls must keep the earlier size and pixels.
    EXPECT_EQ(w, 640);  // unchanged
    cv::Mat copy;
    buffer.ToMat(copy);
    EXPECT_EQ(cv::norm(copy, b, cv::NORM_INF), 0);
    // ToMat gives a separate copy, not a view over the buffer.
    EXPECT_NE(copy.data, buffer.Data());
}

TEST(BGR24Data, CropToMatBounds) {
    const cv::Mat image = RandomImage(30, 40);
    CBGR24Data buffer;
    cv::Mat out;
    // Cropping an empty buffer yields an empty Mat.
    buffer.CropToMat({0, 0, 1, 1}, out);
    EXPECT_TRUE(out.empty());  // empty buffer
    ASSERT_TRUE(buffer.Set(40, 30, image.data));

    const struct {
        imaging::FrameRect r;
        bool ok;
    } cases[] = {
        {{0, 0, 40, 30}, true},   {{5, 6, 17, 29}, true},   {{39, 29, 40, 30}, true},
        {{0, 0, 41, 30}, false},  {{0, 0, 40, 31}, false},  {{-1, 0, 10, 10}, false},
        {{0, -1, 10, 10}, false}, {{10, 5, 10, 20}, false}, {{12, 5, 10, 20}, false},
        {{0, 20, 10, 20}, false}, {{0, 25, 10, 20}, false},
    };
    for (const auto& c : cases) {
        // Preset to 2×2 so that a refused crop is seen to clear the output.
        out = cv::Mat(2, 2, CV_8UC3);
        buffer.CropToMat(c.r, out);
        if (!c.ok) {
            EXPECT_TRUE(out.empty()) << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
            continue;
        }
        // Converts the exclusive edges to x, y, width, height: {5,6,17,29} gives 12×23 at (5,6).
        const cv::Rect roi(c.r.left, c.r.top, c.r.right - c.r.left, c.r.bottom - c.r.top);
        ASSERT_EQ(out.size(), roi.size());
        EXPECT_EQ(cv::norm(out, image(roi), cv::NORM_INF), 0);
    }
    cv::Mat whole;
    buffer.ToMat(whole);
    buffer.CropToMat({0, 0, 40, 30}, out);
    EXPECT_EQ(cv::norm(out, whole, cv::NORM_INF), 0);
}

TEST(BGR24Data, DetectionScaleBoundary) {
    // The scale drops from 0.2 to 0.1 between 2592×1944 and one row more, and swapping width and
    // height does not change it.
    EXPECT_FLOAT_EQ(qxcam::PreviewDetectionScale(2592, 1944), 0.2f);
    EXPECT_FLOAT_EQ(qxcam::PreviewDetectionScale(2592, 1945), 0.1f);
    EXPECT_FLOAT_EQ(qxcam::PreviewDetectionScale(1944, 2592), 0.2f);
    EXPECT_FLOAT_EQ(qxcam::PreviewDetectionScale(640, 480), 0.2f);
}

// With nothing to find, both detection calls fall back to the whole frame, an upright 200×150
// rectangle centred at (100,75), and outline it.
TEST(BGR24Data, BlankFrameIsOutlinedAlongTheBorder) {
    const cv::Scalar blue(255, 0, 0);
    for (bool many : {false, true}) {
        cv::Mat blank(150, 200, CV_8UC3, cv::Scalar(128, 128, 128));
        CBGR24Data buffer;
        ASSERT_TRUE(buffer.Set(200, 150, blank.data));
        cv::RotatedRect r;
        if (many) {
            const auto list = buffer.MarkDocuments(blue, 0.03f);
            ASSERT_EQ(list.size(), 1u);
            r = list[0];
        } else {
            r = buffer.MarkDocument(blue, 0.03f);
        }
        EXPECT_FLOAT_EQ(r.center.x, 100);
        EXPECT_FLOAT_EQ(r.center.y, 75);
        EXPECT_FLOAT_EQ(r.size.width, 200);
        EXPECT_FLOAT_EQ(r.size.height, 150);
        EXPECT_FLOAT_EQ(r.angle, 0);

        cv::Mat marked;
        buffer.ToMat(marked);
        auto isBlue = [&](int x, int y) { return marked.at<cv::Vec3b>(y, x) == cv::Vec3b(255, 0, 0); };
        auto isGrey = [&](int x, int y) { return marked.at<cv::Vec3b>(y, x) == cv::Vec3b(128, 128, 128); };
        // The 9-pixel line is centred on the border: about half of it (4 or 5 pixels) shows.
        for (int d = 0; d < 4; ++d) {
            EXPECT_TRUE(isBlue(d, 75)) << d;
            EXPECT_TRUE(isBlue(199 - d, 75)) << d;
            EXPECT_TRUE(isBlue(100, d)) << d;
            EXPECT_TRUE(isBlue(100, 149 - d)) << d;
        }
        // Six to nineteen pixels in from each edge the grey must stay untouched.
        for (int d = 6; d < 20; ++d) {
            EXPECT_TRUE(isGrey(d, 75)) << d;
            EXPECT_TRUE(isGrey(199 - d, 75)) << d;
            EXPECT_TRUE(isGrey(100, d)) << d;
            EXPECT_TRUE(isGrey(100, 149 - d)) << d;
        }
        EXPECT_TRUE(isGrey(100, 75));
    }
    CBGR24Data empty;
    // An empty buffer yields no rectangles at all.
    EXPECT_TRUE(empty.MarkDocuments(blue, 0.03f).empty());
}

TEST(BGR24Data, DocumentOnDarkBackgroundIsOutlined) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(30, 30, 30));
    cv::rectangle(frame, cv::Rect(160, 120, 320, 240), cv::Scalar(235, 235, 235), cv::FILLED);
    CBGR24Data buffer;
    ASSERT_TRUE(buffer.Set(640, 480, frame.data));
    const cv::RotatedRect r = buffer.MarkDocument(cv::Scalar(0, 255, 0), 0.03f);
    EXPECT_NEAR(r.center.x, 320, 8);
    EXPECT_NEAR(r.center.y, 240, 8);
    // Less than 60% of the frame's area, so the whole frame was not taken as the document.
    EXPECT_LT(r.size.area(), 640.0 * 480.0 * 0.6);
    cv::Mat marked;
    buffer.ToMat(marked);
    // The outline is drawn only along the edge: the page's centre and the background corner keep
    // their colours.
    EXPECT_EQ(marked.at<cv::Vec3b>(240, 320), cv::Vec3b(235, 235, 235));
    EXPECT_EQ(marked.at<cv::Vec3b>(5, 5), cv::Vec3b(30, 30, 30));  // no whole-frame outline
}
