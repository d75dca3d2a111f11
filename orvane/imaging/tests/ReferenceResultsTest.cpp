// The processing roads against plain reference implementations kept here: whitening, adaptive and
// document binarisation, speck removal, the rotated crop, the scene comparison and the capture
// processing of CImageSaver must give exactly these results, pixel for pixel, however the library
// computes them (in stripes on several cores, with reused buffers). Detection is pinned by the
// rectangles it finds on generated frames. The frames are generated, small enough to keep the test
// quick under the sanitizers, and of odd sizes so that stripe and vector boundaries fall anywhere. In the
// sanitizer trees the pages of the enhancement and capture cases are about half as wide and high (the
// references walk every pixel there at a crawl); the pages still span several row stripes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>
#include <tuple>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "DocumentScene.h"
#include "ImagingCommon.h"
#include "enhance/DocumentBinarize.h"
#include "enhance/ImageProcess.h"
#include "geometry/DeskewCrop.h"
#include "geometry/DocumentDetection.h"
#include "geometry/FrameMeasures.h"
#include "save/ImageSaver.h"
#include "TestWait.h"

namespace {

// ---- Reference implementations: each step written out once, whole image at a time ----

namespace ref {

// A grey image is taken as it is (a view stays a view).
cv::Mat Grey(const cv::Mat& image) {
    // A grey input is returned without copying, so a view stays a view. Any other input is
    // weighted as RGB, with the first channel taken as red, and the library's grey step has to
    // match that byte for byte.
    if (image.channels() == 1) return image;
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);
    return grey;
}

// The float Gaussian mean of the whole image (replicated border) rounded to 8 bits; 255 where a pixel is
// above mean − offset.
cv::Mat AdaptiveBinarize(const cv::Mat& input, int blockSize, int offset) {
    const cv::Mat grey = Grey(input);
    cv::Mat f, mean;
    grey.convertTo(f, CV_32F);
    // blockSize is the Gaussian kernel width and must be odd. A sigma of 0 lets OpenCV derive
    // sigma from the size. The tests use 15 and 131, and 131 is wider than the tiny 7×5 input, so
    // replicated border pixels dominate its mean there.
    cv::GaussianBlur(f, mean, cv::Size(blockSize, blockSize), 0, 0, cv::BORDER_REPLICATE);
    cv::Mat out(grey.size(), CV_8UC1);
    // The rounded mean is subtracted in int, so the test reads grey > mean − offset. Example with
    // offset 10: a grey of 120 against a mean of 129.6, rounded to 130, gives −10, which is not
    // above −10, so the pixel is 0; a grey of 121 gives 255.
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x)
            out.at<uchar>(y, x) =
                grey.at<uchar>(y, x) - cv::saturate_cast<uchar>(mean.at<float>(y, x)) > -offset ? 255 : 0;
    return out;
}

// Lifts light pixels toward 245 against a smoothed background and leaves the rest as they were.
// Colour input is worked on the HSV value channel alone, and the untouched hue and saturation
// planes are merged back.
cv::Mat Whiten(const cv::Mat& input) {
    cv::Mat value;
    std::vector<cv::Mat> hsv;
    if (input.channels() == 1) {
        value = input;
    } else {
        cv::Mat converted;
        cv::cvtColor(input, converted, cv::COLOR_BGR2HSV);
        cv::split(converted, hsv);
        value = hsv[2];
    }
    // The background is estimated on a fifth-size copy. The max(1, …) keeps tiny inputs from
    // shrinking to nothing: the 7×5 image becomes 1×1, since cvRound(1.4) and cvRound(1.0) are
    // both 1.
    const cv::Size small(std::max(1, cvRound(value.cols * 0.2)), std::max(1, cvRound(value.rows * 0.2)));
    cv::Mat shrunk, median, background;
    cv::resize(value, shrunk, small, 0, 0, cv::INTER_LINEAR);
    // The 21-wide median on the small copy wipes out strokes and leaves the paper level.
    // medianBlur takes apertures above 5 only on 8-bit images, which the value channel is.
    cv::medianBlur(shrunk, median, 21);
    cv::resize(median, background, value.size(), 0, 0, cv::INTER_LINEAR);
    // The mask is 255 where AdaptiveBinarize calls a pixel light and 0 elsewhere. CleanBorders
    // comes from the library itself, so the reference and the library share whatever it does to
    // the mask.
    cv::Mat ink = AdaptiveBinarize(value, 15, 10);
    imaging::CleanBorders(ink, 20, 21);
    cv::Mat lift, lifted, paper, notInk, kept, result;
    // subtract saturates at 0. A background of 200 gives a lift of 45, so a light pixel of 190
    // becomes 235; a background of 250 gives a lift of 0.
    cv::subtract(cv::Scalar(245), background, lift);
    cv::add(value, lift, lifted);
    // The mask bytes are only 0 or 255, so the AND keeps or clears whole pixels. paper and kept
    // never overlap, so the final add just joins them.
    cv::bitwise_and(lifted, ink, paper);
    cv::bitwise_not(ink, notInk);
    cv::bitwise_and(value, notInk, kept);
    cv::add(paper, kept, result);
    if (input.channels() == 1) return result;
    hsv[2] = result;
    cv::Mat merged, bgr;
    cv::merge(hsv, merged);
    cv::cvtColor(merged, bgr, cv::COLOR_HSV2BGR);
    return bgr;
}

// Decides each pixel in one of two ways. Where the local max−min range of a blurred copy is above
// its Otsu level, the pixel is compared with the local maximum. Elsewhere it is compared with a
// median background taken from a tenth-size copy.
cv::Mat Binarize(const cv::Mat& src, int kernel, int backgroundSize, double factor) {
    const cv::Mat grey = Grey(src);
    const cv::Size small(std::max(1, cvRound(grey.cols * 0.1)), std::max(1, cvRound(grey.rows * 0.1)));
    cv::Mat shrunk, background, diff, unused;
    cv::resize(grey, shrunk, small, 0, 0, cv::INTER_LINEAR);
    // Any backgroundSize gives an odd aperture: 301 gives (15 × 2) + 1 = 31 on the small copy.
    cv::medianBlur(shrunk, background, (backgroundSize / 20) * 2 + 1);
    cv::absdiff(shrunk, background, diff);
    // With THRESH_OTSU, threshold returns the level it chose, and that level is all this line
    // keeps; the thresholded image goes to unused.
    const int t = cvRound(cv::threshold(diff, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
    cv::Mat backgroundFull;
    cv::resize(background, backgroundFull, grey.size(), 0, 0, cv::INTER_LINEAR);

    cv::Mat blurred, maxima, minima, range;
    cv::GaussianBlur(grey, blurred, cv::Size(5, 5), 0);
    // kernel sets the square window of the dilate and erode, so range is the local contrast over
    // kernel × kernel pixels.
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kernel, kernel));
    cv::dilate(blurred, maxima, element);
    cv::erode(blurred, minima, element);
    cv::subtract(maxima, minima, range);
    const int c = cvRound(cv::threshold(range, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));

    cv::Mat bw(grey.size(), CV_8UC1);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) {
            const int g = grey.at<uchar>(y, x), r = range.at<uchar>(y, x);
            bool paper;
            if (r > c) {
                // factor is narrowed to float before the product, then rounded by saturate_cast.
                // Example: maximum 200, range 100, factor 0.4 gives 40 and a limit of 160, so a
                // grey of 161 is paper.
                paper = g > std::max(maxima.at<uchar>(y, x) -
                                         cv::saturate_cast<uchar>(r * static_cast<float>(factor)),
                                     0);
            } else {
                // Example: background 180 and t 25 give a limit of 155, so 155 is dark and 156 is
                // paper. When t is 0, a pixel equal to its background still counts as paper.
                const int limit = std::max(backgroundFull.at<uchar>(y, x) - t, 0);
                paper = t == 0 ? g >= limit : g > limit;
            }
            bw.at<uchar>(y, x) = paper ? 255 : 0;
        }
    return bw;
}

// Components of dark pixels (below 125, 8-connected) with fewer than maxSize pixels turn white.
void RemoveSpecks(cv::Mat& bw, int maxSize) {
    // A maxSize of zero or below leaves the image as it is.
    if (maxSize <= 0) return;
    cv::Mat labels, stats, centroids;
    const cv::Mat dark = bw < 125;
    const int n = cv::connectedComponentsWithStats(dark, labels, stats, centroids, 8, CV_32S);
    for (int y = 0; y < bw.rows; ++y)
        for (int x = 0; x < bw.cols; ++x) {
            const int label = labels.at<int>(y, x);
            // Label 0 is everything not dark. A maxSize of 1 never changes a pixel, because every
            // component has at least one; a maxSize of 5 whitens components of 1 to 4 pixels.
            if (label > 0 && label < n && stats.at<int>(label, cv::CC_STAT_AREA) < maxSize)
                bw.at<uchar>(y, x) = 255;
        }
}

// Samples an upright copy of the rotated rectangle around its centre by bilinear remap. Samples
// that fall outside the source turn white.
cv::Mat RemapRotatedRect(const cv::RotatedRect& r, const cv::Mat& src) {
    double a;
    int outW, outH;
    // Angles up to ±45 are used as they are. Beyond that, a quarter turn is taken off and width
    // and height swap: 50 becomes −40, −63 becomes 27, and exactly 45 stays.
    if (std::abs(r.angle) <= 45) {
        // Results are compared byte for byte, so the sampled positions depend on this exact radian
        // constant.
        a = r.angle * 3.14159 / 180;
        // The sizes truncate: 601.7 × 520.2 gives 601 × 520, and a height of 1.5 gives the single
        // row.
        outH = static_cast<int>(r.size.height);
        outW = static_cast<int>(r.size.width);
    } else {
        a = (r.angle > 45 ? r.angle - 90 : r.angle + 90) * 3.14159 / 180;
        outH = static_cast<int>(r.size.width);
        outW = static_cast<int>(r.size.height);
    }
    const float ca = static_cast<float>(std::cos(a)), sa = static_cast<float>(std::sin(a));
    cv::Mat mapX(outH, outW, CV_32F), mapY(outH, outW, CV_32F);
    for (int i = 0; i < outH; ++i)
        for (int j = 0; j < outW; ++j) {
            // Integer halving puts the centre pixel at index 300 of 601 columns. For an even width
            // of 64, offsets run from −32 to 31.
            const float dx = static_cast<float>(j - outW / 2), dy = static_cast<float>(i - outH / 2);
            mapX.at<float>(i, j) = r.center.x + dx * ca - dy * sa;
            mapY.at<float>(i, j) = r.center.y + dx * sa + dy * ca;
        }
    cv::Mat out;
    cv::remap(src, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    const float maxX = static_cast<float>(src.cols - 1), maxY = static_cast<float>(src.rows - 1);
    for (int i = 0; i < outH; ++i)
        for (int j = 0; j < outW; ++j) {
            const float x = mapX.at<float>(i, j), y = mapY.at<float>(i, j);
            // The test is against the last pixel index, not the image edge. A sample at x = cols −
            // 0.5, which remap would still blend from the border, is turned white here.
            if (x < 0 || x > maxX || y < 0 || y > maxY)
                for (int c = 0; c < out.channels(); ++c) out.ptr<uchar>(i)[j * out.channels() + c] = 255;
        }
    return out;
}

bool SceneUnchanged(const cv::Mat& a, const cv::Mat& b, float ratio, int threshold) {
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    std::vector<cv::Mat> planes;
    cv::split(diff, planes);
    cv::Mat changed = cv::Mat::zeros(a.size(), CV_8UC1);
    // A pixel counts as changed when any channel differs by more than threshold. A threshold of 0
    // therefore counts every difference.
    for (const cv::Mat& p : planes) changed |= p > threshold;
    // The limit is in pixels. For 641×479 at ratio 0.05 it is 15351.95, so 15351 changed pixels
    // still count as unchanged and 15352 do not.
    return cv::countNonZero(changed) <= static_cast<double>(a.rows) * ratio * a.cols;
}

// CImageSaver::ProcessFrame without watermark, for crop modes 0 and 1 (one document, no deformation
// repair) and 2, every colour mode, with and without shadow removal; factor 0.4 (no document camera).
std::vector<cv::Mat> ProcessFrame(const cv::Mat& frame, const CSystemInfo& s) {
    std::vector<cv::Mat> out;
    cv::Mat image = frame.clone();
    // If detection fails or returns a rectangle narrower than one pixel, the uncut frame is used.
    if (s.cropMode == 1) {
        cv::RotatedRect r;
        if (imaging::DetectDocument(&r, 9, 3, 0.2f, 0.01f, frame, 8.0) && r.size.width >= 1 &&
            r.size.height >= 1)
            image = RemapRotatedRect(r, frame);
    } else if (s.cropMode == 2) {
        // The crop rectangle is read with exclusive right and bottom edges. The intersection with
        // the frame makes a crop that lies wholly outside give no image at all.
        const cv::Rect box(s.cropRect.left, s.cropRect.top, s.cropRect.right - s.cropRect.left,
                           s.cropRect.bottom - s.cropRect.top);
        const cv::Rect clipped = box & cv::Rect(0, 0, frame.cols, frame.rows);
        if (clipped.empty()) return out;
        image = frame(clipped).clone();
    }
    switch (s.colorMode) {
        case 1:
            image = Grey(image);
            break;
        case 2:
            image = Binarize(image, 21, 301, 0.4);
            if (s.noiseSize > 0) RemoveSpecks(image, s.noiseSize);
            imaging::CleanBorders(image, 20, 21);
            break;
        case 3:
            // Inverts each channel.
            image = cv::Scalar::all(255) - image;
            break;
        default:
            break;
    }
    // In colour mode, pixels that binarisation calls paper become white in every channel, and ink
    // keeps its colour. Shadow removal changes nothing in the binary and inverted modes.
    if (s.removeShadow && s.colorMode == 0) {
        cv::Mat mask = Binarize(image, 21, 301, 0.4);
        if (s.noiseSize > 0) RemoveSpecks(mask, s.noiseSize);
        imaging::CleanBorders(mask, 20, 21);
        image.setTo(cv::Scalar::all(255), mask == 255);
    } else if (s.removeShadow && s.colorMode == 1) {
        image = Whiten(image);
    }
    out.push_back(image);
    return out;
}

}  // namespace ref

// ---- Frames ----

using testsupport::kSanitizerTree;

// A turned page with text on a textured table (colour).
cv::Mat PageFrame(cv::Size size, double angle, unsigned seed) {
    // The page covers 60% × 70% of the frame, centred and turned by angle.
    const cv::Size2f page(size.width * 0.6f, size.height * 0.7f);
    const auto quad = scene::TurnedRect({size.width / 2.0f, size.height / 2.0f}, page, angle);
    return scene::Frame(size, {{scene::RenderPage(cv::Size(page)), quad}}, seed);
}

// Two pages side by side.
cv::Mat TwoPageFrame(cv::Size size) {
    const cv::Size2f page(size.width * 0.36f, size.height * 0.6f);
    const cv::Mat text = scene::RenderPage(cv::Size(page), false, 150, 100, 40);
    return scene::Frame(size,
                        {{text, scene::TurnedRect({size.width * 0.27f, size.height * 0.5f}, page, -6)},
                         {text, scene::TurnedRect({size.width * 0.72f, size.height * 0.52f}, page, 9)}},
                        3);
}

// The shadowed grey page, and a tinted colour version of it.
cv::Mat ShadowGrey() {
    // The sanitizer page is about half the size in each direction, with the shading parameters
    // halved to match.
    if (kSanitizerTree) return scene::MakeShadowPage({501, 359}, 232, 40, 140, 250, 30).page;
    return scene::MakeShadowPage({1003, 717}, 232, 40, 280, 500, 60).page;
}
cv::Mat ShadowColour() {
    cv::Mat grey = ShadowGrey(), colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    // pos[0] is the row and pos[1] the column. Blue and red get small position-dependent offsets
    // and green stays, so the copy is no longer grey.
    colour.forEach<cv::Vec3b>([](cv::Vec3b& p, const int* pos) {
        p[0] = cv::saturate_cast<uchar>(p[0] * 0.92 + (pos[1] % 7));
        p[2] = cv::saturate_cast<uchar>(p[2] * 0.97 + (pos[0] % 5));
    });
    return colour;
}

// Images of every size class the stripes meet (several stripes, fewer rows than a stripe, tiny), and
// views into a larger image.
std::vector<cv::Mat> EnhancementInputs() {
    cv::Mat small(41, 203, CV_8UC3), tiny(7, 5, CV_8UC3);
    cv::RNG rng(99);
    rng.fill(small, cv::RNG::UNIFORM, 0, 256);
    rng.fill(tiny, cv::RNG::UNIFORM, 0, 256);
    const cv::Mat page = PageFrame(kSanitizerTree ? cv::Size(389, 293) : cv::Size(777, 583), 8, 21);
    const cv::Mat greyPage = ref::Grey(page);
    // views of a larger image
    const cv::Rect inside = kSanitizerTree ? cv::Rect(13, 7, 300, 201) : cv::Rect(13, 7, 600, 401);
    return {ShadowColour(), ShadowGrey(),     page, greyPage, page(inside), greyPage(inside),
            small,          ref::Grey(small), tiny};
}

::testing::AssertionResult Same(const cv::Mat& got, const cv::Mat& expected) {
    if (got.size() != expected.size() || got.type() != expected.type())
        return ::testing::AssertionFailure() << "size/type " << got.size() << "/" << got.type() << " vs "
                                             << expected.size() << "/" << expected.type();
    if (got.empty()) return ::testing::AssertionSuccess();
    cv::Mat diff;
    // reshape(1) lays channels out as columns so that countNonZero, which needs one channel, sees
    // every byte. The reported x is therefore a byte column: pixel × channels + channel.
    cv::absdiff(got.reshape(1), expected.reshape(1), diff);
    const int n = cv::countNonZero(diff);
    if (n == 0) return ::testing::AssertionSuccess();
    cv::Point at;
    double worst = 0;
    cv::minMaxLoc(diff, nullptr, &worst, nullptr, &at);
    return ::testing::AssertionFailure() << n << " values differ, worst " << worst << " at " << at;
}

std::string Describe(const cv::Mat& m) {
    return std::to_string(m.cols) + "x" + std::to_string(m.rows) + "x" + std::to_string(m.channels());
}

}  // namespace

TEST(ReferenceResults, AdaptiveBinarizeAndWhitening) {
    imaging::CImageProcess process;
    for (const cv::Mat& input : EnhancementInputs()) {
        SCOPED_TRACE(Describe(input));
        cv::Mat ink;
        // Two parameter sets: a small window, and one wider than the smallest inputs.
        ASSERT_TRUE(process.AdaptiveBinarize(input, 15, 10, &ink));
        EXPECT_TRUE(Same(ink, ref::AdaptiveBinarize(input, 15, 10)));
        ASSERT_TRUE(process.AdaptiveBinarize(input, 131, 30, &ink));
        EXPECT_TRUE(Same(ink, ref::AdaptiveBinarize(input, 131, 30)));

        cv::Mat white;
        ASSERT_TRUE(process.WhitenDocument(&white, input, 50));
        EXPECT_TRUE(Same(white, ref::Whiten(input)));
    }
}

TEST(ReferenceResults, DocumentBinarisationAndSpecks) {
    for (const cv::Mat& input : EnhancementInputs()) {
        SCOPED_TRACE(Describe(input));
        for (double factor : {0.4, 0.5}) {
            cv::Mat bw;
            imaging::BinarizeDocument(&bw, input, 21, 301, factor);
            const cv::Mat expected = ref::Binarize(input, 21, 301, factor);
            ASSERT_TRUE(Same(bw, expected)) << "factor " << factor;
            // A maxSize of 1 checks that nothing changes; the larger values whiten ever bigger
            // specks.
            for (int maxSize : {1, 2, 5, 40}) {
                cv::Mat got = bw.clone(), want = expected.clone();
                ASSERT_TRUE(imaging::RemoveSpecks(got, maxSize));
                ref::RemoveSpecks(want, maxSize);
                EXPECT_TRUE(Same(got, want)) << "maxSize " << maxSize;
            }
        }
    }
    // Specks on a grey image that is not two-level: only values below 125 are dark.
    cv::Mat grey(301, 257, CV_8UC1);
    cv::RNG(5).fill(grey, cv::RNG::UNIFORM, 0, 256);
    cv::Mat got = grey.clone(), want = grey.clone();
    ASSERT_TRUE(imaging::RemoveSpecks(got, 9));
    ref::RemoveSpecks(want, 9);
    EXPECT_TRUE(Same(got, want));
}

TEST(ReferenceResults, RotatedCrops) {
    const cv::Mat frame = PageFrame({1001, 743}, -11, 4);
    const cv::Mat grey = ref::Grey(frame);
    const cv::RotatedRect rects[] = {
        {{500.5f, 371.25f}, {601.7f, 520.2f}, -11.3f},  // inside
        {{120.f, 90.f}, {400.f, 300.f}, 30.f},          // partly outside: white there
        {{700.f, 400.f}, {333.3f, 222.2f}, 45.f},       // exactly 45: no swap
        {{400.f, 500.f}, {250.f, 410.f}, 50.f},         // beyond 45: swapped
        {{400.f, 300.f}, {250.f, 410.f}, -63.f},       {{980.f, 700.f}, {90.f, 1.5f}, 2.f},  // one row
        {{-500.f, -500.f}, {64.f, 64.f}, 0.f},  // wholly outside: all white
    };
    for (const cv::Mat* src : {&frame, &grey})
        for (const cv::RotatedRect& r : rects) {
            SCOPED_TRACE(Describe(*src) + " angle " + std::to_string(r.angle));
            EXPECT_TRUE(Same(imaging::CropRotatedRect(nullptr, *src, r), ref::RemapRotatedRect(r, *src)));
        }
}

TEST(ReferenceResults, SceneComparison) {
    const cv::Mat a = PageFrame({641, 479}, 3, 8);
    cv::RNG rng(12);
    // Each step hits one channel of a random pixel, possibly one hit before. The counts are
    // therefore upper bounds that straddle the 5% limit of 15351.95 pixels.
    for (int changedPixels : {0, 1, 9000, 15352, 15353, 40000}) {
        cv::Mat b = a.clone();
        for (int i = 0; i < changedPixels; ++i) {
            cv::Vec3b& p = b.at<cv::Vec3b>(rng.uniform(0, b.rows), rng.uniform(0, b.cols));
            p[rng.uniform(0, 3)] ^= static_cast<uchar>(rng.uniform(40, 256));
        }
        // Thresholds of 50 and 51 check that a difference equal to the threshold does not count as
        // a change.
        for (int threshold : {0, 50, 51}) {
            EXPECT_EQ(imaging::IsSceneUnchanged(a, b, 0.05f, threshold),
                      ref::SceneUnchanged(a, b, 0.05f, threshold))
                << changedPixels << " " << threshold;
            const cv::Mat ga = ref::Grey(a), gb = ref::Grey(b);
            EXPECT_EQ(imaging::IsSceneUnchanged(ga, gb, 0.05f, threshold),
                      ref::SceneUnchanged(ga, gb, 0.05f, threshold));
        }
    }
}

// Rectangles found by the detector on generated frames, as it found them before it was made faster.
TEST(ReferenceResults, DetectedRectangles) {
    struct Expected {
        float cx, cy, w, h, angle;
    };
    // Exact float equality: the rectangles are pinned bit for bit.
    auto check = [](const cv::RotatedRect& r, const Expected& e) {
        EXPECT_EQ(r.center.x, e.cx);
        EXPECT_EQ(r.center.y, e.cy);
        EXPECT_EQ(r.size.width, e.w);
        EXPECT_EQ(r.size.height, e.h);
        EXPECT_EQ(r.angle, e.angle);
    };
    const cv::Mat one = PageFrame({1201, 903}, 14, 7);
    const cv::Mat two = TwoPageFrame({1157, 801});
    const Expected single[] = {{598.82373f, 448.580719f, 719.360779f, 629.864746f, 13.9976091f},
                               {598.5f, 449.0f, 718.663391f, 628.652466f, 14.0169001f},
                               {567.775879f, 402.814301f, 988.425415f, 522.542847f, 1.71967995f}};
    const Expected each[] = {{830.572937f, 413.89801f, 414.709625f, 478.453491f, 9.03948307f},
                             {309.924683f, 398.034241f, 413.945923f, 477.80365f, -6.00901031f}};

    cv::RotatedRect r;
    ASSERT_TRUE(imaging::DetectDocument(&r, 9, 3, 0.2f, 0.01f, one, 8.0));
    check(r, single[0]);
    ASSERT_TRUE(imaging::DetectDocument(&r, 9, 3, 0.2f, 0.01f, ref::Grey(one), 8.0));
    check(r, single[1]);
    // With these parameters, DetectDocument on the two pages gives the single wide rectangle in
    // single[2].
    ASSERT_TRUE(imaging::DetectDocument(&r, 9, 3, 0.1f, 0.03f, two, 8.0));
    check(r, single[2]);
    std::vector<cv::RotatedRect> all;
    ASSERT_TRUE(imaging::DetectAllDocuments(&all, 9, 3, 0.2f, 0.01f, two, 8.0));
    ASSERT_EQ(all.size(), 2u);
    check(all[0], each[0]);
    check(all[1], each[1]);
    // A uniform frame has no edges, so detection reports failure.
    EXPECT_FALSE(
        imaging::DetectDocument(&r, 9, 3, 0.2f, 0.01f, cv::Mat(300, 400, CV_8UC3, cv::Scalar::all(90)), 8.0));
}

TEST(ReferenceResults, CaptureProcessing) {
    const cv::Mat frames[] = {PageFrame(kSanitizerTree ? cv::Size(481, 357) : cv::Size(961, 713), -7, 5),
                              ShadowColour()};
    const IntRect cropRect = kSanitizerTree ? IntRect{51, 29, 411, 305} : IntRect{101, 57, 823, 611};
    for (const cv::Mat& frame : frames) {
        // The reference without a crop depends on the colour settings alone: computed once for every crop
        // mode.
        std::map<std::tuple<int, int, int>, cv::Mat> uncutReference;
        for (int crop : {0, 1, 2})
            for (int colour : {0, 1, 2, 3})
                for (int shadow : {0, 1})
                    for (int noise : {1, 4}) {
                        // noiseSize is used only by binarisation and by colour shadow removal, so
                        // the other combinations run with noise 1 alone.
                        if (noise != 1 && colour != 2 && !(shadow && colour == 0)) continue;
                        CSystemInfo s;
                        s.cropMode = crop;
                        s.multiDocument = false;
                        s.repairDeformation = 0;
                        s.colorMode = colour;
                        s.removeShadow = shadow;
                        s.noiseSize = noise;
                        s.dateMark = 0;
                        s.customMark = 0;
                        s.cropRect = cropRect;
                        SCOPED_TRACE("crop " + std::to_string(crop) + " colour " + std::to_string(colour) +
                                     " shadow " + std::to_string(shadow) + " noise " + std::to_string(noise));
                        CImageSaver saver;
                        saver.SetSettings(s);
                        cv::Mat input = frame.clone();
                        std::vector<cv::Mat> out;
                        ASSERT_EQ(saver.ProcessFrame(&input, &out, cv::Mat()), 0);
                        CSystemInfo uncut = s;
                        uncut.cropMode = 0;
                        cv::Mat& whole = uncutReference[{colour, shadow, noise}];
                        // The uncut result depends only on colour, shadow and noise, so it is
                        // computed on the first crop mode that needs it.
                        if (whole.empty()) whole = ref::ProcessFrame(frame, uncut).front();
                        const std::vector<cv::Mat> expected =
                            crop == 0 ? std::vector<cv::Mat>{whole} : ref::ProcessFrame(frame, s);
                        ASSERT_EQ(out.size(), expected.size());
                        for (size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(Same(out[i], expected[i]));

                        cv::Mat single;
                        // ProcessSingleFrame is compared with the uncut result in every crop mode.
                        saver.ProcessSingleFrame(&single, &frame);
                        EXPECT_TRUE(Same(single, whole));
                    }
    }
}

// Results do not share memory with anything a later call writes, and calls on several threads at once,
// at other sizes, give the same results.
TEST(ReferenceResults, ResultsStayPutAcrossCallsAndThreads) {
    const std::vector<cv::Mat> inputs = EnhancementInputs();
    struct Result {
        cv::Mat white, bw, crop;
    };
    auto run = [](const cv::Mat& input) {
        Result r;
        imaging::CImageProcess process;
        process.WhitenDocument(&r.white, input, 50);
        imaging::BinarizeDocument(&r.bw, input, 21, 301, 0.4);
        r.crop = imaging::CropRotatedRect(nullptr, input,
                                          cv::RotatedRect({input.cols / 2.0f, input.rows / 2.0f},
                                                          {input.cols * 0.8f, input.rows * 0.7f}, 6.5f));
        return r;
    };
    std::vector<Result> first;
    for (const cv::Mat& input : inputs) first.push_back(run(input));
    std::vector<Result> copies;
    // Deep copies are taken before any further call, so a later call that writes into a shared
    // buffer would show up as a difference from first.
    for (const Result& r : first) copies.push_back({r.white.clone(), r.bw.clone(), r.crop.clone()});

    std::vector<Result> threaded(inputs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < inputs.size(); ++i)
        threads.emplace_back([&, i] { threaded[i] = run(inputs[inputs.size() - 1 - i]); });
    for (auto& t : threads) t.join();
    // A final sequential pass gives any reused buffer one more chance to overwrite earlier
    // results.
    for (size_t i = 0; i < inputs.size(); ++i) run(inputs[i]);

    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(Describe(inputs[i]));
        EXPECT_TRUE(Same(first[i].white, copies[i].white));
        EXPECT_TRUE(Same(first[i].bw, copies[i].bw));
        EXPECT_TRUE(Same(first[i].crop, copies[i].crop));
        const Result& t = threaded[inputs.size() - 1 - i];
        EXPECT_TRUE(Same(t.white, copies[i].white));
        EXPECT_TRUE(Same(t.bw, copies[i].bw));
        EXPECT_TRUE(Same(t.crop, copies[i].crop));
    }
}
