/*
 * Checks the shared imaging helpers against hand-worked values and OpenCV. ToGrey must weigh the
 * stored first channel as red, return empty for an empty input, and hand a one-channel image back
 * sharing its data. CountLevels must match a per-pixel count of levels, and OtsuThreshold on those
 * counts must equal the threshold cv::threshold picks with THRESH_OTSU.
 */
#include "ImagingCommon.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cstdint>
#include <vector>

TEST(ImagingCommon, GreyWeighsTheStoredFirstChannelAsRed) {
    cv::Mat px(1, 3, CV_8UC3);
    px.at<cv::Vec3b>(0, 0) = {255, 0, 0};  // stored first channel only
    px.at<cv::Vec3b>(0, 1) = {0, 0, 255};  // stored third channel only
    px.at<cv::Vec3b>(0, 2) = {0, 255, 0};
    // Rounding is to nearest: 0.587 × 255 = 149.7 gives 150, not 149.
    cv::Mat g = imaging::ToGrey(px);
    ASSERT_EQ(g.type(), CV_8UC1);
    EXPECT_EQ(g.at<uchar>(0, 0), 76);   // 0.299 * 255
    EXPECT_EQ(g.at<uchar>(0, 1), 29);   // 0.114 * 255
    EXPECT_EQ(g.at<uchar>(0, 2), 150);  // 0.587 * 255
    EXPECT_TRUE(imaging::ToGrey(cv::Mat()).empty());
    cv::Mat grey1(2, 2, CV_8UC1, cv::Scalar(7));
    // Same data pointer: a one-channel image is returned without a copy.
    EXPECT_EQ(imaging::ToGrey(grey1).data, grey1.data);
}

TEST(ImagingCommon, OtsuThresholdOfCountedLevelsIsOpenCvsThreshold) {
    // A fixed seed makes every image, and so every expected threshold, the same on each run.
    cv::RNG rng(256);
    std::vector<cv::Mat> images;
    cv::Mat uniform(120, 171, CV_8UC1);
    rng.fill(uniform, cv::RNG::UNIFORM, 0, 256);
    images.push_back(uniform);
    cv::Mat twoPeaks(200, 90, CV_8UC1);  // paper and ink with noise
    rng.fill(twoPeaks, cv::RNG::NORMAL, 200, 12);
    rng.fill(twoPeaks.rowRange(0, 60), cv::RNG::NORMAL, 40, 25);
    images.push_back(twoPeaks);
    cv::Mat range(64, 66, CV_8UC1);  // a local range: mostly flat, a few edges
    rng.fill(range, cv::RNG::UNIFORM, 0, 4);
    range(cv::Rect(10, 10, 20, 3)).setTo(90);
    images.push_back(range);
    images.push_back(cv::Mat(30, 30, CV_8UC1, cv::Scalar(77)));  // one level only
    cv::Mat two(30, 30, CV_8UC1, cv::Scalar(0));
    two.colRange(0, 7).setTo(255);
    images.push_back(two);
    // Rows of 101 pixels inside 171-byte rows, so the view's data is not continuous and must be
    // counted row by row.
    images.push_back(uniform(cv::Rect(3, 5, 101, 77)));  // a view
    for (size_t n = 0; n < images.size(); ++n) {
        std::array<uint64_t, 256> levels{};
        imaging::CountLevels(images[n], &levels);
        std::array<uint64_t, 256> expectedLevels{};
        for (int y = 0; y < images[n].rows; ++y)
            for (int x = 0; x < images[n].cols; ++x) ++expectedLevels[images[n].at<uchar>(y, x)];
        EXPECT_EQ(levels, expectedLevels) << "image " << n;
        cv::Mat unused;
        // With THRESH_OTSU, cv::threshold returns the threshold it chose; the thresholded image is
        // not needed.
        const double expected = cv::threshold(images[n], unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        EXPECT_EQ(imaging::OtsuThreshold(levels), expected) << "image " << n;
    }
    // All-zero counts, as from an empty image, must give 0.
    EXPECT_EQ(imaging::OtsuThreshold({}), 0);
}
