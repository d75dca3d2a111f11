#include "ImagingCommon.h"

#include <gtest/gtest.h>

TEST(ImagingCommon, GreyWeighsTheStoredFirstChannelAsRed) {
    cv::Mat px(1, 3, CV_8UC3);
    px.at<cv::Vec3b>(0, 0) = {255, 0, 0};  // stored first channel only
    px.at<cv::Vec3b>(0, 1) = {0, 0, 255};  // stored third channel only
    px.at<cv::Vec3b>(0, 2) = {0, 255, 0};
    cv::Mat g = imaging::ToGrey(px);
    ASSERT_EQ(g.type(), CV_8UC1);
    EXPECT_EQ(g.at<uchar>(0, 0), 76);   // 0.299 * 255
    EXPECT_EQ(g.at<uchar>(0, 1), 29);   // 0.114 * 255
    EXPECT_EQ(g.at<uchar>(0, 2), 150);  // 0.587 * 255
    EXPECT_TRUE(imaging::ToGrey(cv::Mat()).empty());
    cv::Mat grey1(2, 2, CV_8UC1, cv::Scalar(7));
    EXPECT_EQ(imaging::ToGrey(grey1).data, grey1.data);
}
