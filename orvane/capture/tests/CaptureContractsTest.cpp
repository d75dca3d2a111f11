/*
 * Unit tests pin the capture layer's contracts with no camera attached. They cover the defaults a
 * subclass inherits from the video base classes, the numeric result codes, and the single-frame
 * slot's write and consume cycle. They also cover the RGB24 grab filter and the sample-grabber
 * callback feeding that slot, the integer YUY2-to-BGR formula, quarter-turn rotation, and how the
 * still-pin callback chooses between YUY2 conversion and JPEG decoding by sample length. The
 * helpers build random images, JPEG bytes and an RGB24 media type, and record window messages so
 * tests can count them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/FrameSlot.h"
#include "source/network/GrabData.h"
#include "source/usb/GrabDataFilter.h"
#include "source/usb/SampleGrabberCB.h"
#include "source/usb/SampleGrabberCallback.h"
#include "source/VideoBaseClass.h"
#include "source/decode/Yuy2Conversion.h"

namespace {

// Overrides nothing, so every call in the defaults test reaches the base class implementation.
class BareSource : public CVideoBaseClass {};
// Same for the grab interface: GetFrame and GetImage come straight from IGrabData.
class BareGrab : public IGrabData {};

// Keeps every posted message in order so a test can check both how many were sent and their exact
// three values.
struct RecordingWindow : INotifyWindow {
    struct Message {
        uint32_t msg;
        uintptr_t w;
        intptr_t l;
    };
    std::vector<Message> posted;
    void Post(uint32_t msg, uintptr_t w, intptr_t l) override { posted.push_back({msg, w, l}); }
};

// cv::randu's upper bound is exclusive, so for 8-bit types each channel gets a value from 0 to
// 255.
cv::Mat RandomImage(int rows, int cols, int type = CV_8UC3) {
    cv::Mat m(rows, cols, type);
    cv::randu(m, 0, 256);
    return m;
}

// Quality 95 keeps decoded colours close to the source, which the colour checks on decoded stills
// rely on.
std::vector<unsigned char> EncodeJpeg(const cv::Mat& image) {
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, 95});
    return bytes;
}

// The one media type the grab filter accepts: video subtype RGB24, VideoInfo format and 24 bits
// per pixel; any one of these changed is refused in MediaTypeChecks.
VideoMediaType Rgb24Type(int w, int h) {
    VideoMediaType t;
    t.majorType = MEDIATYPE_Video;
    t.subtype = MEDIASUBTYPE_RGB24;
    t.formatType = FORMAT_VideoInfo;
    t.width = w;
    t.height = h;
    t.bitCount = 24;
    return t;
}

}  // namespace

// The base class defaults must do nothing and report failure: the out-parameters keep their values
// or are zeroed, the frame sink is never written and no window message is posted.
TEST(VideoBaseClass, BareSubclassReturnsEveryDefault) {
    BareSource s;
    std::vector<std::string> names{"kept"};
    int32_t v = 5, f = 6, a = 7, b = 8, c = 9;
    int w = 11, h = 12, kind = 13, code = 14;
    std::vector<int> codes;
    FrameSlot slot;
    RecordingWindow window;

    // EnumDevices reports zero devices and leaves the caller's list as it was, so "kept" is still
    // its only entry.
    EXPECT_EQ(s.EnumDevices(&names), 0);
    EXPECT_EQ(names.size(), 1u);
    s.ShowFormatPage(nullptr);
    s.ShowFilterPage(nullptr);
    EXPECT_EQ(s.SetProcAmp(VideoProcAmp_Brightness, &v), E_FAIL);
    EXPECT_EQ(s.GetProcAmp(VideoProcAmp_Gain, &v, &f), E_FAIL);
    EXPECT_EQ(s.GetProcAmpRange(VideoProcAmp_Gain, &v, &f, &a, &b, &c), E_FAIL);
    EXPECT_EQ(s.SetCameraControl(CameraControl_Focus, 3), E_FAIL);
    EXPECT_EQ(s.GetCameraControl(CameraControl_Focus, &v, &f), E_FAIL);
    EXPECT_EQ(s.GetCameraControlRange(CameraControl_Exposure, &v, &f, &a, &b, &c), E_FAIL);
    EXPECT_EQ(s.Open("0AC8", "3610", "", &window, true, 0), E_FAIL);
    s.SetFrameSink(&slot);
    EXPECT_FALSE(s.Start());
    EXPECT_FALSE(s.Stop());
    EXPECT_EQ(s.GetFormatCount(), 0);
    EXPECT_EQ(s.GetFormatCountOf("0AC8", "3610", 0), 0);
    EXPECT_FALSE(s.GetSubtypes(&codes));
    EXPECT_FALSE(s.GetSubtypesOf("0AC8", "3610", 0, &codes));
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(s.GetFormatSize(0, &w, &h), -1);
    EXPECT_EQ(s.GetFormatSizeOf("0AC8", "3610", 0, 0, &w, &h), -1);
    EXPECT_EQ(s.GetDeviceCountByInstance("0AC8", "3610", "x"), 0);
    EXPECT_EQ(s.GetDeviceCount("0AC8", "3610"), 0);
    EXPECT_EQ(s.GetDeviceCountByName("cam"), 0);
    EXPECT_EQ(s.GetDeviceName("0AC8", "3610", 0), "");
    EXPECT_TRUE(s.GetStillImage().empty());
    EXPECT_EQ(s.SetResolution(640, 480), E_FAIL);
    // The default writes 0 to both pointers here, and the call after it shows that null pointers
    // are accepted too.
    s.GetResolution(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    s.GetResolution(nullptr, nullptr);
    EXPECT_EQ(s.SetFormatIndex(1), E_FAIL);
    s.SetStreamParam(1850000);
    EXPECT_FALSE(s.PollDeviceEvent(&kind, &code));
    s.SetMjpgMode(1);
    s.SetGrabLevel(0.5);
    EXPECT_EQ(s.GetState(), 0);
    s.SetStillRotation(90);
    EXPECT_FALSE(s.HasStillPin("0AC8", "3610", 0));
    // The sink was handed over but never written, so the slot is still free.
    EXPECT_EQ(slot.state.load(), kFrameSlotFree);
    EXPECT_TRUE(window.posted.empty());

    BareGrab g;
    EXPECT_FALSE(g.GetFrame(nullptr));
    EXPECT_TRUE(g.GetImage().empty());
}

// Pins the result codes and the SUCCEEDED/FAILED macros to fixed 32-bit values;
// VFW_S_NO_MORE_ITEMS has its top bit clear and so counts as success.
TEST(CaptureResult, CodesHaveTheirComValues) {
    EXPECT_EQ(static_cast<uint32_t>(E_FAIL), 0x80004005u);
    EXPECT_EQ(static_cast<uint32_t>(E_POINTER), 0x80004003u);
    EXPECT_EQ(static_cast<uint32_t>(E_INVALIDARG), 0x80070057u);
    EXPECT_EQ(static_cast<uint32_t>(E_NOTIMPL), 0x80004001u);
    EXPECT_EQ(static_cast<uint32_t>(E_UNEXPECTED), 0x8000FFFFu);
    EXPECT_TRUE(FAILED(E_OUTOFMEMORY));
    EXPECT_TRUE(SUCCEEDED(VFW_S_NO_MORE_ITEMS));
    EXPECT_EQ(static_cast<uint32_t>(E_OUTOFMEMORY), 0x8007000Eu);
    EXPECT_EQ(static_cast<uint32_t>(VFW_S_NO_MORE_ITEMS), 0x00040103u);
    EXPECT_EQ(S_OK, 0);
}

// The slot's buffer only grows: size is the buffer's capacity and length is the current frame's
// byte count, so a shorter frame keeps the old allocation.
TEST(FrameSlot, WriteGrowsOnlyAndKeepsLength) {
    FrameSlot slot;
    EXPECT_EQ(slot.state.load(), kFrameSlotFree);
    EXPECT_EQ(slot.data, nullptr);
    std::vector<unsigned char> big(1000, 0xAB), small(10, 0x01);

    // A free slot accepts the frame and becomes unread, with size and length both 1000.
    ASSERT_TRUE(WriteFrameSlot(big.size(), &slot, MEDIASUBTYPE_MJPG, big.data(), 32, 16));
    EXPECT_EQ(slot.state.load(), kFrameSlotUnread);
    EXPECT_EQ(slot.size, 1000u);
    EXPECT_EQ(slot.length, 1000u);
    EXPECT_TRUE(slot.subtype == MEDIASUBTYPE_MJPG);
    // Keeps the raw pointer so the test can prove the shorter frame below lands in the same
    // allocation.
    const unsigned char* buffer = slot.data.get();

    // An unread frame is never overwritten.
    EXPECT_FALSE(WriteFrameSlot(small.size(), &slot, MEDIASUBTYPE_YUY2, small.data(), 4, 2));
    EXPECT_EQ(slot.length, 1000u);
    EXPECT_EQ(slot.data[0], 0xAB);
    EXPECT_EQ(slot.width, 32);

    // Consuming makes the slot writable again; the next write is 10 bytes into the 1000-byte
    // buffer.
    ConsumeFrameSlot(slot);
    ASSERT_TRUE(WriteFrameSlot(small.size(), &slot, MEDIASUBTYPE_YUY2, small.data(), 4, 2));
    EXPECT_EQ(slot.data.get(), buffer);  // a shorter frame reuses the buffer
    EXPECT_EQ(slot.size, 1000u);
    EXPECT_EQ(slot.length, 10u);
    EXPECT_EQ(slot.width, 4);
    EXPECT_EQ(slot.height, 2);
    EXPECT_TRUE(slot.subtype == MEDIASUBTYPE_YUY2);

    ConsumeFrameSlot(slot);
    // A null slot or null data is refused without touching the slot, so it stays consumed.
    EXPECT_FALSE(WriteFrameSlot(5, nullptr, MEDIASUBTYPE_YUY2, small.data(), 1, 1));
    EXPECT_FALSE(WriteFrameSlot(5, &slot, MEDIASUBTYPE_YUY2, nullptr, 1, 1));
    EXPECT_EQ(slot.state.load(), kFrameSlotConsumed);
}

// CheckInputType tests null first, then the format type, then subtype and bit depth; GetMediaType
// offers only index 0, and only after SetInputType has stored a type.
TEST(GrabDataFilter, MediaTypeChecks) {
    CGrabDataFilter filter;
    VideoMediaType t = Rgb24Type(4, 2);
    EXPECT_EQ(filter.CheckInputType(nullptr), E_POINTER);
    EXPECT_EQ(filter.CheckInputType(&t), S_OK);
    VideoMediaType wrongFormat = t;
    wrongFormat.formatType = Guid{};
    EXPECT_EQ(filter.CheckInputType(&wrongFormat), E_INVALIDARG);
    VideoMediaType yuy2 = t;
    yuy2.subtype = MEDIASUBTYPE_YUY2;
    EXPECT_EQ(filter.CheckInputType(&yuy2), E_FAIL);
    VideoMediaType bits32 = t;
    bits32.bitCount = 32;
    EXPECT_EQ(filter.CheckInputType(&bits32), E_FAIL);

    VideoMediaType out;
    EXPECT_EQ(filter.GetMediaType(0, &out), E_UNEXPECTED);
    // A refused type is not stored, so the accepted RGB24 call after it is the first type the
    // filter keeps.
    EXPECT_EQ(filter.SetInputType(&yuy2), E_FAIL);
    ASSERT_EQ(filter.SetInputType(&t), S_OK);
    EXPECT_EQ(filter.GetMediaType(-1, &out), E_INVALIDARG);
    // Index 1 is past the single offered type; the result is a success code, not an error.
    EXPECT_EQ(filter.GetMediaType(1, &out), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(filter.GetMediaType(0, nullptr), E_POINTER);
    ASSERT_EQ(filter.GetMediaType(0, &out), S_OK);
    EXPECT_EQ(out.width, 4);
    EXPECT_TRUE(out.subtype == MEDIASUBTYPE_RGB24);
}

// Receive needs a stored input type and a sample of exactly width × height × 3 bytes; 4 × 2 × 3 =
// 24 here.
TEST(GrabDataFilter, WritesOnlyWritableSlotsAndExactFrames) {
    CGrabDataFilter filter;
    VideoMediaType t = Rgb24Type(4, 2);
    std::vector<unsigned char> frame(4 * 2 * 3);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i);

    // No input type is stored yet, so the sample is refused before any size check.
    EXPECT_EQ(filter.Receive(frame.data(), frame.size()), E_UNEXPECTED);
    ASSERT_EQ(filter.SetInputType(&t), S_OK);
    EXPECT_EQ(filter.Receive(nullptr, 24), E_POINTER);
    // With no sink attached the frame is accepted and discarded.
    EXPECT_EQ(filter.Receive(frame.data(), frame.size()), S_OK);  // no sink: passes

    FrameSlot slot;
    filter.SetFrameSink(&slot);
    // 23 bytes is one short of 24, so the filter rejects the sample and leaves the slot free.
    EXPECT_EQ(filter.Receive(frame.data(), frame.size() - 1), E_INVALIDARG);
    EXPECT_EQ(slot.state.load(), kFrameSlotFree);
    ASSERT_EQ(filter.Receive(frame.data(), frame.size()), S_OK);
    ASSERT_EQ(slot.state.load(), kFrameSlotUnread);
    EXPECT_TRUE(slot.subtype == MEDIASUBTYPE_RGB24);
    EXPECT_EQ(slot.width, 4);
    EXPECT_EQ(slot.height, 2);
    EXPECT_EQ(0, std::memcmp(slot.data.get(), frame.data(), frame.size()));

    std::vector<unsigned char> second(frame.size(), 0xEE);
    // The slot still holds an unread frame, so this one is dropped even though Receive reports
    // success.
    EXPECT_EQ(filter.Receive(second.data(), second.size()), S_OK);  // dropped: slot unread
    EXPECT_EQ(slot.data[0], 0);
    ConsumeFrameSlot(slot);
    EXPECT_EQ(filter.Receive(second.data(), second.size()), S_OK);
    EXPECT_EQ(slot.data[0], 0xEE);

    // Detaching the sink stops writes; the consumed slot stays consumed through the next Receive.
    filter.SetFrameSink(nullptr);
    ConsumeFrameSlot(slot);
    EXPECT_EQ(filter.Receive(frame.data(), frame.size()), S_OK);
    EXPECT_EQ(slot.state.load(), kFrameSlotConsumed);
}

// The callback labels each sample with the subtype and size given to SetFormat; it does not read
// them from the data.
TEST(SampleGrabberCB, PassesFramesWithTheStoredFormat) {
    qxcam::CSampleGrabberCB cb;
    std::vector<unsigned char> jpeg = EncodeJpeg(RandomImage(8, 16));
    EXPECT_EQ(cb.BufferCB(0, jpeg.data(), jpeg.size()), S_OK);  // no sink

    FrameSlot slot;
    // The format is set before the sink so the first frame written already carries MJPG and 16 ×
    // 8.
    cb.SetFormat(MEDIASUBTYPE_MJPG, 16, 8);
    cb.SetFrameSink(&slot);
    ASSERT_EQ(cb.BufferCB(0, jpeg.data(), jpeg.size()), S_OK);
    ASSERT_EQ(slot.state.load(), kFrameSlotUnread);
    EXPECT_EQ(slot.length, jpeg.size());
    EXPECT_TRUE(slot.subtype == MEDIASUBTYPE_MJPG);
    EXPECT_EQ(slot.width, 16);
    EXPECT_EQ(slot.height, 8);

    std::vector<unsigned char> other(50, 1);
    cb.BufferCB(0, other.data(), other.size());  // slot unread: dropped
    EXPECT_EQ(slot.length, jpeg.size());
    ConsumeFrameSlot(slot);
    cb.BufferCB(0, other.data(), other.size());
    EXPECT_EQ(slot.length, 50u);
}

// Each case puts two pixels that share U and V into one YUY2 group, Y U Y V, so both output pixels
// must match. Grey traced: C = 112, D = E = 0, and (298·112 + 128) >> 8 = 33504 >> 8 = 130 on
// every channel.
TEST(Yuy2Conversion, IntegerFormulaTable) {
    struct Case {
        unsigned char y, u, v;
        unsigned char b, g, r;
    };
    const Case cases[] = {
        {128, 128, 128, 130, 130, 130},  // grey
        {16, 128, 128, 0, 0, 0},         // studio black
        {235, 128, 128, 255, 255, 255},  // studio white
        {0, 128, 128, 0, 0, 0},          // below black clamps at 0
        {255, 128, 128, 255, 255, 255},  // above white clamps at 255
        {82, 90, 240, 0, 1, 255},        // red: red clamps high
        {41, 240, 110, 255, 0, 0},       // blue: blue clamps high
    };
    for (const Case& c : cases) {
        const unsigned char in[4] = {c.y, c.u, c.y, c.v};
        unsigned char out[6] = {};
        ASSERT_TRUE(Yuy2ToBgr(in, out, 2, 1));
        const int C = c.y - 16, D = c.u - 128, E = c.v - 128;
        auto clamp = [](int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); };
        EXPECT_EQ(out[0], clamp((298 * C + 516 * D + 128) >> 8));
        EXPECT_EQ(out[1], clamp((298 * C - 100 * D - 208 * E + 128) >> 8));
        EXPECT_EQ(out[2], clamp((298 * C + 409 * E + 128) >> 8));
        EXPECT_EQ(out[0], c.b);
        EXPECT_EQ(out[1], c.g);
        EXPECT_EQ(out[2], c.r);
        // Both pixels of the pair got the same Y, U and V, so their BGR triples must be
        // byte-for-byte equal.
        EXPECT_EQ(0, std::memcmp(out, out + 3, 3));
    }
    unsigned char in[4] = {}, out[6] = {9, 9, 9, 9, 9, 9};
    // YUY2 packs pixels in pairs, so an odd width is refused and the output buffer keeps its 9s.
    EXPECT_FALSE(Yuy2ToBgr(in, out, 1, 2));  // odd width
    EXPECT_EQ(out[0], 9);
    // A zero-sized image has nothing to convert and succeeds even with null buffers.
    EXPECT_TRUE(Yuy2ToBgr(nullptr, nullptr, 0, 0));
}

// Angles are reduced modulo 360, so −90 acts as 270 and 450 acts as 90. Each must match cv::rotate
// pixel for pixel on a 7 × 5 image, whose odd, unequal sides expose swapped axes.
TEST(SampleGrabberCallback, QuarterTurnsEqualCvRotate) {
    const cv::Mat image = RandomImage(7, 5);
    const struct {
        int angle;
        int code;
    } turns[] = {{90, cv::ROTATE_90_CLOCKWISE},
                 {180, cv::ROTATE_180},
                 {270, cv::ROTATE_90_COUNTERCLOCKWISE},
                 {-90, cv::ROTATE_90_COUNTERCLOCKWISE},
                 {450, cv::ROTATE_90_CLOCKWISE}};
    for (const auto& t : turns) {
        cv::Mat expected;
        cv::rotate(image, expected, t.code);
        cv::Mat turned = RotateQuarterTurns(image, t.angle);
        ASSERT_EQ(turned.size(), expected.size()) << t.angle;
        EXPECT_EQ(cv::norm(turned, expected, cv::NORM_INF), 0) << t.angle;
    }
    // A zero turn still returns a separate copy, so changing the result cannot change the source.
    cv::Mat copy = RotateQuarterTurns(image, 0);
    EXPECT_EQ(cv::norm(copy, image, cv::NORM_INF), 0);
    EXPECT_NE(copy.data, image.data);
    // Angles that are not multiples of 90, and empty inputs, give an empty result.
    EXPECT_TRUE(RotateQuarterTurns(image, 45).empty());
    EXPECT_TRUE(RotateQuarterTurns(cv::Mat(), 90).empty());
}

// The callback starts done. A sample that arrives while nothing is awaited is not stored; the
// callback posts one message with zero parameters and returns E_NOTIMPL. After Arm, the next still
// is taken without posting.
TEST(SampleGrabberCallback, UnsolicitedStillPostsOneSnapshotRequest) {
    CSampleGrabberCallback cb;
    RecordingWindow window;
    cb.SetNotifyWindow(&window);
    cb.SetFrameSize(4, 2);
    std::vector<unsigned char> yuy2(4 * 2 * 2, 128);
    ASSERT_TRUE(cb.IsDone());
    EXPECT_EQ(cb.BufferCB(0, yuy2.data(), yuy2.size()), E_NOTIMPL);
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0].msg, 1125u);
    EXPECT_EQ(window.posted[0].w, 0u);
    EXPECT_EQ(window.posted[0].l, 0);
    cv::Mat still;
    cb.GetStill(&still);
    EXPECT_TRUE(still.empty());  // stored image unchanged

    cb.Arm();
    EXPECT_EQ(cb.BufferCB(0, yuy2.data(), yuy2.size()), S_OK);
    EXPECT_EQ(window.posted.size(), 1u);  // an awaited still posts nothing
    EXPECT_TRUE(cb.IsDone());
}

// Width 2 makes the YUY2 length 4 × height, and height = ceil(jpeg bytes / 4), so zero padding
// reaches the exact YUY2 size. A 1001-byte JPEG gives height 251 and 1004 bytes. At that exact
// length the callback converts the bytes as YUY2 rather than decoding a JPEG.
TEST(SampleGrabberCallback, ExactYuy2SizeIsConvertedEvenWhenItIsAJpeg) {
    const cv::Mat picture = RandomImage(6, 8);
    std::vector<unsigned char> jpeg = EncodeJpeg(picture);
    // Choose a still-pin size whose YUY2 length equals the JPEG's length when possible: pad the JPEG.
    const int width = 2, height = static_cast<int>((jpeg.size() + 3) / 4);
    jpeg.resize(static_cast<size_t>(width) * height * 2, 0);

    CSampleGrabberCallback cb;
    cb.SetFrameSize(width, height);
    cb.Arm();
    ASSERT_EQ(cb.BufferCB(0, jpeg.data(), jpeg.size()), S_OK);
    ASSERT_TRUE(cb.IsDone());
    cv::Mat still;
    cb.GetStill(&still);
    ASSERT_EQ(still.rows, height);
    ASSERT_EQ(still.cols, width);
    cv::Mat expected(height, width, CV_8UC3);
    ASSERT_TRUE(Yuy2ToBgr(jpeg.data(), expected.data, width, height));
    EXPECT_EQ(cv::norm(still, expected, cv::NORM_INF), 0);
}

// The 640 × 480 YUY2 size is 614400 bytes and the JPEG is far smaller, so it is decoded. The 40 ×
// 60 picture is then turned 90° clockwise into 60 rows by 40 columns.
TEST(SampleGrabberCallback, SmallerSamplesDecodeAsJpegAndTurn) {
    cv::Mat picture(40, 60, CV_8UC3, cv::Scalar(200, 100, 50));
    cv::rectangle(picture, cv::Rect(0, 0, 20, 10), cv::Scalar(0, 0, 255), cv::FILLED);
    std::vector<unsigned char> jpeg = EncodeJpeg(picture);

    CSampleGrabberCallback cb;
    cb.SetFrameSize(640, 480);
    cb.SetRotation(90);
    cb.Arm();
    ASSERT_EQ(cb.BufferCB(0, jpeg.data(), jpeg.size()), S_OK);
    ASSERT_TRUE(cb.IsDone());
    cv::Mat still;
    cb.GetStill(&still);
    ASSERT_EQ(still.type(), CV_8UC3);
    ASSERT_EQ(still.rows, 60);
    ASSERT_EQ(still.cols, 40);
    // Clockwise: the red top-left block ends at the top-right.
    const cv::Vec3b topRight = still.at<cv::Vec3b>(2, 37);
    EXPECT_GT(topRight[2], 200);
    EXPECT_LT(topRight[0], 60);

    // A grey JPEG becomes three-channel BGR.
    cv::Mat grey(10, 12, CV_8UC1, cv::Scalar(77));
    std::vector<unsigned char> greyJpeg = EncodeJpeg(grey);
    cb.SetRotation(0);
    cb.Arm();
    ASSERT_EQ(cb.BufferCB(0, greyJpeg.data(), greyJpeg.size()), S_OK);
    cb.GetStill(&still);
    ASSERT_EQ(still.type(), CV_8UC3);
    EXPECT_NEAR(still.at<cv::Vec3b>(5, 5)[1], 77, 2);
}

// With an 8 × 8 frame the YUY2 size is 128. A larger sample is ignored and the wait goes on, while
// a smaller one is tried as JPEG; a failed decode still ends the wait and leaves the stored still
// empty.
TEST(SampleGrabberCallback, BrokenJpegEndsTheWaitEmptyAndOversizeIsIgnored) {
    CSampleGrabberCallback cb;
    cb.SetFrameSize(8, 8);  // YUY2 size 128
    cb.SetRotation(270);
    std::vector<unsigned char> oversize(200, 1);
    cb.Arm();
    EXPECT_EQ(cb.BufferCB(0, oversize.data(), oversize.size()), S_OK);
    EXPECT_FALSE(cb.IsDone());  // still waiting
    EXPECT_EQ(cb.BufferCB(0, nullptr, 10), E_POINTER);
    EXPECT_FALSE(cb.IsDone());

    std::vector<unsigned char> garbage(100, 0x5A);
    EXPECT_EQ(cb.BufferCB(0, garbage.data(), garbage.size()), S_OK);
    EXPECT_TRUE(cb.IsDone());
    // Pre-filled so the check shows GetStill replaces the caller's image with the empty stored
    // still.
    cv::Mat still(3, 3, CV_8UC3);
    cb.GetStill(&still);
    EXPECT_TRUE(still.empty());

    // A truncated JPEG is a failure too.
    std::vector<unsigned char> jpeg = EncodeJpeg(RandomImage(64, 64));
    // Half a JPEG cannot decode; at 640 × 480 its length is below the YUY2 size, so it goes down
    // the JPEG path and fails the same way.
    jpeg.resize(jpeg.size() / 2);
    cb.SetFrameSize(640, 480);
    cb.Arm();
    EXPECT_EQ(cb.BufferCB(0, jpeg.data(), jpeg.size()), S_OK);
    EXPECT_TRUE(cb.IsDone());
    cb.GetStill(&still);
    EXPECT_TRUE(still.empty());
}
