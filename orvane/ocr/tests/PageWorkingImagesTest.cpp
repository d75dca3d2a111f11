// The page recogniser's frame-sized working images: its own Gaussian adaptive threshold gives OpenCV's
// pixel for pixel, and a recogniser reading another page of a camera frame's size reuses the memory of
// the last one instead of having fresh memory faulted in (without any setting of the C library's heap).
#include <sys/prctl.h>
#include <sys/resource.h>

#include <random>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "TestWait.h"
#include "page/AdaptiveThreshold.h"
#include "page/CDocOCR.h"

using namespace ocr;

namespace {

// Reads every glyph as "AB" at a small distance: the page's layout is what is measured here.
class StubClassifier : public COCRInterface {
public:
    bool Load(const char*) override { return true; }
    void Release() override {}
    bool Recognize(const unsigned char*, int, int, char* labels, int count, double* distances) override {
        labels[0] = 'A';
        labels[1] = 'B';
        labels[2 * count] = '\0';
        for (int i = 0; i < count; ++i) distances[i] = 0.1;
        return true;
    }
};

// A camera frame (2592 x 1944, colour) of a page lying slightly askew: lines of glyph-sized blots under
// uneven light, with a ruled table, so that every step of the layout runs (the turn upright included).
cv::Mat CameraFrame() {
    cv::Mat page(1944, 2592, CV_8UC1, cv::Scalar(225));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> gap(0, 3);
    for (int line = 0; line < 24; ++line) {
        const int y = 150 + 60 * line;
        for (int x = 200; x < 2300; x += 40)
            if (gap(rng)) cv::rectangle(page, cv::Rect(x, y, 28, 30), cv::Scalar(40), 3);
    }
    for (int r = 0; r <= 4; ++r)
        cv::line(page, {200, 1640 + 50 * r}, {2300, 1640 + 50 * r}, cv::Scalar(30), 2);
    for (int c = 0; c <= 6; ++c)
        cv::line(page, {200 + 350 * c, 1640}, {200 + 350 * c, 1840}, cv::Scalar(30), 2);
    cv::Mat turned, colour;
    cv::warpAffine(page, turned, cv::getRotationMatrix2D({1296, 972}, 1.5, 1.0), page.size(),
                   cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    for (int y = 0; y < turned.rows; ++y)
        turned.row(y) -= cv::Scalar(y / 60);  // the light falls off towards the bottom
    cv::cvtColor(turned, colour, cv::COLOR_GRAY2BGR);
    return colour;
}

long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

}  // namespace

TEST(PageWorkingImages, TheAdaptiveThresholdIsOpenCVsPixelForPixel) {
    cv::Mat page(701, 977, CV_8UC1);
    cv::RNG rng(3);
    rng.fill(page, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(page, page, cv::Size(0, 0), 4);  // strokes and paper rather than noise
    cv::Mat smeared;
    cv::resize(page, smeared, page.size(), 0, 0, cv::INTER_NEAREST);
    const cv::Mat inside = page(cv::Rect(13, 9, 600, 500));  // not continuous
    struct Case {
        cv::Mat grey;
        int type, block;
        double offset;
    } cases[] = {{page, cv::THRESH_BINARY_INV, 51, 25}, {page, cv::THRESH_BINARY, 11, 25},
                 {page, cv::THRESH_BINARY, 11, 2.5},    {page, cv::THRESH_BINARY_INV, 51, 2.5},
                 {page, cv::THRESH_BINARY, 3, -4.5},    {inside, cv::THRESH_BINARY_INV, 51, 0},
                 {inside, cv::THRESH_BINARY, 31, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.type << " " << c.block << " " << c.offset << " " << c.grey.size());
        cv::Mat expected, ours;
        cv::adaptiveThreshold(c.grey, expected, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, c.type, c.block,
                              c.offset);
        GaussianAdaptiveThreshold(c.grey, &ours, c.type, c.block, c.offset);
        ASSERT_EQ(ours.size(), expected.size());
        EXPECT_EQ(cv::countNonZero(ours != expected), 0);
    }
}

TEST(PageWorkingImages, AnotherFrameReadByTheSameRecogniserIsNotFaultedInAgain) {
    if (testsupport::kSanitizerTree) GTEST_SKIP() << "the sanitizers bring their own allocator";
    // Counted in pages of 4 KB: transparent huge pages would fault 2 MB at a time.
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    const cv::Mat frame = CameraFrame();
    auto* engine = new COCREngine;
    engine->Adopt(new StubClassifier);
    CDocOCR ocr;
    ocr.Adopt(engine);
    std::string text;
    long before = MinorFaults();
    ASSERT_TRUE(ocr.Recognize(frame, &text, nullptr, false));
    const long first = MinorFaults() - before;
    before = MinorFaults();
    ASSERT_TRUE(ocr.Recognize(frame, &text, nullptr, false));
    const long again = MinorFaults() - before;
    prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    // The first frame's working images (the grey page, the page as floats, the component labels, the stroke
    // layers, the table rules, each of the first and of the upright page) are new memory: many times the
    // 1,230 pages of the grey frame. The second frame reuses them; what OpenCV allocates inside its own
    // functions (the component tables, the contour finder's bordered copy) stays the C library's.
    const long greyPages = 2592L * 1944 / 4096;
    EXPECT_GT(first, 8 * greyPages);
    EXPECT_LT(again, first / 4) << "the first frame took " << first << ", the second " << again;
}
