/*
 * Cuts a document page out of a camera frame. DetectDocument gives a rough rotated rectangle.
 * RefineDocumentEdges looks for the strongest straight edge in a narrow band along each side of
 * that rectangle, using a shrunk, median-filtered gradient image; it intersects neighbouring edges
 * into corners and turns the corners into a perspective transform. StraightenDocument warps with
 * that transform, and otherwise falls back to RemapRotatedRect, which samples the rotated
 * rectangle bilinearly and paints positions outside the frame white. CropRect and
 * AutoCropWithMargin cut plain or margin-adjusted crops, and CleanBorders whitens long dark runs
 * in the border strips. Failures end in an empty image or false.
 */
#include "geometry/DeskewCrop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "geometry/DocumentDetection.h"
#include "ImageBuffers.h"
#include "ImagingCommon.h"

namespace imaging {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHoughStep = 0.003490658503988659;  // 0.2 degrees

bool Finite(const cv::Point2f& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The side lines of a rectangle in the order top, right, bottom, left.
void RectangleSides(const cv::RotatedRect& r, DocumentLine sides[4]) {
    // The corners are placed in the rectangle's unturned frame and each is turned by r.angle
    // through RotatePoint, so each side joins two consecutive corners.
    const float cx = r.center.x, cy = r.center.y, hw = r.size.width / 2, hh = r.size.height / 2;
    const cv::Point2f tl = RotatePoint(r, cx - hw, cy - hh), tr = RotatePoint(r, cx + hw, cy - hh);
    const cv::Point2f br = RotatePoint(r, cx + hw, cy + hh), bl = RotatePoint(r, cx - hw, cy + hh);
    sides[0] = LineFromPoints(tl.x, tl.y, tr.x, tr.y);
    sides[1] = LineFromPoints(tr.x, tr.y, br.x, br.y);
    sides[2] = LineFromPoints(br.x, br.y, bl.x, bl.y);
    sides[3] = LineFromPoints(bl.x, bl.y, tl.x, tl.y);
}

// The refinement itself; false when no usable transform comes out. May throw OpenCV errors.
bool FindPageTransform(const cv::Mat& image, const cv::RotatedRect& rough, double k, int medianK, int margin,
                       float scale, int sobelK, cv::Mat* result, cv::Size* size) {
    if (image.empty() || image.depth() != CV_8U) return false;
    // Scales below 0.1 are raised to 0.1. band is the width of the side-search band in work
    // pixels, e.g. scale 0.2 gives band 32 and q 8.
    const double s = scale < 0.1f ? 0.1 : static_cast<double>(scale);
    const int band = static_cast<int>(s * 160);

    // Colour input is turned grey and shrunk by s, and the median filter runs at that size, before
    // the gradients are taken.
    cv::Mat grey = image.channels() > 1 ? ToGrey(image) : image;
    cv::Mat work;
    cv::resize(grey, work, cv::Size(), s, s, cv::INTER_LINEAR);
    work = MedianFilter(work, medianK);
    if (work.empty()) return false;
    cv::Mat gx, gy;
    cv::Sobel(work, gx, CV_32F, 1, 0, sobelK, 1, 0, cv::BORDER_DEFAULT);
    cv::Sobel(work, gy, CV_32F, 0, 1, sobelK, 1, 0, cv::BORDER_DEFAULT);
    // Edge strength is |gx| + |gy|. dir holds the gradient direction in degrees, 0 .. 360, for
    // EdgeRunsAlongSide.
    cv::Mat mag = cv::abs(gx) + cv::abs(gy);
    cv::Mat dir;
    cv::phase(gx, gy, dir, true);
    cv::Scalar mean, dev;
    cv::meanStdDev(mag, mean, dev);
    cv::Mat edges;
    // A larger k raises the cut and keeps fewer edge pixels.
    cv::compare(mag, mean[0] + k * std::sqrt(dev[0]), edges, cv::CMP_GT);

    cv::RotatedRect r = rough;
    r.center.x = static_cast<float>(r.center.x * s);
    r.center.y = static_cast<float>(r.center.y * s);
    r.size.width = static_cast<float>(r.size.width * s);
    r.size.height = static_cast<float>(r.size.height * s);
    const float cx = r.center.x, cy = r.center.y, w = r.size.width, h = r.size.height;
    const int q = band / 4;

    DocumentLine fallback[4];
    RectangleSides(r, fallback);
    DocumentLine lines[4];
    const cv::Point2f bandCentre[4] = {
        {cx, cy - h / 2 + q}, {cx + w / 2 - q, cy}, {cx, cy + h / 2 - q}, {cx - w / 2 + q, cy}};
    for (int side = 0; side < 4; ++side) {
        const bool across = side == 0 || side == 2;  // top and bottom
        const cv::Size2f bandSize =
            across ? cv::Size2f(w, static_cast<float>(band)) : cv::Size2f(static_cast<float>(band), h);
        // c is the side's direction folded into -90 .. 90. With r.angle 30, top and bottom get 30,
        // and the left and right sides get 120 - 180 = -60.
        double c = across ? r.angle : r.angle + 90.0;
        if (c > 90) {
            c -= 180;
        } else if (c < -90) {
            c += 180;
        }
        // The band is drawn in the rectangle's own frame, so for every side it reaches from q
        // outside the side to 3q inside it.
        const cv::RotatedRect bandRect(RotatePoint(r, bandCentre[side].x, bandCentre[side].y), bandSize,
                                       r.angle);
        // Only pixels inside the band count, so an edge elsewhere in the frame cannot pull this
        // side.
        cv::Mat bandMask = cv::Mat::zeros(edges.size(), CV_8U);
        const std::vector<std::vector<cv::Point>> poly = {RotatedRectOutline(bandRect)};
        cv::fillPoly(bandMask, poly, cv::Scalar(255));

        cv::Mat sidePixels = cv::Mat::zeros(edges.size(), CV_8U);
        for (int y = 0; y < edges.rows; ++y) {
            const uchar* e = edges.ptr<uchar>(y);
            const uchar* m = bandMask.ptr<uchar>(y);
            const float* d = dir.ptr<float>(y);
            uchar* sp = sidePixels.ptr<uchar>(y);
            for (int x = 0; x < edges.cols; ++x) {
                // A pixel joins this side's candidates only when it is an edge, lies in the band
                // and has an edge direction within 20 degrees of c.
                if (e[x] != 0 && m[x] != 0 && EdgeRunsAlongSide(d[x], c)) sp[x] = 255;
            }
        }
        std::vector<DocumentLine> found;
        // A line must be backed by at least a third of the band's longer side, e.g. 100 pixels for
        // a side 300 long.
        const int threshold = static_cast<int>(std::max(bandSize.width, bandSize.height) / 3);
        // The angle window passed is c + 80 .. c + 100 degrees, converted to radians and stepped
        // by 0.2 degrees.
        HoughBestLine(sidePixels, &found, threshold, 1.0, kHoughStep, (c + 80) * kPi / 180,
                      (c + 100) * kPi / 180);
        // When the band yields no line, the rough rectangle's side stands in.
        lines[side] = found.empty() ? fallback[side] : found.front();
    }

    // Corners of neighbouring sides; a pair meeting at no finite point falls back to the rough sides.
    DocumentCorner corners[4];
    auto intersect = [&]() {
        for (int i = 0; i < 4; ++i) {
            // Side i meets side i + 1, so corner 3 joins the left and top sides.
            const int j = (i + 1) % 4;
            const cv::Point2f p = IntersectLines(lines[i], lines[j]);
            if (!Finite(p)) {
                lines[i] = fallback[i];
                lines[j] = fallback[j];
                // Both sides are reset and the pass restarts. At most three passes are made, after
                // which no transform comes out.
                return false;
            }
            // Dividing by s returns the corners to full-resolution coordinates.
            corners[i].point = cv::Point2f(static_cast<float>(p.x / s), static_cast<float>(p.y / s));
        }
        return true;
    };
    bool cornersFound = false;
    for (int attempt = 0; attempt < 3 && !cornersFound; ++attempt) cornersFound = intersect();

    if (!cornersFound) return false;

    float mx = 0, my = 0;
    for (const auto& c : corners) {
        mx += c.point.x / 4;
        my += c.point.y / 4;
    }
    // Each corner gets its angle about the corners' mean, moved into 0 .. 2π, and the four are
    // then sorted with CompareCornerAngle.
    for (auto& c : corners) {
        c.angle = std::atan2(c.point.y - my, c.point.x - mx);
        if (c.angle < 0) c.angle += 2 * kPi;
    }
    std::stable_sort(corners, corners + 4, CompareCornerAngle);

    // A corrected page with a side of no pixels or over twice the frame is not a page.
    const double longest = 2.0 * std::max(image.cols, image.rows);
    // The output width is the distance from corner 0 to corner 1 and the height the distance from
    // corner 1 to corner 2, each floored, less the margin on both sides: 500.7 apart with margin
    // 10 gives 480.
    const double pageW = std::floor(cv::norm(corners[0].point - corners[1].point)) - 2.0 * margin;
    const double pageH = std::floor(cv::norm(corners[1].point - corners[2].point)) - 2.0 * margin;
    if (!(pageW >= 1 && pageH >= 1 && pageW <= longest && pageH <= longest)) return false;
    const int outW = static_cast<int>(pageW), outH = static_cast<int>(pageH);
    const cv::Point2f from[4] = {corners[0].point, corners[1].point, corners[2].point, corners[3].point};
    const float m = static_cast<float>(margin);
    // Corners 0 .. 3 go to bottom-right, bottom-left, top-left and top-right, each margin pixels
    // outside the output, so the warp trims margin from every edge of the page.
    const cv::Point2f to[4] = {
        {outW + m - 1, outH + m - 1}, {-m, outH + m - 1}, {-m, -m}, {outW + m - 1, -m}};
    const cv::Mat t = cv::getPerspectiveTransform(from, to);
    // A transform with non-finite entries or a near-zero determinant is refused.
    if (!cv::checkRange(t) || std::abs(cv::determinant(t)) <= 1e-12) return false;
    *result = t;
    *size = cv::Size(outW, outH);
    return true;
}

}  // namespace

// The gradient direction plus 90 is the edge's own direction, and one fold brings it toward -90 ..
// 90. The two extra tests accept a direction near one end against a c near the other: gradient 183
// with c = -88 gives a = 93, and 93 - 180 + 88 = 1 passes.
bool EdgeRunsAlongSide(float gradientDeg, double c) {
    double a = gradientDeg + 90.0;
    if (a > 90) {
        a -= 180;
    } else if (a < -90) {
        a += 180;
    }
    return std::abs(a - c) < 20 || (a > 70 && std::abs(a - 180 - c) < 20) ||
           (a < -70 && std::abs(a + 180 - c) < 20);
}

bool CropRect(cv::Mat src, std::vector<cv::Mat>* out, int x, int y, int w, int h) {
    if (src.empty() || out == nullptr) return false;
    try {
        // Bounds are computed in 64 bits so x + w cannot overflow. x = -5 and w = 20 on 100
        // columns give a crop of 15 columns starting at 0.
        const long long x0 = std::max(x, 0), y0 = std::max(y, 0);
        const long long x1 = std::min(static_cast<long long>(x) + w, static_cast<long long>(src.cols));
        const long long y1 = std::min(static_cast<long long>(y) + h, static_cast<long long>(src.rows));
        if (x1 - x0 <= 0 || y1 - y0 <= 0) return false;
        const cv::Rect roi(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                           static_cast<int>(y1 - y0));
        out->push_back(src(roi).clone());
        return true;
    } catch (const cv::Exception&) {
    } catch (const std::exception&) {
    }
    return false;
}

cv::Mat CropRotatedRect(cv::Mat* out, const cv::Mat& src, cv::RotatedRect r) {
    cv::Mat result;
    // A side below one pixel gives an empty result without calling the remap.
    if (r.size.width >= 1 && r.size.height >= 1) result = RemapRotatedRect(r, nullptr, &src);
    if (out != nullptr) *out = result;
    return result;
}

cv::Mat RemapRotatedRect(cv::RotatedRect r, cv::Mat* out, const cv::Mat* src) {
    cv::Mat result;
    try {
        // The size limits keep the output allocation bounded, and non-finite geometry yields an
        // empty result.
        if (src != nullptr && !src->empty() && std::isfinite(r.angle) && std::isfinite(r.center.x) &&
            std::isfinite(r.center.y) && r.size.width >= 1 && r.size.height >= 1 && r.size.width < 1e6f &&
            r.size.height < 1e6f) {
            double a;
            int outW, outH;
            // Angles beyond ±45 are brought back by 90 degrees and width and height are swapped:
            // angle 60 with size 200 × 100 gives a = -30 degrees and a result 100 wide and 200
            // high.
            if (std::abs(r.angle) <= 45) {
                a = r.angle * 3.14159 / 180;
                outH = static_cast<int>(r.size.height);
                outW = static_cast<int>(r.size.width);
            } else {
                a = (r.angle > 45 ? r.angle - 90 : r.angle + 90) * 3.14159 / 180;
                outH = static_cast<int>(r.size.width);
                outW = static_cast<int>(r.size.height);
            }
            const float ca = static_cast<float>(std::cos(a)), sa = static_cast<float>(std::sin(a));
            const float cx = r.center.x, cy = r.center.y;
            const float maxX = static_cast<float>(src->cols - 1), maxY = static_cast<float>(src->rows - 1);
            const size_t pixelBytes = src->elemSize();
            // One white pixel of the source's type, copied over every recorded outside position
            // after the remap.
            const cv::Mat white(1, 1, src->type(), cv::Scalar::all(255));
            result = platform::NewImage(cv::Size(outW, outH), src->type());
            // Source position of output pixel (i, j): X = (cx + dx·ca) − dy·sa, Y = (cy + dx·sa) + dy·ca
            // in float, dx = j − W/2, dy = i − H/2. The bracketed parts depend on the column only.
            std::vector<float> columnX(static_cast<size_t>(outW)), columnY(static_cast<size_t>(outW));
            for (int j = 0; j < outW; ++j) {
                const float dx = static_cast<float>(j - outW / 2);
                columnX[static_cast<size_t>(j)] = cx + dx * ca;
                columnY[static_cast<size_t>(j)] = cy + dx * sa;
            }
            // In row stripes: the positions of the stripe, the bilinear remap of those rows into the
            // result, then white where the position lies outside the frame.
            ForEachRowStripe(outH, 8, [&](int r0, int r1) {
                // The per-thread maps and index list are reused across stripes and calls, and
                // create reallocates only when the stripe shape changes.
                thread_local cv::Mat mapX, mapY;
                mapX.create(r1 - r0, outW, CV_32F);
                mapY.create(r1 - r0, outW, CV_32F);
                thread_local std::vector<int> outside;
                // outside holds indices local to this stripe, (i - r0) · outW plus the column, so
                // it must start empty for each stripe.
                outside.clear();
                const cv::v_float32x4 zero = cv::v_setzero_f32(), limitX = cv::v_setall_f32(maxX),
                                      limitY = cv::v_setall_f32(maxY);
                for (int i = r0; i < r1; ++i) {
                    float* mx = mapX.ptr<float>(i - r0);
                    float* my = mapY.ptr<float>(i - r0);
                    const float dy = static_cast<float>(i - outH / 2);
                    const float shiftX = dy * sa, shiftY = dy * ca;
                    const cv::v_float32x4 vx = cv::v_setall_f32(shiftX), vy = cv::v_setall_f32(shiftY);
                    int j = 0;
                    for (; j + 4 <= outW; j += 4) {
                        const cv::v_float32x4 x = cv::v_load(columnX.data() + j) - vx;
                        const cv::v_float32x4 y = cv::v_load(columnY.data() + j) + vy;
                        cv::v_store(mx + j, x);
                        cv::v_store(my + j, y);
                        // Four positions are tested at once, and only a block with some lane
                        // outside is rechecked lane by lane to record which ones.
                        if (cv::v_check_any((x < zero) | (x > limitX) | (y < zero) | (y > limitY)))
                            for (int q = j; q < j + 4; ++q)
                                if (mx[q] < 0 || mx[q] > maxX || my[q] < 0 || my[q] > maxY)
                                    outside.push_back((i - r0) * outW + q);
                    }
                    for (; j < outW; ++j) {
                        mx[j] = columnX[static_cast<size_t>(j)] - shiftX;
                        my[j] = columnY[static_cast<size_t>(j)] + shiftY;
                        if (mx[j] < 0 || mx[j] > maxX || my[j] < 0 || my[j] > maxY)
                            outside.push_back((i - r0) * outW + j);
                    }
                }
                cv::Mat rows = result.rowRange(r0, r1);
                // The constant border fills outside positions with zero, and the loop below
                // replaces exactly the recorded ones with white.
                cv::remap(*src, rows, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
                for (int at : outside)
                    std::memcpy(rows.ptr<uchar>(at / outW) + static_cast<size_t>(at % outW) * pixelBytes,
                                white.data, pixelBytes);
            });
        }
    } catch (const cv::Exception&) {
        result.release();
    } catch (const std::exception&) {
        result.release();
    }
    if (out != nullptr) *out = result;
    return result;
}

cv::Mat RefineDocumentEdges(cv::Mat* matrix, cv::Mat image, cv::RotatedRect rough, cv::Size* outSize,
                            double k, int medianK, int margin, float scale, int sobelK) {
    cv::Mat result;
    cv::Size size(0, 0);
    try {
        // Any failure, whether returned or thrown, leaves an empty matrix and a 0 × 0 size, which
        // are still written to matrix and outSize when given.
        if (!FindPageTransform(image, rough, k, medianK, margin, scale, sobelK, &result, &size)) {
            result.release();
            size = cv::Size(0, 0);
        }
    } catch (const cv::Exception&) {
        result.release();
        size = cv::Size(0, 0);
    } catch (const std::exception&) {
        result.release();
        size = cv::Size(0, 0);
    }
    if (matrix != nullptr) *matrix = result;
    if (outSize != nullptr) *outSize = size;
    return result;
}

cv::Mat StraightenDocument(cv::Mat* out, const cv::Mat& image, cv::RotatedRect rough, double k, int medianK,
                           int margin, float scale, int sobelK, const cv::Mat& source) {
    // The transform is found on image but applied to source when one is given, so the page lines
    // up only if source shares image's pixel coordinates.
    const cv::Mat& from = source.empty() ? image : source;
    cv::Mat page;
    try {
        cv::Size size;
        const cv::Mat m =
            RefineDocumentEdges(nullptr, image, rough, &size, k, medianK, margin, scale, sobelK);
        if (!m.empty()) {
            cv::warpPerspective(from, page, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
        }
    } catch (const cv::Exception&) {
        page.release();
    } catch (const std::exception&) {
        page.release();
    }
    // Without a usable transform, the page falls back to the plain rotated crop of rough from the
    // same picture.
    if (page.empty()) page = CropRotatedRect(nullptr, from, rough);
    if (out != nullptr) *out = page;
    return page;
}

bool AutoCropWithMargin(int margin, cv::Mat* out, cv::Mat src, double k, int medianK, int sobelK, float scale,
                        float minArea) {
    if (out == nullptr) return false;
    cv::RotatedRect r;
    if (!DetectDocument(&r, medianK, sobelK, scale, minArea, src, k)) return false;
    try {
        if (margin < 0) {
            // A negative margin grows the rectangle by its size on every side before sampling. The
            // cast to long long keeps the negation of INT_MIN defined.
            r.size.width += 2.0f * static_cast<float>(-static_cast<long long>(margin));
            r.size.height += 2.0f * static_cast<float>(-static_cast<long long>(margin));
            *out = RemapRotatedRect(r, nullptr, &src);
        } else {
            const cv::Mat c = RemapRotatedRect(r, nullptr, &src);
            // A positive margin trims the sampled crop only when the crop is wider and taller than
            // twice the margin; otherwise out keeps its previous value.
            if (c.cols > 2LL * margin && c.rows > 2LL * margin) {
                *out = c(cv::Rect(margin, margin, c.cols - 2 * margin, c.rows - 2 * margin)).clone();
            }
        }
    } catch (const cv::Exception&) {
    } catch (const std::exception&) {
    }
    // The true result follows from detection alone, whether or not out was written.
    return true;
}

bool CleanBorders(cv::Mat& img, int stripWidth, int kernelLength) {
    if (img.empty()) return false;
    if (stripWidth <= 0 || kernelLength <= 0) return true;
    try {
        // Strips are clamped to the image, so a strip wider than the image covers all of it.
        const int dv = std::min(stripWidth, img.rows), dh = std::min(stripWidth, img.cols);
        const cv::Rect strips[4] = {{0, 0, img.cols, dv},
                                    {0, img.rows - dv, img.cols, dv},
                                    {0, 0, dh, img.rows},
                                    {img.cols - dh, 0, dh, img.rows}};
        const cv::Mat horizontal = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kernelLength, 1));
        const cv::Mat vertical = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, kernelLength));
        auto clean = [&](int side) {
            cv::Mat strip = img(strips[side]);
            cv::Mat runs;
            // Inverting makes dark pixels bright, and the opening keeps only bright runs at least
            // kernelLength long along the strip. In a two-level image, the xor with the strip then
            // turns those pixels white and leaves shorter dark marks alone.
            cv::subtract(cv::Scalar::all(255), strip, runs);
            cv::morphologyEx(runs, runs, cv::MORPH_OPEN, side < 2 ? horizontal : vertical);
            cv::bitwise_xor(strip, runs, strip);
        };
        // Top and bottom, then left and right (which cross the first two at the corners): the two of a
        // pair side by side when they do not meet, each reading and writing only its own strip.
        for (int first : {0, 2}) {
            // A pair may be cleaned side by side only when its strips do not overlap: 30 rows with
            // strip width 20 overlap and are cleaned one after the other.
            const bool apart = first == 0 ? img.rows >= 2 * dv : img.cols >= 2 * dh;
            if (!apart) {
                clean(first);
                clean(first + 1);
                continue;
            }
            // Each stripe [from, to) of 0 .. 2 selects the sides first + from up to first + to -
            // 1.
            ForEachRowStripe(2, 1, [&](int from, int to) {
                for (int side = first + from; side < first + to; ++side) clean(side);
            });
        }
        return true;
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace imaging
