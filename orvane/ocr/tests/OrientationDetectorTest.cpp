/*
 * Checks COrientationDetector, which picks a page's quarter turn from recognition distances of
 * glyph-sized boxes. A ScriptedClassifier stands in for the recogniser. It finds the turn of each
 * glyph it is shown from the corner holding the white notch, and answers with the distance
 * scripted for that turn. This lets the tests fix the distances and count how many glyphs were
 * tried. Further tests cover which boxes qualify, the ignored left margin, the rotation helpers
 * and a page rendered from a real template.
 */
#include <array>
#include "TextCodec.h"
#include <map>
#include <memory>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "page/COrientationDetector.h"
#include "DebugOutputCapture.h"
#include "OcrTestSupport.h"
#include "RenderedTemplates.h"

using namespace ocr;
using namespace ocrtest;

namespace {

// Answers by the corner that holds the paper notch of the glyph it is shown: top-left means the glyph
// is seen as drawn (turn 0), bottom-left after a counter-clockwise turn (90), bottom-right after a half
// turn (180), top-right after a clockwise turn (270). The distances are scripted per glyph size; a
// negative distance fails the recognition.
class ScriptedClassifier : public COCRInterface {
public:
    // Keyed by a glyph's longer side; the four distances are indexed by turn 0 to 3, in the order
    // of the class comment.
    std::map<int, std::array<double, 4>> script;
    int calls = 0;

    bool Load(const char*) override { return true; }
    void Release() override {}
    bool Recognize(const unsigned char* image, int width, int height, char* labels, int count,
                   double* distances) override {
        ++calls;
        const cv::Mat g(height, width, CV_8U, const_cast<unsigned char*>(image));
        int turn = -1;
        // Later checks overwrite earlier ones, so if several corners are paper, the last of these
        // four wins.
        if (g.at<uint8_t>(0, 0) == 0) turn = 0;
        if (g.at<uint8_t>(height - 1, 0) == 0) turn = 1;
        if (g.at<uint8_t>(height - 1, width - 1) == 0) turn = 2;
        if (g.at<uint8_t>(0, width - 1) == 0) turn = 3;
        auto it = script.find(std::max(width, height));
        if (turn < 0 || it == script.end() || it->second[turn] < 0) return false;
        labels[0] = 'a';
        labels[1] = 'b';
        labels[2] = '\0';
        // Also terminates at 2 * count, past the count two-byte labels the caller asked for.
        labels[2 * count] = '\0';
        distances[0] = it->second[turn];
        return true;
    }
};

// A white frame with black boxes of the given sizes, each with a paper notch in its top-left corner.
cv::Mat BoxFrame(const std::vector<cv::Size>& boxes, int width = 400, int height = 200) {
    // Boxes run left to right from column 40 with 20-pixel gaps, tops on row 60. The 4 x 4 notch
    // is set back to paper after the box is filled.
    cv::Mat frame(height, width, CV_8U, cv::Scalar(255));
    int x = 40;
    for (const cv::Size& s : boxes) {
        const cv::Rect r(x, 60, s.width, s.height);
        frame(r).setTo(0);
        frame(cv::Rect(r.x, r.y, 4, 4)).setTo(255);
        x += s.width + 20;
    }
    return frame;
}

struct Detection {
    bool ok;
    int angle;
    int calls;
};

// The classifier belongs to the engine, which the detector adopts. Its call count is read while
// the detector is still alive. Each examined box costs four calls, one per turn.
Detection DetectScripted(const std::map<int, std::array<double, 4>>& script, const cv::Mat& frame) {
    auto* classifier = new ScriptedClassifier;
    classifier->script = script;
    auto* engine = new COCREngine;
    engine->Adopt(classifier);
    COrientationDetector detector;
    detector.Adopt(engine);
    int angle = -1;
    const bool ok = detector.Detect(frame, &angle, true);
    return {ok, angle, classifier->calls};
}

}  // namespace

TEST(OrientationDetector, DistanceRulesWithAScriptedEngine) {
    const struct {
        const char* name;
        std::array<double, 4> d;
        int boxes;
        bool ok;
        int angle;
        int calls;
    } cases[] = {
        {"clear best upright decides at once", {0.1, 0.5, 0.6, 0.7}, 3, true, 0, 4},
        {"clear best clockwise", {0.7, 0.6, 0.5, 0.1}, 1, true, 270, 4},
        {"clear best counter-clockwise", {0.6, 0.15, 0.5, 0.5}, 1, true, 90, 4},
        {"ambiguous: skipped", {0.3, 0.31, 0.9, 0.9}, 1, false, 0, 4},
        {"equal values are not greater than w", {0.3, 0.3, 0.9, 0.9}, 1, true, 0, 4},
        {"too poor: skipped", {0.33, 0.9, 0.9, 0.9}, 1, false, 0, 4},
        {"summed over five boxes, the sixth not looked at", {0.25, 0.35, 0.5, 0.5}, 6, true, 0, 20},
        {"summed, half turn", {0.5, 0.5, 0.25, 0.35}, 2, true, 180, 8},
        {"nothing recognised", {-1, -1, -1, -1}, 2, false, 0, 8},
        {"w under 0.2 but w / v not under 0.4: summed", {0.19, 0.4, 0.9, 0.9}, 1, true, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes 30 x 30, matching the script key 30 below. Six boxes take up to column 340 of the
        // 700.
        const cv::Mat frame = BoxFrame(std::vector<cv::Size>(c.boxes, cv::Size(30, 30)), 700, 200);
        const Detection d = DetectScripted({{30, c.d}}, frame);
        EXPECT_EQ(d.ok, c.ok);
        EXPECT_EQ(d.angle, c.angle);
        EXPECT_EQ(d.calls, c.calls);
    }
}

TEST(OrientationDetector, BoxSizesAndTheIgnoredMargin) {
    const std::array<double, 4> clear = {0.1, 0.5, 0.6, 0.7};
    const struct {
        const char* name;
        cv::Size box;
        int calls;
    } sizes[] = {
        {"22 x 22 (area 484) is examined", {22, 22}, 4},
        {"21 x 23 (area 483) is not", {21, 23}, 0},
        {"25 x 30: sides within 0.85", {26, 30}, 4},
        {"25 x 30: sides beyond 0.85", {25, 30}, 0},
    };
    for (const auto& s : sizes) {
        const Detection d = DetectScripted({{std::max(s.box.width, s.box.height), clear}}, BoxFrame({s.box}));
        EXPECT_EQ(d.calls, s.calls) << s.name;
    }
    // A frame of 60 x 60 or smaller is examined whole; above that the left 30 columns are dropped.
    cv::Mat small(60, 60, CV_8U, cv::Scalar(255));
    small(cv::Rect(2, 2, 24, 24)).setTo(0);
    small(cv::Rect(2, 2, 4, 4)).setTo(255);
    EXPECT_EQ(DetectScripted({{24, clear}}, small).calls, 4);
    cv::Mat wider(60, 61, CV_8U, cv::Scalar(255));
    small.copyTo(wider(cv::Rect(0, 0, 60, 60)));
    // The one box lies in columns 2 to 25, all inside the dropped 30, so nothing is tried.
    EXPECT_EQ(DetectScripted({{24, clear}}, wider).calls, 0);
    // Without an engine, or without a frame: no decision.
    COrientationDetector detector;
    int angle = 7;
    EXPECT_FALSE(detector.Detect(small, &angle));
    // Without an engine the angle is still written, as 0; it started at 7 to show this.
    EXPECT_EQ(angle, 0);
    EXPECT_FALSE(DetectScripted({{24, clear}}, cv::Mat()).ok);
}

TEST(OrientationDetector, QuarterTurns) {
    cv::Mat g(2, 3, CV_8U);
    for (int i = 0; i < 6; ++i) g.data[i] = static_cast<uint8_t>(i);  // 0 1 2 / 3 4 5
    EXPECT_EQ(
        cv::countNonZero(RotateImageCounterClockwise(g) != (cv::Mat_<uint8_t>(3, 2) << 2, 5, 1, 4, 0, 3)), 0);
    EXPECT_EQ(cv::countNonZero(RotateImageClockwise(g) != (cv::Mat_<uint8_t>(3, 2) << 3, 0, 4, 1, 5, 2)), 0);
    EXPECT_EQ(cv::countNonZero(RotateImage180(g) != (cv::Mat_<uint8_t>(2, 3) << 5, 4, 3, 2, 1, 0)), 0);
    // An empty image gives an empty result.
    EXPECT_TRUE(RotateImageClockwise(cv::Mat()).empty());
}

TEST(OrientationDetector, RenderedPageInEachQuarterTurn) {
    // Glyphs enclosed by a frame are one ink component each, and none looks alike under a quarter turn.
    const char chars[] = "国图团因园困围固圆";
    TempFolder tmp;
    GlyphRenderer renderer(UmingFontPath(), 48);
    ASSERT_TRUE(renderer.Ok());
    ASSERT_TRUE(BuildRenderedTemplate(tmp.File("o.tpl"), renderer, chars, GlyphRoad::Detector));
    COrientationDetector detector;
    ASSERT_TRUE(detector.Initialize(tmp.File("o.tpl").c_str()));
    const cv::Mat page = renderer.Page(
        {platform::Utf8ToUtf32("国图团因园"), platform::Utf8ToUtf32("困围固圆")}, 500, 260, 60, 60, 90, 10);
    const struct {
        int rotate;  // cv::rotate code, -1 for none
        int angle;
    } turns[] = {
        {-1, 0}, {cv::ROTATE_90_CLOCKWISE, 90}, {cv::ROTATE_180, 180}, {cv::ROTATE_90_COUNTERCLOCKWISE, 270}};
    for (auto t : turns) {
        cv::Mat frame;
        if (t.rotate >= 0)
            cv::rotate(page, frame, t.rotate);
        else
            frame = page.clone();
        cv::Mat colour;
        // Fed as three-channel BGR, so Detect must take colour frames as well.
        cv::cvtColor(frame, colour, cv::COLOR_GRAY2BGR);
        int angle = -1;
        ASSERT_TRUE(detector.Detect(colour, &angle)) << t.angle;
        EXPECT_EQ(angle, t.angle);
    }
    int angle = -1;
    // A blank white page gives no decision.
    EXPECT_FALSE(detector.Detect(cv::Mat(300, 300, CV_8UC3, cv::Scalar(255, 255, 255)), &angle));
    {
        // the terminal stays quiet: the text goes to the debug output
        const testsupport::DebugOutputCapture debug;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(detector.Initialize(tmp.File("missing.tpl").c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(debug.Text(), "[CDocOCR::Initialize] 初始化字符模板失败\n");
    }
    // After the failed Initialize, Detect fails even on the page it read before.
    EXPECT_FALSE(detector.Detect(page, &angle));
}
