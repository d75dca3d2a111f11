// The preview's decode and process passes against a reference kept here, written with the frame buffer's
// own operations one step at a time: decode into a fresh image, copy in, cut the margins, turn, copy
// the frame, outline the documents, copy the display. Every combination of margins, rotation and
// detection, for MJPG (colour and grey), YUY2 and RGB24 frames, must give the same current frame,
// display and rectangles, pixel for pixel, also when the frames follow each other at other sizes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ControllerTestSupport.h"
#include "files/ImageFiles.h"
#include "preview/BGR24Data.h"
#include "preview/ShowVideoThread.h"
#include "source/decode/Yuy2Conversion.h"
#include "TestWait.h"

namespace {

// A canvas that keeps a copy of every picture it is shown.
class CapturingCanvas : public ctltest::FakeCanvas {
public:
    explicit CapturingCanvas(cv::Mat* shown)
        : FakeCanvas(std::make_shared<ctltest::PreviewLog>()), shown_(shown) {}
    void SetImage(const cv::Mat& frame) override { frame.copyTo(*shown_); }

private:
    cv::Mat* shown_;
};

struct Settings {
    int rotation = 0;
    bool margins = false;
    bool autoCrop = false;
    bool multiDocument = false;
    bool detectOnly = false;
};

struct Result {
    cv::Mat frame, display;
    std::vector<cv::RotatedRect> rectangles;
};

// A light page with a dark frame on a darker, textured background.
cv::Mat DocumentPicture(int w, int h, unsigned seed) {
    cv::Mat picture(h, w, CV_8UC3);
    cv::RNG rng(seed);
    rng.fill(picture, cv::RNG::UNIFORM, cv::Scalar(30, 40, 50), cv::Scalar(70, 80, 90));
    const cv::RotatedRect page({w * 0.48f, h * 0.52f}, {w * 0.55f, h * 0.6f}, 8);
    cv::Point2f corners[4];
    page.points(corners);
    std::vector<cv::Point> poly(corners, corners + 4);
    cv::fillConvexPoly(picture, poly, cv::Scalar(225, 228, 230), cv::LINE_AA);
    cv::putText(picture, "preview", {w / 3, h / 2}, cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(20, 20, 20), 2);
    cv::GaussianBlur(picture, picture, cv::Size(3, 3), 0.8);
    return picture;
}

// The raw frame of a picture in a subtype, and the decoded picture the engine starts from.
struct RawFrame {
    std::vector<unsigned char> bytes;
    Guid subtype;
    int width, height;
    cv::Mat decoded;
};

RawFrame Mjpg(const cv::Mat& picture) {
    RawFrame f{{}, MEDIASUBTYPE_MJPG, picture.cols, picture.rows, {}};
    cv::imencode(".jpg", picture, f.bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
    f.decoded = imaging::DecodeJpegFromMemory(f.bytes.data(), f.bytes.size());
    if (f.decoded.channels() == 1) cv::cvtColor(f.decoded, f.decoded, cv::COLOR_GRAY2BGR);
    return f;
}

RawFrame Yuy2(const cv::Mat& picture) {
    RawFrame f{{}, MEDIASUBTYPE_YUY2, picture.cols, picture.rows, cv::Mat(picture.size(), CV_8UC3)};
    cv::Mat luma;
    cv::cvtColor(picture, luma, cv::COLOR_BGR2GRAY);
    for (int y = 0; y < luma.rows; ++y)
        for (int x = 0; x < luma.cols; ++x) {
            f.bytes.push_back(luma.at<uchar>(y, x));
            f.bytes.push_back(static_cast<unsigned char>(x % 2 ? 140 : 110));  // V, U
        }
    Yuy2ToBgr(f.bytes.data(), f.decoded.data, f.width, f.height);
    return f;
}

RawFrame Rgb24(const cv::Mat& picture) {
    RawFrame f{{}, MEDIASUBTYPE_RGB24, picture.cols, picture.rows, picture.clone()};
    cv::Mat flipped;
    cv::flip(picture, flipped, 0);
    f.bytes.assign(flipped.data, flipped.data + flipped.total() * 3);
    return f;
}

const PreviewRect kMargins{8, 4, 12, 16};

// One frame through the process steps, each on its own buffer.
Result Reference(const RawFrame& raw, const Settings& s) {
    Result r;
    qxcam::CBGR24Data work, rotated;
    work.Set(raw.width, raw.height, raw.decoded.data);
    int width = raw.width, height = raw.height;
    if (s.margins) {
        const PreviewRect rect{kMargins.left, kMargins.top, width - kMargins.right, height - kMargins.bottom};
        if (rect.left < rect.right && rect.top < rect.bottom) {
            cv::Mat cropped;
            work.CropToMat(rect, cropped);
            work.Set(cropped.cols, cropped.rows, cropped.data);
            width = cropped.cols;
            height = cropped.rows;
        }
    }
    rotated.Rotate(s.rotation, width, work.Data(), height);
    rotated.ToMat(r.frame);
    if (s.autoCrop || s.detectOnly) {
        const cv::Scalar colour = s.detectOnly ? cv::Scalar(0, 255, 0) : cv::Scalar(255, 0, 0);
        if (s.multiDocument)
            r.rectangles = rotated.MarkDocuments(colour, 0.03f);
        else
            r.rectangles.push_back(rotated.MarkDocument(colour, 0.03f));
    }
    rotated.ToMat(r.display);
    return r;
}

::testing::AssertionResult Same(const cv::Mat& got, const cv::Mat& expected) {
    if (got.size() != expected.size() || got.type() != expected.type())
        return ::testing::AssertionFailure() << "size " << got.size() << " vs " << expected.size();
    if (got.empty() || cv::norm(got, expected, cv::NORM_INF) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << cv::countNonZero(cv::Mat(got != expected).reshape(1)) << " values differ";
}

bool SameRectangles(const std::vector<cv::RotatedRect>& a, const std::vector<cv::RotatedRect>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].center != b[i].center || a[i].size != b[i].size || a[i].angle != b[i].angle) return false;
    return true;
}

}  // namespace

TEST(PreviewReference, EveryRoadGivesTheReferenceFrameDisplayAndRectangles) {
    cv::Mat shown;
    CShowVideoThread preview;
    preview.State().SetCanvas(std::make_unique<CapturingCanvas>(&shown));
    PreviewSettings& settings = preview.State().Settings();

    // Smaller pictures in the sanitizer trees, where every pass runs many times slower; still two sizes
    // that follow each other.
    const cv::Size bigSize = testsupport::kSanitizerTree ? cv::Size(322, 242) : cv::Size(642, 482);
    const cv::Size smallSize = testsupport::kSanitizerTree ? cv::Size(202, 152) : cv::Size(322, 242);
    const cv::Mat big = DocumentPicture(bigSize.width, bigSize.height, 1),
                  small = DocumentPicture(smallSize.width, smallSize.height, 2);
    cv::Mat grey;
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
    const std::vector<RawFrame> frames = {Mjpg(big), Yuy2(small), Mjpg(grey), Rgb24(big), Mjpg(small)};

    for (int rotation : {0, 90, 180, 270})
        for (bool margins : {false, true})
            for (int detection = 0; detection < 4; ++detection)
                for (const RawFrame& raw : frames) {
                    Settings s;
                    s.rotation = rotation;
                    s.margins = margins;
                    s.autoCrop = detection == 1 || detection == 2;
                    s.multiDocument = detection == 2;
                    s.detectOnly = detection == 3;
                    SCOPED_TRACE("rotation " + std::to_string(rotation) + " margins " +
                                 std::to_string(margins) + " detection " + std::to_string(detection) +
                                 " size " + std::to_string(raw.width) + "x" + std::to_string(raw.height));
                    ASSERT_TRUE(preview.SetRotation(rotation));
                    if (margins)
                        preview.SetCropMargins(kMargins.left, kMargins.top, kMargins.right, kMargins.bottom);
                    else
                        preview.State().SetMargins(PreviewRect{-1, -1, -1, -1});
                    settings.autoCrop.store(s.autoCrop);
                    settings.multiDocument.store(s.multiDocument);
                    settings.detectOnly.store(s.detectOnly);
                    settings.sensitivity.store(0.03f);

                    shown.release();
                    ASSERT_TRUE(WriteFrameSlot(raw.bytes.size(), preview.RawSlot(0), raw.subtype,
                                               raw.bytes.data(), raw.width, raw.height));
                    preview.Engine().DecodePass();
                    preview.Engine().ProcessPass();

                    const Result expected = Reference(raw, s);
                    EXPECT_TRUE(Same(preview.GetFrame(), expected.frame));
                    EXPECT_TRUE(Same(shown, expected.display));
                    EXPECT_TRUE(SameRectangles(preview.State().Rectangles(), expected.rectangles));
                }
}
