/*
 * Checks three frame measures on pictures whose answers can be worked out by hand. The first is
 * whether a page covers strictly more than a given share of the frame. The second is whether two
 * frames count as one scene, and the third is the level read from the bright part of a frame.
 * Empty, mismatched or blank inputs are pinned to false or 0.
 */
#include "geometry/FrameMeasures.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "DocumentScene.h"

using namespace imaging;

TEST(FrameMeasures, DocumentPresenceNeedsAStrictlyLargerArea) {
    // The area rule by itself (a detected page never comes out at an exact area).
    struct Case {
        cv::Size2f rect;
        double ratio;
        bool present;
    };
    // Frame area 10000 and ratio 0.04 give a bound of 400: 20 × 20 = 400 fails, 19.9 × 20 = 398
    // fails and 20.1 × 20 = 402 passes. At ratio 0 an empty rect still fails.
    const Case cases[] = {{{20, 20}, 0.04, false},  // exactly 4 % of 100×100
                          {{25, 20}, 0.04, true},   // 5 %
                          {{19.9f, 20}, 0.04, false}, {{20.1f, 20}, 0.04, true},
                          {{0, 0}, 0.0, false},       {{1, 1}, 0.0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(DocumentAreaExceeds(cv::RotatedRect({50, 50}, c.rect, 17), {100, 100}, c.ratio), c.present)
            << c.rect << " " << c.ratio;
    // A zero-sized frame refuses even a 5 × 5 page at ratio 0, where 25 > 0 alone would pass.
    EXPECT_FALSE(DocumentAreaExceeds(cv::RotatedRect({0, 0}, {5, 5}, 0), {0, 0}, 0.0));

    // With detection: a page of about 36 % of the frame.
    const cv::Size frameSize(1000, 750);
    // A 600 × 450 page in a 1000 × 750 frame covers 270000 / 750000 = 0.36, which lies between the
    // ratios 0.30 and 0.45 tried below.
    const cv::Mat frame = scene::Frame(frameSize, {{scene::RenderPage({600, 450}, false, 150, 100, 50),
                                                    scene::TurnedRect({500, 375}, {600, 450}, 9)}});
    EXPECT_TRUE(IsDocumentPresent(frame, 0.04, 8.0, 9, 3));
    EXPECT_TRUE(IsDocumentPresent(frame, 0.30, 8.0, 9, 3));
    EXPECT_FALSE(IsDocumentPresent(frame, 0.45, 8.0, 9, 3));
    EXPECT_FALSE(IsDocumentPresent(cv::Mat(frameSize, CV_8UC3, cv::Scalar::all(90)), 0.04, 8.0, 9, 3));
    EXPECT_FALSE(IsDocumentPresent(cv::Mat(), 0.04, 8.0, 9, 3));
}

TEST(FrameMeasures, SceneChangeBoundaries) {
    struct Case {
        const char* name;
        int changedPixels;  // of 200×100 = 20000; 5 % is 1000
        int delta;          // added to one channel of each changed pixel
        bool unchanged;
    };
    // Both limits are strict. 1000 of 20000 changed pixels is exactly 5 % and still counts as
    // unchanged, while 1001 does not. A channel difference of 50 does not mark a pixel, but 51
    // does.
    const Case cases[] = {
        {"identical", 0, 0, true},
        {"exactly 5 %", 1000, 60, true},
        {"one pixel more", 1001, 60, false},
        {"all pixels by 50", 20000, 50, true},
        {"all pixels by 51", 20000, 51, false},
        {"1001 pixels by 50", 1001, 50, true},
    };
    cv::Mat a(100, 200, CV_8UC3, cv::Scalar(100, 100, 100));
    for (const auto& c : cases) {
        cv::Mat b = a.clone();
        // Pixel i is at row i / 200 and column i % 200, and its channel i % 3 is raised, so the
        // changes fall in all three channels.
        for (int i = 0; i < c.changedPixels; ++i) b.at<cv::Vec3b>(i / 200, i % 200)[i % 3] += uchar(c.delta);
        EXPECT_EQ(IsSceneUnchanged(a, b, 0.05f, 50), c.unchanged) << c.name;
        EXPECT_EQ(IsSceneUnchanged(b, a, 0.05f, 50), c.unchanged) << c.name << " (swapped)";
    }
    // Darker by more than the threshold counts too.
    cv::Mat darker = a.clone();
    darker.setTo(cv::Scalar(100, 100, 40));
    EXPECT_FALSE(IsSceneUnchanged(a, darker, 0.05f, 50));

    cv::Mat grey(100, 200, CV_8UC1, cv::Scalar(100));
    EXPECT_FALSE(IsSceneUnchanged(a, grey, 0.05f, 50));
    EXPECT_FALSE(IsSceneUnchanged(a, cv::Mat(100, 201, CV_8UC3, cv::Scalar::all(100)), 0.05f, 50));
    EXPECT_FALSE(IsSceneUnchanged(a, cv::Mat(101, 200, CV_8UC3, cv::Scalar::all(100)), 0.05f, 50));
    EXPECT_FALSE(IsSceneUnchanged(a, cv::Mat(100, 200, CV_16UC3, cv::Scalar::all(100)), 0.05f, 50));
    EXPECT_FALSE(IsSceneUnchanged(cv::Mat(), cv::Mat(), 0.05f, 50));
    EXPECT_TRUE(IsSceneUnchanged(grey, grey.clone(), 0.05f, 50));
}

TEST(FrameMeasures, BrightLevelIsTheLowerFifthOfTheBrightPixels) {
    // Left half dark (30), right half bright, values 200..249 spread evenly: the fifth lies at 210.
    cv::Mat frame(100, 100, CV_8UC1, cv::Scalar(30));
    for (int y = 0; y < 100; ++y)
        for (int x = 50; x < 100; ++x) frame.at<uchar>(y, x) = uchar(200 + x - 50);
    // Each value 200..249 fills one 100-pixel column. The first fifth of the 5000 bright pixels,
    // 1000 of them, takes the ten columns 200..209, and the level is the next value.
    EXPECT_EQ(MeasureBrightLevel(frame), 210);

    // A colour frame through the shared grey conversion: (255, 0, 0) is grey 76, (0, 0, 255) is 29.
    cv::Mat colour(10, 10, CV_8UC3, cv::Scalar(0, 0, 255));
    colour.colRange(5, 10).setTo(cv::Scalar(255, 0, 0));
    EXPECT_EQ(MeasureBrightLevel(colour), 76);

    EXPECT_EQ(MeasureBrightLevel(cv::Mat(50, 50, CV_8UC3, cv::Scalar::all(0))), 0);
    EXPECT_EQ(MeasureBrightLevel(cv::Mat(50, 50, CV_8UC1, cv::Scalar(0))), 0);
    EXPECT_EQ(MeasureBrightLevel(cv::Mat()), 0);
    const int uniform = MeasureBrightLevel(cv::Mat(50, 50, CV_8UC1, cv::Scalar(180)));
    EXPECT_TRUE(uniform == 0 || uniform == 180) << uniform;
}
