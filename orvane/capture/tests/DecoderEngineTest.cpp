/*
 * Tests DecoderEngine's MJPG and YUY2 conversion on two roads: a fake decoder library picked per
 * test through ORVANE_EXE_DIR, and the built-in fallback used when no usable library is bound.
 * Each test builds an EngineFolder before calling Bind so the chosen variant is the one found.
 * Outputs are checked against OpenCV-encoded pictures, and refusals are checked to leave
 * pre-filled destinations untouched. FakeCalls reads the fake library's call counters only while
 * the library is already loaded, so it also shows whether the engine still holds it. The last test
 * drives CShowVideoThread's decode and process passes by hand against a reference engine.
 */
#include "source/decode/DecoderEngine.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "preview/ShowVideoThread.h"
#include "source/decode/Yuy2Conversion.h"

namespace {

// Points the executable folder at one fake decoder variant (or an empty folder) for the test's lifetime.
class EngineFolder {
public:
    // The folder is FAKE_ENGINE_ROOT/variant, and the value replaces any earlier one, so the
    // object has to exist before Bind runs.
    explicit EngineFolder(const std::string& variant) {
        const std::string dir = std::string(FAKE_ENGINE_ROOT) + "/" + variant;
        ::setenv("ORVANE_EXE_DIR", dir.c_str(), 1);
    }
    // Unsets rather than restores, so a value set before the test is gone afterwards.
    ~EngineFolder() { ::unsetenv("ORVANE_EXE_DIR"); }
};

// Tests read index 0 after JPEG decodes and index 1 after YUY2 conversions. Because of RTLD_NOLOAD
// the library is only found, never loaded, so -100 means the engine has let it go or never held
// it, and -101 means the counter symbol is absent.
int FakeCalls(const std::string& variant, int which) {
    const std::string path = std::string(FAKE_ENGINE_ROOT) + "/" + variant + "/libFFmpegEngine.so";
    // A successful NOLOAD open still raises the reference count, which the dlclose below balances
    // so this probe does not keep the library mapped.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return -100;  // not loaded
    auto fn = reinterpret_cast<int (*)(int)>(::dlsym(handle, "FakeEngineCalls"));
    const int n = fn ? fn(which) : -101;
    ::dlclose(handle);
    return n;
}

// A smooth gradient: blue follows the column (x=25 of 50 gives 127), green follows the row, and
// red stays 128. Smooth content keeps JPEG error small enough for the tolerance of 12 used below.
cv::Mat Pattern(int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            m.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>(x * 255 / cols), static_cast<uchar>(y * 255 / rows), 128);
    return m;
}

std::vector<unsigned char> Jpeg(const cv::Mat& image, int quality = 95) {
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    return bytes;
}

// Wraps the buffer without copying, with rows stride bytes apart, so any padding past cols*3 is
// skipped. NORM_INF gives the largest single channel difference.
double MaxDiffPacked(const std::vector<unsigned char>& buffer, int stride, const cv::Mat& expected) {
    cv::Mat view(expected.rows, expected.cols, CV_8UC3, const_cast<unsigned char*>(buffer.data()), stride);
    return cv::norm(view, expected, cv::NORM_INF);
}

}  // namespace

// With no library, the fallback has to decode a full 2592x1944 frame on its own.
TEST(DecoderEngine, MissingLibraryFallsBackForLargeMjpg) {
    EngineFolder folder("none");
    DecoderEngine engine;
    engine.Bind();
    EXPECT_FALSE(engine.module.IsLoaded());
    EXPECT_EQ(engine.engine, nullptr);
    EXPECT_EQ(engine.DecodeJpegData, nullptr);

    const cv::Mat picture = Pattern(1944, 2592);
    const std::vector<unsigned char> jpeg = Jpeg(picture);
    // Exactly width*3*height bytes, with no room for padded rows.
    std::vector<unsigned char> out(static_cast<size_t>(2592) * 3 * 1944);
    int w = 0, h = 0, stride = 0;
    ASSERT_TRUE(
        engine.DecodeMjpg(jpeg.data(), jpeg.size(), out.data(), out.size(), 2592, 1944, &w, &h, &stride));
    EXPECT_EQ(w, 2592);
    EXPECT_EQ(h, 1944);
    // 2592*3 = 7776: on the fallback road rows are packed.
    EXPECT_EQ(stride, 7776);
    EXPECT_LE(MaxDiffPacked(out, stride, picture), 12);
}

TEST(DecoderEngine, FallbackRefusesBadFramesAndLeavesTheDestination) {
    EngineFolder folder("none");
    DecoderEngine engine;
    engine.Bind();
    const cv::Mat picture = Pattern(48, 64);
    const std::vector<unsigned char> jpeg = Jpeg(picture);
    // 0xCD marks every byte, so any write by a refused call would show.
    std::vector<unsigned char> out(64 * 48 * 3, 0xCD);
    int w = -1;

    // Only the first half of the JPEG bytes, so the data ends inside the compressed stream.
    std::vector<unsigned char> truncated(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
    EXPECT_FALSE(engine.DecodeMjpg(truncated.data(), truncated.size(), out.data(), out.size(), 64, 48, &w,
                                   nullptr, nullptr));
    // Another size than the camera reported, a destination too small, no data.
    EXPECT_FALSE(
        engine.DecodeMjpg(jpeg.data(), jpeg.size(), out.data(), out.size(), 32, 48, &w, nullptr, nullptr));
    // Capacity is 9215, one byte under 64*48*3.
    EXPECT_FALSE(
        engine.DecodeMjpg(jpeg.data(), jpeg.size(), out.data(), out.size() - 1, 0, 0, &w, nullptr, nullptr));
    EXPECT_FALSE(engine.DecodeMjpg(nullptr, 0, out.data(), out.size(), 64, 48, &w, nullptr, nullptr));
    // w keeps -1, so nothing is reported on failure.
    EXPECT_EQ(w, -1);
    for (unsigned char b : out) ASSERT_EQ(b, 0xCD);

    // A grey JPEG is decoded to BGR.
    cv::Mat grey(48, 64, CV_8UC1, cv::Scalar(90));
    const std::vector<unsigned char> greyJpeg = Jpeg(grey);
    int stride = 0;
    // A one-channel JPEG has to come out as three equal channels, with 64*3 = 192 bytes per row.
    ASSERT_TRUE(engine.DecodeMjpg(greyJpeg.data(), greyJpeg.size(), out.data(), out.size(), 64, 48, &w,
                                  nullptr, &stride));
    EXPECT_EQ(stride, 192);
    // Bytes 100 and 101 are the second and third channels of pixel 33 (99..101), so both have to
    // carry the grey level.
    EXPECT_NEAR(out[100], 90, 2);
    EXPECT_NEAR(out[101], 90, 2);
}

// 4x2 pixels at two bytes each make 16 bytes. The fallback result has to match Yuy2ToBgr byte for
// byte.
TEST(DecoderEngine, Yuy2FallbackAndBounds) {
    EngineFolder folder("none");
    DecoderEngine engine;
    engine.Bind();
    std::vector<unsigned char> yuy2(4 * 2 * 2);
    // Values run from 40 to 205 in steps of 11, so none wraps.
    for (size_t i = 0; i < yuy2.size(); ++i) yuy2[i] = static_cast<unsigned char>(40 + 11 * i);
    std::vector<unsigned char> out(4 * 2 * 3), expected(4 * 2 * 3);
    ASSERT_TRUE(engine.ConvertYuy2(yuy2.data(), yuy2.size(), out.data(), out.size(), 4, 2));
    ASSERT_TRUE(Yuy2ToBgr(yuy2.data(), expected.data(), 4, 2));
    EXPECT_EQ(out, expected);
    // A zero-size frame with null buffers is accepted as nothing to do.
    EXPECT_TRUE(engine.ConvertYuy2(nullptr, 0, nullptr, 0, 0, 0));  // empty frame
    EXPECT_FALSE(engine.ConvertYuy2(yuy2.data(), yuy2.size() - 1, out.data(), out.size(), 4, 2));
    EXPECT_FALSE(engine.ConvertYuy2(yuy2.data(), yuy2.size(), out.data(), out.size() - 1, 4, 2));
}

TEST(DecoderEngine, FullLibraryIsUsedForBothKinds) {
    EngineFolder folder("full");
    {
        DecoderEngine engine;
        engine.Bind();
        ASSERT_TRUE(engine.module.IsLoaded()) << engine.module.Error();
        EXPECT_TRUE(engine.UsesLibraryForJpeg());
        EXPECT_TRUE(engine.UsesLibraryForYuy2());

        const cv::Mat picture = Pattern(30, 50);  // 150-byte rows: the library pads them to 152
        const std::vector<unsigned char> jpeg = Jpeg(picture);
        // 152*30 = 4560 bytes, sized for the padded rows.
        std::vector<unsigned char> out(152 * 30);
        int w = 0, h = 0, stride = 0;
        ASSERT_TRUE(
            engine.DecodeMjpg(jpeg.data(), jpeg.size(), out.data(), out.size(), 50, 30, &w, &h, &stride));
        EXPECT_EQ(stride, 152);
        EXPECT_LE(MaxDiffPacked(out, stride, picture), 12);
        // The counter at index 0 shows the single decode went through the library.
        EXPECT_EQ(FakeCalls("full", 0), 1);

        // Refused before the library is called: other size, too small a destination, truncated data.
        EXPECT_FALSE(
            engine.DecodeMjpg(jpeg.data(), jpeg.size(), out.data(), out.size(), 50, 31, &w, &h, &stride));
        // 150*30 = 4500 bytes is enough for packed rows but short of the 4560 the padded rows
        // need, so the call is refused.
        EXPECT_FALSE(
            engine.DecodeMjpg(jpeg.data(), jpeg.size(), out.data(), 150 * 30, 0, 0, &w, &h, &stride));
        EXPECT_FALSE(engine.DecodeMjpg(jpeg.data(), jpeg.size() - 10, out.data(), out.size(), 50, 30, &w, &h,
                                       &stride));
        // Still 1: none of the three refusals reached the library.
        EXPECT_EQ(FakeCalls("full", 0), 1);

        std::vector<unsigned char> yuy2(4 * 2 * 2, 100), rgb(4 * 2 * 3, 0);
        // The input is all 100. The 7 comes from the fake library's conversion, and counter 1
        // confirms one call.
        ASSERT_TRUE(engine.ConvertYuy2(yuy2.data(), yuy2.size(), rgb.data(), rgb.size(), 4, 2));
        EXPECT_EQ(rgb[0], 7);
        EXPECT_EQ(FakeCalls("full", 1), 1);
        // Release unloads the module and clears the bound function pointers.
        engine.Release();
        EXPECT_FALSE(engine.module.IsLoaded());
        EXPECT_EQ(engine.DecodeJpegData, nullptr);
    }
    // Outside the scope the engine is gone and the library is no longer loaded.
    EXPECT_EQ(FakeCalls("full", 0), -100);  // unloaded
}

// A library without the YUY2 entry stays bound for JPEG, while YUY2 goes through the fallback.
TEST(DecoderEngine, LibraryWithoutYuy2StaysBoundAndYuy2FallsBack) {
    EngineFolder folder("noyuy2");
    DecoderEngine engine;
    engine.Bind();
    ASSERT_TRUE(engine.module.IsLoaded());
    EXPECT_TRUE(engine.UsesLibraryForJpeg());
    EXPECT_FALSE(engine.UsesLibraryForYuy2());
    std::vector<unsigned char> yuy2(4 * 2 * 2, 128), rgb(4 * 2 * 3, 0);
    ASSERT_TRUE(engine.ConvertYuy2(yuy2.data(), yuy2.size(), rgb.data(), rgb.size(), 4, 2));
    // 130 is the built-in conversion's value for an all-128 frame.
    EXPECT_EQ(rgb[0], 130);
}

// When the library's initialisation returns zero, the whole library is dropped: every pointer is
// null and its counters cannot be reached.
TEST(DecoderEngine, FailedInitialisationUnloadsTheLibrary) {
    EngineFolder folder("initzero");
    DecoderEngine engine;
    engine.Bind();
    EXPECT_FALSE(engine.module.IsLoaded());
    EXPECT_EQ(engine.InitializeEngine, nullptr);
    EXPECT_EQ(engine.DecodeJpegData, nullptr);
    EXPECT_EQ(engine.DestoryEngine, nullptr);
    EXPECT_EQ(engine.engine, nullptr);
    EXPECT_EQ(FakeCalls("initzero", 0), -100);
    EXPECT_EQ(FakeCalls("initzero", 2), -100);

    const std::vector<unsigned char> jpeg = Jpeg(Pattern(8, 8));
    std::vector<unsigned char> out(8 * 8 * 3);
    // Decoding still succeeds on the fallback road, and null w, h and stride outputs are accepted.
    EXPECT_TRUE(
        engine.DecodeMjpg(jpeg.data(), jpeg.size(), out.data(), out.size(), 8, 8, nullptr, nullptr, nullptr));
}

TEST(DecoderEngine, ReadsTheFrameHeaderSize) {
    const std::vector<unsigned char> jpeg = Jpeg(Pattern(37, 53));
    int w = 0, h = 0;
    // The size comes from the JPEG frame header: 53 wide, 37 high.
    ASSERT_TRUE(ReadJpegFrameSize(jpeg.data(), jpeg.size(), &w, &h));
    EXPECT_EQ(w, 53);
    EXPECT_EQ(h, 37);
    // Twenty bytes end before the frame header is reached.
    EXPECT_FALSE(ReadJpegFrameSize(jpeg.data(), 20, &w, &h));
    const unsigned char notJpeg[] = {0x89, 'P', 'N', 'G', 0, 0};
    EXPECT_FALSE(ReadJpegFrameSize(notJpeg, sizeof notJpeg, &w, &h));
}

// DecodeMjpgInPlace has to give the same picture and stride as DecodeMjpg on both roads, and has
// to refuse the same bad input.
TEST(DecoderEngine, InPlaceDecodeGivesTheDecodeOnBothRoads) {
    for (const char* variant : {"none", "full"}) {
        SCOPED_TRACE(variant);
        EngineFolder folder(variant);
        DecoderEngine engine;
        engine.Bind();
        ASSERT_EQ(engine.UsesLibraryForJpeg(), std::string(variant) == "full");
        for (const cv::Size size : {cv::Size(50, 30), cv::Size(64, 48)}) {
            SCOPED_TRACE(size);
            const std::vector<unsigned char> jpeg = Jpeg(Pattern(size.height, size.width));
            // Rows are rounded up to a multiple of 4 bytes. A width of 50 gives 150 → 152, so
            // 152*30 = 4560. A width of 64 gives 192, already aligned, so 9216.
            const size_t capacity = static_cast<size_t>((size.width * 3 + 3) / 4 * 4) * size.height;
            // Different fill bytes make sure matching rows come from the decode and not from the
            // fill.
            std::vector<unsigned char> kept(capacity, 1), inPlace(capacity, 2);
            int w1 = 0, h1 = 0, s1 = 0, w2 = 0, h2 = 0, s2 = 0;
            ASSERT_TRUE(engine.DecodeMjpg(jpeg.data(), jpeg.size(), kept.data(), capacity, size.width,
                                          size.height, &w1, &h1, &s1));
            ASSERT_TRUE(engine.DecodeMjpgInPlace(jpeg.data(), jpeg.size(), inPlace.data(), capacity,
                                                 size.width, size.height, &w2, &h2, &s2));
            EXPECT_EQ(cv::Size(w2, h2), cv::Size(w1, h1));
            ASSERT_EQ(s2, s1);
            // Only w1*3 bytes per row are compared, so padding bytes are ignored.
            for (int y = 0; y < h1; ++y)
                ASSERT_EQ(
                    0, std::memcmp(kept.data() + static_cast<size_t>(y) * s1,
                                   inPlace.data() + static_cast<size_t>(y) * s2, static_cast<size_t>(w1) * 3))
                    << "row " << y;

            // Refused before anything is written: another size, a destination one byte short.
            std::vector<unsigned char> untouched(capacity, 0xCD);
            EXPECT_FALSE(engine.DecodeMjpgInPlace(jpeg.data(), jpeg.size(), untouched.data(), capacity,
                                                  size.width + 1, size.height, nullptr, nullptr, nullptr));
            // One byte under the packed size is refused too, even with the expected size given as
            // 0 by 0.
            EXPECT_FALSE(engine.DecodeMjpgInPlace(jpeg.data(), jpeg.size(), untouched.data(),
                                                  static_cast<size_t>(size.width) * 3 * size.height - 1, 0, 0,
                                                  nullptr, nullptr, nullptr));
            // Neither refusal wrote a byte.
            for (unsigned char b : untouched) ASSERT_EQ(b, 0xCD);
            const std::vector<unsigned char> truncated(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
            // The untouched buffer is not checked after the truncated call.
            EXPECT_FALSE(engine.DecodeMjpgInPlace(truncated.data(), truncated.size(), untouched.data(),
                                                  capacity, size.width, size.height, nullptr, nullptr,
                                                  nullptr));
        }
    }
}

// The preview decodes MJPG straight into its decoded slot: the library's padded rows are packed there in
// place, and the slot's buffer, which only grows, serves frames of every size that follow.
TEST(DecoderEngine, PreviewFramesAreTheDecodedPictureOnBothRoadsAcrossSizeChanges) {
    // The widths 101 (303 → 304 bytes) and 45 (135 → 136) force padding. The list shrinks, grows,
    // then repeats 101x37 so the grown slot buffer is reused.
    for (const char* variant : {"none", "full"}) {
        SCOPED_TRACE(variant);
        EngineFolder folder(variant);
        CShowVideoThread preview;  // binds its decoder now; not created: passes are driven by hand
        DecoderEngine reference;
        reference.Bind();
        for (const cv::Size size :
             {cv::Size(101, 37), cv::Size(45, 21), cv::Size(64, 48), cv::Size(101, 37)}) {
            SCOPED_TRACE(size);
            cv::Mat noisy(size, CV_8UC3);
            // Random noise makes any shifted row or stray padding byte change the result.
            cv::randu(noisy, 0, 256);
            const std::vector<unsigned char> jpeg = Jpeg(noisy);
            const size_t capacity = static_cast<size_t>((size.width * 3 + 3) / 4 * 4) * size.height;
            std::vector<unsigned char> decoded(capacity);
            int stride = 0;
            ASSERT_TRUE(reference.DecodeMjpg(jpeg.data(), jpeg.size(), decoded.data(), capacity, size.width,
                                             size.height, nullptr, nullptr, &stride));
            // The reference decode with its own stride is the expected frame.
            const cv::Mat expected(size, CV_8UC3, decoded.data(), static_cast<size_t>(stride));

            // The compressed frame goes into raw slot 0, tagged as MJPG with its size.
            ASSERT_TRUE(WriteFrameSlot(jpeg.size(), preview.RawSlot(0), MEDIASUBTYPE_MJPG, jpeg.data(),
                                       size.width, size.height));
            // The decode pass has to run before the process pass for GetFrame to return this
            // frame.
            preview.Engine().DecodePass();
            preview.Engine().ProcessPass();
            const cv::Mat frame = preview.GetFrame();
            ASSERT_EQ(frame.size(), size);
            // Both roads use the same decoder, so an exact match is required.
            EXPECT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0);
        }
    }
}
