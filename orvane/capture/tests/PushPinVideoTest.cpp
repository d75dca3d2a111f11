// The recording pin: letterboxing with black margins, kept frames when there is no picture, time stamps
// and the trace lines in the debug output (never on the terminal).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <opencv2/imgproc.hpp>

#include "DebugOutputCapture.h"
#include "record/PushPinVideo.h"
#include "RecordTestSupport.h"

using recordtest::FakePreview;

namespace {

// Neither black nor white, so WrongPixels tells picture, margin and leftover white pixels apart.
const cv::Vec3b kColour(10, 200, 30);

// pin is the output frame size, picture is the preview picture size, and covered is where the
// scaled picture must sit in pin coordinates.
struct LetterboxCase {
    const char* name;
    cv::Size pin;
    cv::Size picture;
    cv::Rect covered;  // where the picture must land
};

// Counts pixels that break the rule: picture colour inside covered, black outside.
int WrongPixels(const cv::Mat& frame, const cv::Rect& covered) {
    // Scans every pixel, so zero means the whole frame matches, margins included.
    int wrong = 0;
    for (int y = 0; y < frame.rows; ++y)
        for (int x = 0; x < frame.cols; ++x) {
            const cv::Vec3b want = covered.contains({x, y}) ? kColour : cv::Vec3b(0, 0, 0);
            if (frame.at<cv::Vec3b>(y, x) != want) ++wrong;
        }
    return wrong;
}

// "CPushPinVideo hh:mm:ss-mmm": hours, minutes and seconds padded with spaces, milliseconds with zeros.
bool IsTraceTime(const std::string& line) {
    const std::string prefix = "CPushPinVideo ";
    // 26 is the 14-character prefix plus the 12 characters of hh:mm:ss-mmm.
    if (line.size() < 26 || line.compare(0, prefix.size(), prefix) != 0) return false;
    const char* t = line.c_str() + prefix.size();
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Fields 0, 3 and 6 are two characters each, and the first may be a space.
    for (int field : {0, 3, 6})
        if (!(t[field] == ' ' || digit(t[field])) || !digit(t[field + 1])) return false;
    return t[2] == ':' && t[5] == ':' && t[8] == '-' && digit(t[9]) && digit(t[10]) && digit(t[11]);
}

}  // namespace

TEST(PushPinVideo, LetterboxesWithBlackMarginsOverAnyEarlierFrame) {
    // Expected rectangles follow from scaling to fit and centring with the offset rounded down:
    // 640×480 at 0.75 is 480×360, offset (640-480)/2 = 80; the 1×1000 picture in 6×4 keeps one
    // column at (6-1)/2 = 2.
    const LetterboxCase cases[] = {
        {"4:3 into 640x360: 80-pixel bars left and right", {640, 360}, {640, 480}, {80, 0, 480, 360}},
        {"wide picture: bars top and bottom", {640, 360}, {1280, 360}, {0, 90, 640, 180}},
        {"same aspect: full frame", {640, 360}, {320, 180}, {0, 0, 640, 360}},
        {"odd frame, square picture", {641, 361}, {100, 100}, {140, 0, 361, 361}},
        {"very flat picture keeps one row", {4, 4}, {1000, 1}, {0, 1, 4, 1}},
        {"very tall picture keeps one column", {6, 4}, {1, 1000}, {2, 0, 1, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePreview preview(cv::Mat(c.picture, CV_8UC3, cv::Scalar(kColour[0], kColour[1], kColour[2])));
        // Arguments are frame rate, width and height.
        CPushPinVideo pin(10, c.pin.width, c.pin.height);
        pin.SetPreview(&preview);
        RecordSample sample;
        // A white frame from before: margins must be painted, not left over.
        sample.image = cv::Mat(c.pin, CV_8UC3, cv::Scalar::all(255));
        ASSERT_EQ(pin.FillBuffer(&sample), S_OK);
        ASSERT_EQ(sample.image.size(), c.pin);
        EXPECT_EQ(WrongPixels(sample.image, c.covered), 0);
    }
}

TEST(PushPinVideo, ConvertsGreyAndBgraPictures) {
    // Grey 77 must become (77,77,77), and BGRA must keep only the first three channels.
    const cv::Mat grey(48, 64, CV_8UC1, cv::Scalar(77));
    const cv::Mat bgra(48, 64, CV_8UC4, cv::Scalar(1, 2, 3, 0));
    const cv::Vec3b expected[] = {{77, 77, 77}, {1, 2, 3}};
    const cv::Mat pictures[] = {grey, bgra};
    for (int i = 0; i < 2; ++i) {
        FakePreview preview(pictures[i]);
        CPushPinVideo pin(10, 64, 48);
        pin.SetPreview(&preview);
        RecordSample sample;
        pin.FillBuffer(&sample);
        EXPECT_EQ(sample.image.at<cv::Vec3b>(24, 32), expected[i]) << i;
    }
}

TEST(PushPinVideo, WithoutAPictureTheFrameKeepsWhatItHeld) {
    FakePreview preview(cv::Mat(30, 40, CV_8UC3, cv::Scalar(9, 9, 9)));
    CPushPinVideo pin(10, 40, 30);
    RecordSample sample;

    // No preview yet: a black first frame.
    pin.FillBuffer(&sample);
    // No pixel may be non-zero.
    EXPECT_EQ(cv::countNonZero(sample.image.reshape(1)), 0);

    pin.SetPreview(&preview);
    pin.FillBuffer(&sample);
    EXPECT_EQ(sample.image.at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));

    // The preview has nothing (recording flag off) or an unusable picture: the last frame stays.
    for (const cv::Mat& nothing : {cv::Mat(), cv::Mat(30, 40, CV_16UC3, cv::Scalar::all(1000))}) {
        preview.SetPicture(nothing);
        pin.FillBuffer(&sample);
        EXPECT_EQ(sample.image.at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));
    }
    // A repeated frame does not ask the preview; a cleared preview is never asked again.
    const int calls = preview.calls;
    // false marks a repeated frame, which is answered from the frame already held.
    pin.FillBuffer(&sample, false);
    pin.SetPreview(nullptr);
    pin.FillBuffer(&sample);
    EXPECT_EQ(preview.calls, calls);
    EXPECT_EQ(sample.image.at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));
    // Six FillBuffer calls were made, and each advances the frame number, including the repeated
    // frame and those without a new picture.
    EXPECT_EQ(pin.FrameNumber(), 6);
    // A null sample is refused with E_POINTER.
    EXPECT_EQ(pin.FillBuffer(nullptr), E_POINTER);
}

TEST(PushPinVideo, StampsFramesAndTracesThemInTheDebugOutput) {
    struct {
        int fps;
        int64_t duration;
    } const rates[] = {{10, 1000000}, {3, 3333333}, {25, 400000}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.fps);
        CPushPinVideo pin(r.fps, 8, 8);
        EXPECT_EQ(pin.FrameDuration(), r.duration);
        RecordSample sample;
        int64_t starts[3], stops[3];
        testsupport::DebugOutputCapture debug;
        testing::internal::CaptureStdout();
        for (int n = 0; n < 3; ++n) {
            // Only the first call is a new frame, yet stamps advance on every call.
            pin.FillBuffer(&sample, n == 0);
            starts[n] = sample.start;
            stops[n] = sample.stop;
        }
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        const std::string out = debug.Text();
        for (int n = 0; n < 3; ++n) {
            // Stamps are contiguous: frame n runs from n durations to n + 1 durations.
            EXPECT_EQ(starts[n], n * r.duration);
            EXPECT_EQ(stops[n], (n + 1) * r.duration);
        }
        std::istringstream lines(out);
        std::string line;
        int n = 0;
        for (; std::getline(lines, line); ++n) {
            EXPECT_TRUE(IsTraceTime(line)) << line;
            // std::min keeps substr valid on short lines, so a short line fails the comparison
            // instead of throwing.
            EXPECT_EQ(line.substr(std::min<size_t>(line.size(), 26)),
                      "      rtStart = " + std::to_string(n * r.duration) +
                          " rtStop = " + std::to_string((n + 1) * r.duration));
        }
        // Exactly one trace line per frame.
        EXPECT_EQ(n, 3);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), '\n');
    }
}

// Without a debug folder a recording prints nothing at all.
TEST(PushPinVideo, PrintsNothingWithoutADebugFolder) {
    const char* set = std::getenv("ORVANE_DEBUG_DIR");
    // Keeps the old value so it can be restored after the test.
    const std::string old = set ? set : "";
    ::unsetenv("ORVANE_DEBUG_DIR");
    CPushPinVideo pin(10, 8, 8);
    RecordSample sample;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int n = 0; n < 5; ++n) pin.FillBuffer(&sample);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Frames are still counted when nothing is printed.
    EXPECT_EQ(pin.FrameNumber(), 5);
    if (set) ::setenv("ORVANE_DEBUG_DIR", old.c_str(), 1);
}
