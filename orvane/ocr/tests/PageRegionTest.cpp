#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "page/PageRegion.h"

using ocr::PageRegion;

namespace {

// A frame of the given background with a region of paper (grey 235) 300 x 200 at (150, 100) carrying a
// few dark lines, and the region found around it (its edges a few pixels inside the paper's).
cv::Mat Frame(int background, int regionShade = 235) {
    cv::Mat f(480, 640, CV_8UC3, cv::Scalar::all(background));
    f(cv::Rect(150, 100, 300, 200)).setTo(cv::Scalar::all(regionShade));
    for (int y = 130; y < 280; y += 30) f(cv::Rect(180, y, 240, 10)).setTo(cv::Scalar::all(30));
    return f;
}

const cv::RotatedRect kFound(cv::Point2f(300, 200), cv::Size2f(294, 194), 0);

}  // namespace

TEST(PageRegion, ThePageFoundOnADeskHoldsItsTextAPanelOnAPageDoesNot) {
    const struct {
        const char* name;
        cv::Mat frame;
        cv::RotatedRect found;
        bool page;
    } cases[] = {
        {"a page on a dark desk", Frame(50), kFound, true},
        {"a page turned a little on a desk", Frame(50), cv::RotatedRect({300, 200}, {290, 190}, 2), true},
        {"a shaded panel on a page: paper all round", Frame(235, 160), kFound, false},
        {"a ruled box on a page: the same paper inside and out", Frame(235), kFound, false},
        {"a page running out of the frame on three sides: the fourth decides", Frame(50),
         cv::RotatedRect({300, 150}, {660, 294}, 0), true},
        {"an empty region", Frame(50), cv::RotatedRect({300, 200}, {0, 0}, 0), false},
    };
    for (const auto& c : cases) EXPECT_EQ(PageRegion::IsPage(c.frame, c.found), c.page) << c.name;
    // Only the paper beyond one side tells: a page on the desk whose right side lies on a sheet.
    cv::Mat sheet = Frame(50);
    sheet(cv::Rect(450, 0, 190, 480)).setTo(cv::Scalar::all(235));
    EXPECT_FALSE(PageRegion::IsPage(sheet, kFound));
    EXPECT_FALSE(PageRegion::IsPage(cv::Mat(), kFound));
}
