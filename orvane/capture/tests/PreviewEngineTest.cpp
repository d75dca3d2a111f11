// The threaded preview engine without a window: decoding of the three raw formats, the process pass
// (margins, rotation), the protocol state with a recording fake canvas, the pieces of a capture, and a
// producer with two grabbing threads (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "preview/PreviewEngine.h"
#include "preview/PreviewState.h"
#include "preview/ShowVideoImpl.h"
#include "preview/ShowVideoThread.h"
#include "TestWait.h"

namespace {

// A canvas that records what the state asks of it.
class FakeCanvas : public IPreviewCanvas {
public:
    // Shared with the test, which reads the recorded call names to check the order in which the
    // state drives the canvas.
    std::vector<std::string>* log;
    explicit FakeCanvas(std::vector<std::string>* calls) : log(calls) {}
    bool hasCrop = false;
    PreviewRect crop;
    bool hasSub = false;
    PreviewRect sub;
    int subFrames = 0;
    // When true, RenderObjects stamps (1, 2, 3) into the top-left pixel; the stress test turns it
    // off because its check reads that pixel as the frame's value.
    bool mark = true;

    void SetImage(const cv::Mat&) override { log->push_back("image"); }
    void ZoomIn() override { log->push_back("in"); }
    void ZoomOut() override { log->push_back("out"); }
    void FitView() override { log->push_back("fit"); }
    void RotateViewClockwise() override { log->push_back("cw"); }
    void RotateViewCounterClockwise() override { log->push_back("ccw"); }
    void RotateViewHalf() override { log->push_back("half"); }
    void NewCropBox() override {
        hasCrop = false;
        log->push_back("newcrop");
    }
    void SetCropBox(const CropBoxArgs& b) override {
        hasCrop = true;
        crop = PreviewRect{b.left, b.top, b.right, b.bottom};
    }
    void DeleteCropBox() override {
        hasCrop = false;
        log->push_back("delcrop");
    }
    // Like the real canvas protocol, the rectangle is written only when a box exists and the
    // return value says whether it was.
    bool GetCropBoxRect(PreviewRect* r) const override {
        if (hasCrop) *r = crop;
        return hasCrop;
    }
    void ShowSubImageBox(const PreviewRect& r) override {
        hasSub = true;
        sub = r;
    }
    void DeleteSubImageBox() override { hasSub = false; }
    bool GetSubImageRect(PreviewRect* r) const override {
        if (hasSub) *r = sub;
        return hasSub;
    }
    bool HasSubImageBox() const override { return hasSub; }
    void SetSubImage(const unsigned char*, int, int) override { ++subFrames; }
    void SetSubImageSkew(bool, double) override {}
    void SetWaterMark(const WaterMarkParam&) override {}
    void DeleteWaterMark() override {}
    bool GetWaterMark(WaterMarkParam*) const override { return false; }
    bool SetOverlayImage(const cv::Mat&, int) override { return true; }
    void SetFocusOnClick(bool on) override { log->push_back(on ? "focus1" : "focus0"); }
    // Returns 1 for an empty picture, 0 otherwise; tests compare captured pieces against a copy
    // carrying the stamp to prove objects were drawn in.
    int RenderObjects(int, cv::Mat& picture) override {
        if (picture.empty()) return 1;
        if (!mark) return 0;
        // Marks the top-left pixel so the tests see that the objects were drawn in.
        picture.at<cv::Vec3b>(0, 0) = cv::Vec3b(1, 2, 3);
        return 0;
    }
};

// A smooth colour picture, so that JPEG and 4:2:2 chroma lose little.
cv::Mat Picture(int w, int h) {
    // Channels ramp with x, y and x + y, so neighbouring pixels differ little and lossy formats
    // stay within the tolerances used below.
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>(40 + 150 * x / w), static_cast<uchar>(60 + 120 * y / h),
                          static_cast<uchar>(200 - 100 * (x + y) / (w + h)));
    return m;
}

// Packs each pixel pair as Y0 U Y1 V, averaging the pair's chroma; OpenCV's YCrCb order puts Cr at
// index 1 and Cb at index 2, hence the swapped indices. The width must be even.
std::vector<unsigned char> ToYuy2(const cv::Mat& bgr) {
    cv::Mat yuv;
    cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YCrCb);
    std::vector<unsigned char> out;
    for (int y = 0; y < yuv.rows; ++y)
        for (int x = 0; x < yuv.cols; x += 2) {
            const cv::Vec3b a = yuv.at<cv::Vec3b>(y, x), b = yuv.at<cv::Vec3b>(y, x + 1);
            out.push_back(a[0]);
            out.push_back(static_cast<unsigned char>((a[2] + b[2]) / 2));  // U (Cb)
            out.push_back(b[0]);
            out.push_back(static_cast<unsigned char>((a[1] + b[1]) / 2));  // V (Cr)
        }
    return out;
}

std::vector<unsigned char> ToMjpg(const cv::Mat& bgr) {
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95});
    return jpeg;
}

// RGB24 frames arrive bottom-up, so the rows are flipped while the bytes stay in OpenCV's BGR
// order; decoding must flip them back.
std::vector<unsigned char> ToBottomUp(const cv::Mat& bgr) {
    cv::Mat flipped;
    cv::flip(bgr, flipped, 0);
    return std::vector<unsigned char>(flipped.data, flipped.data + flipped.total() * 3);
}

// Size or type mismatch returns 1e9 so any tolerance check fails instead of absdiff throwing.
double MaxDiff(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return 1e9;
    double maxVal = 0;
    cv::Mat d;
    cv::absdiff(a, b, d);
    cv::minMaxLoc(d.reshape(1), nullptr, &maxVal);
    return maxVal;
}

// Runs one frame through a windowless engine by hand.
cv::Mat RunFrame(CShowVideoThread& preview, const std::vector<unsigned char>& raw, const Guid& subtype, int w,
                 int h) {
    // Writes into main raw slot 0 and runs one decode and one process pass on the calling thread,
    // so no engine thread is needed; the result is whatever GetFrame holds afterwards.
    EXPECT_TRUE(WriteFrameSlot(raw.size(), preview.RawSlot(0), subtype, raw.data(), w, h));
    preview.Engine().DecodePass();
    preview.Engine().ProcessPass();
    return preview.GetFrame();
}

// OpenCV's own worker pool is not instrumented, so ThreadSanitizer cannot see how its parallel loops
// hand their work back; under ThreadSanitizer OpenCV runs its loops on the calling thread.
class SerialOpenCvUnderTsan : public ::testing::Environment {
public:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        // Zero threads makes OpenCV run parallel loops serially on the caller, which
        // ThreadSanitizer can follow.
        cv::setNumThreads(0);
#endif
    }
};
[[maybe_unused]] ::testing::Environment* const kSerialOpenCv =
    ::testing::AddGlobalTestEnvironment(new SerialOpenCvUnderTsan);

// Deletes and recreates the folder so a leftover dump from an earlier run cannot satisfy or break
// a check; SUITE_TEST_TMP overrides /tmp.
std::string TempFolder(const std::string& name) {
    const char* root = std::getenv("SUITE_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(root ? root : "/tmp") / ("preview_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace

TEST(PreviewEngine, ThreeRawFormatsGiveTheSamePicture) {
    CShowVideoThread preview;  // not created: passes are driven by hand
    const cv::Mat picture = Picture(64, 48);
    // RGB24 must come back exact; YUY2 may differ by up to 16 from chroma averaging and colour
    // conversion, and MJPG by up to 12 from JPEG at quality 95.
    EXPECT_EQ(MaxDiff(RunFrame(preview, ToBottomUp(picture), MEDIASUBTYPE_RGB24, 64, 48), picture), 0);
    EXPECT_LE(MaxDiff(RunFrame(preview, ToYuy2(picture), MEDIASUBTYPE_YUY2, 64, 48), picture), 16);
    EXPECT_LE(MaxDiff(RunFrame(preview, ToMjpg(picture), MEDIASUBTYPE_MJPG, 64, 48), picture), 12);
}

// Each bad frame is declared 32 x 16 but is one byte short, three bytes short, of another size,
// cut in half, or of an unknown subtype.
TEST(PreviewEngine, BadRawFramesAreConsumedAndDropped) {
    CShowVideoThread preview;
    const cv::Mat picture = Picture(32, 16);
    const cv::Mat other = Picture(16, 16);
    const std::vector<unsigned char> jpeg = ToMjpg(picture);
    struct Case {
        const char* name;
        std::vector<unsigned char> raw;
        Guid subtype;
    } cases[] = {
        {"short yuy2", std::vector<unsigned char>(32 * 16 * 2 - 1, 128), MEDIASUBTYPE_YUY2},
        {"short rgb24", std::vector<unsigned char>(32 * 16 * 3 - 3, 128), MEDIASUBTYPE_RGB24},
        {"mjpg of another size", ToMjpg(other), MEDIASUBTYPE_MJPG},
        {"truncated mjpg", std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),
         MEDIASUBTYPE_MJPG},
        {"unknown subtype", std::vector<unsigned char>(32 * 16 * 3, 7), Guid{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFrameSlot(c.raw.size(), preview.RawSlot(0), c.subtype, c.raw.data(), 32, 16));
        preview.Engine().DecodePass();
        // The raw slot must end consumed, not left unread, or the producer could never write the
        // next frame; no decoded frame and no current frame may result.
        EXPECT_EQ(preview.RawSlot(0)->state.load(), kFrameSlotConsumed);
        EXPECT_FALSE(FrameSlotUnreadFrame(*preview.Engine().DecodedSlot(0)));
        preview.Engine().ProcessPass();
        EXPECT_TRUE(preview.GetFrame().empty());
    }
}

// The noisy frame encodes longer than the smooth one. After the long frame the short one must
// still decode, and the dump must hold the short frame's own length, not the longer buffer the
// first frame left behind.
TEST(PreviewEngine, ShortMjpgAfterLongOneDecodesAndDumpsItsOwnLength) {
    const std::string dir = TempFolder("dump");
    setenv("ORVANE_DEBUG_DIR", dir.c_str(), 1);
    CShowVideoThread preview;
    const cv::Mat noisy = [] {
        cv::Mat m(48, 64, CV_8UC3);
        cv::randu(m, 0, 256);
        return m;
    }();
    const cv::Mat smooth = Picture(64, 48);
    const std::vector<unsigned char> longFrame = ToMjpg(noisy), shortFrame = ToMjpg(smooth);
    ASSERT_GT(longFrame.size(), shortFrame.size());
    RunFrame(preview, longFrame, MEDIASUBTYPE_MJPG, 64, 48);
    const cv::Mat out = RunFrame(preview, shortFrame, MEDIASUBTYPE_MJPG, 64, 48);
    unsetenv("ORVANE_DEBUG_DIR");
    EXPECT_LE(MaxDiff(out, smooth), 12);
    EXPECT_EQ(std::filesystem::file_size(dir + "/data"), shortFrame.size());
}

TEST(PreviewEngine, UnsetDebugFolderWritesNoDump) {
    unsetenv("ORVANE_DEBUG_DIR");
    CShowVideoThread preview;
    const std::string dir = TempFolder("nodump");
    // Making the empty folder the working directory means any dump written relative to it would
    // make it non-empty.
    std::filesystem::current_path(dir);
    RunFrame(preview, ToMjpg(Picture(16, 16)), MEDIASUBTYPE_MJPG, 16, 16);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(PreviewEngine, CropMarginsRoundToFourAndApplyBeforeTheTurn) {
    CShowVideoThread preview;
    // Margins round to the nearest multiple of 4 with halves going up: 1 to 0, 2 to 4, 5 to 4, 6
    // to 8.
    EXPECT_TRUE(preview.SetCropMargins(1, 2, 5, 6));
    const PreviewSettings& s = preview.State().Settings();
    EXPECT_EQ(s.marginLeft.load(), 0);
    EXPECT_EQ(s.marginTop.load(), 4);
    EXPECT_EQ(s.marginRight.load(), 4);
    EXPECT_EQ(s.marginBottom.load(), 8);

    const cv::Mat picture = Picture(64, 48);
    cv::Mat out = RunFrame(preview, ToBottomUp(picture), MEDIASUBTYPE_RGB24, 64, 48);
    // With left 0, top 4, right 4 and bottom 8 the 64 x 48 frame keeps the 60 x 36 region starting
    // at (0, 4), cropped before any turn.
    EXPECT_EQ(MaxDiff(out, picture(cv::Rect(0, 4, 60, 36))), 0);

    // Margins that leave nothing are ignored for the frame.
    preview.SetCropMargins(32, 0, 32, 0);
    // Left 32 plus right 32 equals the width 64, leaving nothing, so the whole frame passes
    // through.
    out = RunFrame(preview, ToBottomUp(picture), MEDIASUBTYPE_RGB24, 64, 48);
    EXPECT_EQ(MaxDiff(out, picture), 0);
}

TEST(PreviewEngine, CropMarginsNearTheIntegerLimitAreClampedBeforeRounding) {
    // Margins come from the settings file as they stand: values near INT_MAX round to the largest
    // multiple of 4 instead of overflowing, and margins that leave nothing of the frame are ignored.
    CShowVideoThread preview;
    // The largest multiple of 4 not above INT_MAX; values above it must clamp here instead of
    // overflowing when rounded up.
    const int kLargest = std::numeric_limits<int>::max() / 4 * 4;
    EXPECT_TRUE(preview.SetCropMargins(std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 1,
                                       kLargest, 4));
    const PreviewSettings& s = preview.State().Settings();
    EXPECT_EQ(s.marginLeft.load(), kLargest);
    EXPECT_EQ(s.marginTop.load(), kLargest);
    EXPECT_EQ(s.marginRight.load(), kLargest);
    EXPECT_EQ(s.marginBottom.load(), 4);

    const cv::Mat picture = Picture(64, 48);
    EXPECT_EQ(MaxDiff(RunFrame(preview, ToBottomUp(picture), MEDIASUBTYPE_RGB24, 64, 48), picture), 0);
    // One huge margin among ordinary ones leaves nothing either.
    preview.SetCropMargins(4, std::numeric_limits<int>::max(), 0, 0);
    EXPECT_EQ(s.marginTop.load(), kLargest);
    EXPECT_EQ(MaxDiff(RunFrame(preview, ToBottomUp(picture), MEDIASUBTYPE_RGB24, 64, 48), picture), 0);
    // The lowest values stay negative (not set) without overflowing.
    preview.SetCropMargins(std::numeric_limits<int>::min(), 0, 0, 0);
    EXPECT_LT(s.marginLeft.load(), 0);
    EXPECT_EQ(MaxDiff(RunFrame(preview, ToBottomUp(picture), MEDIASUBTYPE_RGB24, 64, 48), picture), 0);
}

TEST(PreviewEngine, RotationTurnsTheCanvasAndTheFrames) {
    std::vector<std::string> calls;
    CShowVideoThread preview;
    // Rotation needs a canvas in this variant, and angles that are not multiples of 90 are
    // refused.
    EXPECT_FALSE(preview.SetRotation(90)) << "no canvas yet";
    preview.State().SetCanvas(std::make_unique<FakeCanvas>(&calls));
    EXPECT_FALSE(preview.SetRotation(45));

    const struct {
        int angle;
        const char* call;  // empty: no canvas call
    } steps[] = {{270, "ccw"}, {0, "cw"}, {90, "cw"}, {270, "half"}, {270, ""}, {-90, ""}, {360, "cw"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.angle);
        calls.clear();
        EXPECT_TRUE(preview.SetRotation(step.angle));
        EXPECT_EQ(calls, step.call[0] ? std::vector<std::string>{step.call} : std::vector<std::string>{});
    }

    preview.SetRotation(90);
    const cv::Mat picture = Picture(64, 48);
    cv::Mat expected;
    cv::rotate(picture, expected, cv::ROTATE_90_CLOCKWISE);
    EXPECT_EQ(MaxDiff(RunFrame(preview, ToBottomUp(picture), MEDIASUBTYPE_RGB24, 64, 48), expected), 0);
}

TEST(PreviewEngine, ProtocolAnswersWithoutAndWithCanvas) {
    std::vector<std::string> calls;
    CShowVideoThread preview;
    PreviewRect r;
    // Without a canvas every crop-box and overlay call fails, with 1 as the error code where an
    // int is returned.
    EXPECT_EQ(preview.ShowCropBox(true), 1);
    EXPECT_FALSE(preview.AddCropBox(0, 0, 10, 10, false));
    EXPECT_FALSE(preview.GetCropBoxRect(&r));
    EXPECT_FALSE(preview.ShowSubImage(PreviewRect{0, 0, 5, 5}));
    EXPECT_EQ(preview.State().SetOverlayImage(nullptr, 0), 1);

    preview.State().SetCanvas(std::make_unique<FakeCanvas>(&calls));
    // The box at (-5, -6) is clamped so its top-left lands at (0, 0).
    EXPECT_TRUE(preview.AddCropBox(-5, -6, 30, 40, true));
    ASSERT_TRUE(preview.GetCropBoxRect(&r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    // The call reports success yet keeps the box, because only a zero lParam removes it.
    EXPECT_EQ(preview.State().RemoveObject(kPreviewCropBox, 1), 0);
    EXPECT_TRUE(preview.GetCropBoxRect(&r)) << "a non-zero lParam removes nothing";
    EXPECT_EQ(preview.ShowCropBox(false), 0);
    EXPECT_FALSE(preview.GetCropBoxRect(&r));

    calls.clear();
    preview.StepZoom(true);
    preview.StepZoom(false);
    EXPECT_EQ(preview.State().StepZoom(0), 0);
    preview.SetCanvasFlag(0);
    // StepZoom(0) through the state also zooms in; SetCanvasFlag(0) turns click-to-focus off and
    // then fits the view.
    EXPECT_EQ(calls, (std::vector<std::string>{"in", "out", "in", "focus0", "fit"}));

    // Automatic cropping deletes the crop box; showing the crop box stops automatic cropping.
    preview.AddCropBox(1, 1, 90, 90, false);
    preview.SetAutoCrop(true, false, 0.05f);
    EXPECT_FALSE(preview.GetCropBoxRect(&r));
    EXPECT_TRUE(preview.State().Settings().autoCrop.load());
    preview.ShowCropBox(true);
    EXPECT_FALSE(preview.State().Settings().autoCrop.load());
}

TEST(PreviewEngine, PiecesOfACapture) {
    std::vector<std::string> calls;
    CShowVideoThread preview;
    auto canvas = std::make_unique<FakeCanvas>(&calls);
    FakeCanvas* fake = canvas.get();
    preview.State().SetCanvas(std::move(canvas));

    std::vector<cv::Mat> pieces;
    // Before any frame there is nothing to cut, so GetPieces returns 1 and leaves the vector
    // empty.
    EXPECT_EQ(preview.State().GetPieces(&pieces), 1) << "before the first frame";
    EXPECT_TRUE(pieces.empty());

    const cv::Mat picture = Picture(64, 48);
    RunFrame(preview, ToBottomUp(picture), MEDIASUBTYPE_RGB24, 64, 48);
    // Pieces are cut from the frame after objects were rendered in, so the expectation carries the
    // fake canvas's stamp at (0, 0).
    cv::Mat drawn = picture.clone();
    drawn.at<cv::Vec3b>(0, 0) = cv::Vec3b(1, 2, 3);

    const struct {
        const char* name;
        bool box;
        PreviewRect rect;
        cv::Rect expected;  // empty: no piece
    } cases[] = {
        {"no crop box: the whole frame", false, {}, cv::Rect(0, 0, 64, 48)},
        {"inside", true, {4, 5, 20, 30}, cv::Rect(4, 5, 16, 25)},
        {"beyond the frame: clamped", true, {-10, 40, 100, 90}, cv::Rect(0, 40, 64, 8)},
        {"outside: no piece", true, {70, 0, 90, 20}, cv::Rect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake->hasCrop = c.box;
        fake->crop = c.rect;
        pieces = preview.GetCroppedImages();
        if (c.expected.empty()) {
            EXPECT_TRUE(pieces.empty());
            continue;
        }
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(MaxDiff(pieces[0], drawn(c.expected)), 0);
    }

    // Automatic cropping cuts each detected rectangle out deskewed; stopping it falls back to the box.
    fake->hasCrop = true;
    fake->crop = PreviewRect{0, 0, 10, 10};
    preview.SetAutoCrop(true, false, 0.03f);
    PreviewFrameMessage message;
    message.frame = picture.clone();
    message.display = picture.clone();
    // Two axis-aligned rotated rectangles, so each deskewed piece must keep exactly its
    // rectangle's size: 20 x 10 and 8 x 6.
    message.rectangles = {cv::RotatedRect(cv::Point2f(32, 24), cv::Size2f(20, 10), 0),
                          cv::RotatedRect(cv::Point2f(10, 10), cv::Size2f(8, 6), 0)};
    preview.State().OnFrame(message);
    pieces = preview.GetCroppedImages();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].size(), cv::Size(20, 10));
    EXPECT_EQ(pieces[1].size(), cv::Size(8, 6));
    preview.SetAutoCrop(false, false, 0.03f);
    EXPECT_TRUE(preview.State().Rectangles().empty());
    // Stopping cleared the rectangles and starting again deleted the box, so with neither the
    // whole frame comes back.
    preview.SetAutoCrop(true, false, 0.03f);
    pieces = preview.GetCroppedImages();
    ASSERT_EQ(pieces.size(), 1u) << "no rectangles: the whole frame";
    EXPECT_EQ(pieces[0].size(), cv::Size(64, 48));
}

TEST(PreviewEngine, DetectionOutlinesTheDisplayOnlyAndRecordingSeesTheDisplayRendering) {
    CShowVideoThread preview;
    preview.SetAutoCrop(true, false, 0.03f);
    // A uniform grey frame, of which detection is expected to find exactly one rectangle.
    const cv::Mat picture(120, 160, CV_8UC3, cv::Scalar(200, 200, 200));
    RunFrame(preview, ToBottomUp(picture), MEDIASUBTYPE_RGB24, 160, 120);
    EXPECT_EQ(MaxDiff(preview.GetFrame(), picture), 0) << "the current frame is the clean one";
    EXPECT_EQ(preview.State().Rectangles().size(), 1u);

    // The record image exists only while recording; it is empty otherwise.
    EXPECT_TRUE(preview.GetRecordImage().empty()) << "not recording";
    preview.SetRecording(true);
    EXPECT_EQ(MaxDiff(preview.GetRecordImage(), picture), 0);
    preview.SetRecording(false);
    EXPECT_TRUE(preview.GetRecordImage().empty());
}

TEST(PreviewEngine, SubFramesReachTheSubImageBoxAndTheSubFrame) {
    std::vector<std::string> calls;
    CShowVideoThread preview;
    auto canvas = std::make_unique<FakeCanvas>(&calls);
    FakeCanvas* fake = canvas.get();
    preview.State().SetCanvas(std::move(canvas));
    preview.Engine().DecodePass();
    preview.Engine().ProcessPass();
    // With nothing written, the sub-image raw slot stays free and no sub frame appears.
    EXPECT_EQ(preview.RawSlot(1)->state.load(), kFrameSlotFree);
    EXPECT_TRUE(preview.GetSubFrame().empty());

    ASSERT_TRUE(preview.ShowSubImage(PreviewRect{0, 0, 20, 10}));
    const cv::Mat sub = Picture(20, 10);
    const std::vector<unsigned char> raw = ToBottomUp(sub);
    // Sub frames use raw slot 1; after ShowSubImage one pass must hand the frame to the canvas
    // once and to GetSubFrame, while the main frame stays empty because slot 0 was never written.
    ASSERT_TRUE(WriteFrameSlot(raw.size(), preview.RawSlot(1), MEDIASUBTYPE_RGB24, raw.data(), 20, 10));
    preview.Engine().DecodePass();
    preview.Engine().ProcessPass();
    EXPECT_EQ(fake->subFrames, 1);
    EXPECT_EQ(MaxDiff(preview.GetSubFrame(), sub), 0);
    EXPECT_TRUE(preview.GetFrame().empty());
}

// A parent whose window cannot be made.
class FailingParent : public IPreviewParent {
public:
    int attempts = 0;
    // Returns no window on every call; attempts counts calls so the test can see Create tried
    // exactly once.
    std::unique_ptr<IPreviewWindow> CreatePreviewWindow(CPreviewState&, const PreviewRect&) override {
        ++attempts;
        return nullptr;
    }
    void Post(uint32_t, uintptr_t, intptr_t) override {}
};

TEST(PreviewEngine, WindowCreationFailureIsReportedNotAwaited) {
    FailingParent parent;
    CShowVideoThread preview;
    // Create must return false at once instead of waiting for a window that never comes, and leave
    // no handle and no running engine.
    EXPECT_FALSE(preview.Create(&parent, PreviewRect{0, 0, 10, 10}));
    EXPECT_EQ(parent.attempts, 1);
    EXPECT_EQ(preview.GetHWnd(), nullptr);
    EXPECT_FALSE(preview.Engine().Running());
}

TEST(PreviewEngine, ImplVariantNeedsAWindowAndRotatesWithoutCanvas) {
    CShowVideoImpl impl;
    // This variant fails Create with no parent, yet accepts and stores a rotation without any
    // canvas.
    EXPECT_FALSE(impl.Create(nullptr, PreviewRect{0, 0, 10, 10}));
    EXPECT_TRUE(impl.SetRotation(180));
    EXPECT_EQ(impl.State().Settings().rotation.load(), 180);
}

// A 30 fps producer alternating two frame sizes (and a picture-in-picture producer), two threads grabbing
// frames and pieces, and the GUI side turning the preview and changing margins: every frame the grabbers
// see is whole (one value throughout, a size that value belongs to, either way round).
TEST(PreviewEngineStress, ProducerAndTwoGrabbersSeeNoTornFrame) {
    std::vector<std::string> calls;
    CShowVideoThread preview;
    // The threaded variant creates its engine without a parent window.
    ASSERT_TRUE(preview.Create(nullptr, PreviewRect{0, 0, 320, 240}));
    auto canvas = std::make_unique<FakeCanvas>(&calls);
    canvas->mark = false;
    preview.State().SetCanvas(std::move(canvas));
    ASSERT_TRUE(preview.ShowSubImage(PreviewRect{0, 0, 20, 20}));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, seen{0};

    // An even value means a 64 x 48 frame and an odd one 40 x 30, in either orientation because
    // the GUI thread keeps turning the preview. Every byte must equal the value, so a mix of two
    // frames counts as torn.
    auto check = [&](const cv::Mat& m) {
        if (m.empty()) return;
        const uchar v = m.at<cv::Vec3b>(0, 0)[0];
        const cv::Size expected = (v % 2 == 0) ? cv::Size(64, 48) : cv::Size(40, 30);
        const bool sizeOk = m.size() == expected || m.size() == cv::Size(expected.height, expected.width);
        if (!sizeOk || cv::countNonZero(m.reshape(1) != v) != 0) torn.fetch_add(1);
        seen.fetch_add(1);
    };

    std::thread producer([&] {
        std::vector<unsigned char> frame;
        // 45 frames, and on until the grabbers have seen one (a loaded machine may not run them earlier)
        const auto guard = std::chrono::steady_clock::now() + testsupport::HangGuard();
        for (int seq = 0; seq < 45 || (seen.load() == 0 && std::chrono::steady_clock::now() < guard); ++seq) {
            const int w = (seq % 2 == 0) ? 64 : 40, h = (seq % 2 == 0) ? 48 : 30;
            frame.assign(static_cast<size_t>(w) * h * 3, static_cast<unsigned char>(seq));
            // The result is ignored: a write fails while the previous frame is still unread, and
            // dropping that frame is allowed here.
            WriteFrameSlot(frame.size(), preview.RawSlot(0), MEDIASUBTYPE_RGB24, frame.data(), w, h);
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
        done.store(true);
    });
    std::thread subProducer([&] {
        std::vector<unsigned char> frame;
        for (int seq = 0; !done.load(); ++seq) {
            frame.assign(16 * 12 * 3, static_cast<unsigned char>(seq));
            WriteFrameSlot(frame.size(), preview.RawSlot(1), MEDIASUBTYPE_RGB24, frame.data(), 16, 12);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::thread grabber1([&] {
        while (!done.load()) {
            check(preview.GetFrame());
            const cv::Mat sub = preview.GetSubFrame();
            // Sub frames are always 16 x 12 and uniform; anything else counts as torn.
            if (!sub.empty() &&
                (sub.size() != cv::Size(16, 12) || cv::countNonZero(sub.reshape(1) != sub.data[0])))
                torn.fetch_add(1);
        }
    });
    std::thread grabber2([&] {
        while (!done.load())
            for (const cv::Mat& piece : preview.GetCroppedImages()) check(piece);
    });
    // Stands in for the GUI thread, changing rotation and margins while frames flow, until the
    // producer finishes.
    for (int i = 0; !done.load(); ++i) {
        preview.SetRotation((i % 4) * 90);
        preview.SetCropMargins(0, 0, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    producer.join();
    subProducer.join();
    grabber1.join();
    grabber2.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(seen.load(), 0);
}
