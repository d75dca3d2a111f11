/*
 * Checks imaging::MedianFilter pixel for pixel against cv::medianBlur, where a NORM_INF of 0 means
 * no pixel differs. It covers sizes down to 1×1 and strips thinner than the window, 1, 3 and 4
 * channels, and odd apertures from 3 to 31. It then covers flat pages with marks and a view into a
 * larger image. Finally, an empty image, an even or 1 aperture, and float data must each give an
 * empty result.
 */
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ImagingCommon.h"

TEST(MedianFilter, EqualsTheSinglePassFilter) {
    cv::RNG rng(17);
    for (cv::Size size :
         {cv::Size(832, 624), cv::Size(300, 129), cv::Size(5, 200), cv::Size(40, 3), cv::Size(1, 1)}) {
        for (int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
            cv::Mat src(size, type);
            // Every channel gets values spread over 0 to 255.
            rng.fill(src, cv::RNG::UNIFORM, 0, 256);
            for (int k : {3, 5, 7, 9, 11, 15, 21, 31}) {
                cv::Mat expected;
                cv::medianBlur(src, expected, k);
                const cv::Mat got = imaging::MedianFilter(src, k);
                ASSERT_EQ(got.size(), expected.size());
                EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0) << size << " k " << k;
            }
        }
    }
    // Flat paper with a few marks: one level fills whole windows, and the median sits at a bin's edge.
    for (int type : {CV_8UC1, CV_8UC3}) {
        cv::Mat page(90, 130, type, cv::Scalar::all(240));
        cv::rectangle(page, cv::Rect(20, 30, 50, 7), cv::Scalar::all(15), cv::FILLED);
        cv::rectangle(page, cv::Rect(60, 10, 9, 60), cv::Scalar::all(16), cv::FILLED);
        // A 255 band along the bottom edge puts the top level where windows run past the image.
        cv::rectangle(page, cv::Rect(0, 80, 130, 10), cv::Scalar::all(255), cv::FILLED);
        for (int k : {7, 9, 15}) {
            cv::Mat expected;
            cv::medianBlur(page, expected, k);
            EXPECT_EQ(cv::norm(imaging::MedianFilter(page, k), expected, cv::NORM_INF), 0) << "k " << k;
        }
    }
    // A view into a larger image is filtered as an image of its own.
    cv::Mat big(100, 100, CV_8UC1);
    rng.fill(big, cv::RNG::UNIFORM, 0, 256);
    const cv::Mat view = big(cv::Rect(10, 10, 50, 70));
    cv::Mat expected;
    cv::medianBlur(view, expected, 9);
    EXPECT_EQ(cv::norm(imaging::MedianFilter(view, 9), expected, cv::NORM_INF), 0);

    EXPECT_TRUE(imaging::MedianFilter(cv::Mat(), 9).empty());
    // 8 is even and 1 leaves no neighbourhood, so both are refused.
    EXPECT_TRUE(imaging::MedianFilter(big, 8).empty());
    EXPECT_TRUE(imaging::MedianFilter(big, 1).empty());
    // Only 8-bit images are filtered; float data is refused even with a valid aperture.
    EXPECT_TRUE(imaging::MedianFilter(cv::Mat(20, 20, CV_32FC1, cv::Scalar(1)), 9).empty());
}
