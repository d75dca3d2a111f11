/*
 * Finds paper documents in a frame from its gradients, working on a scaled-down copy, and provides
 * the Hough and line helpers used for edge refinement. FindDocumentRegions median-filters the
 * copy, sums absolute Sobel gradients and keeps pixels above mean + k·sqrt(stddev), then closes
 * small gaps. It first looks for compact outlines clear of the frame border. Only when that finds
 * nothing does it fall back to pieces that touch the border, closing or erasing those that run off
 * a corner. Overlapping candidates are merged, and each becomes a rotated rectangle checked
 * against its bounding box and scaled back to the full frame. HoughBestLine, LineFromPoints and
 * IntersectLines all use the normal form x·cos(theta) + y·sin(theta) = rho.
 */
#include "geometry/DocumentDetection.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "ImageBuffers.h"
#include "ImagingCommon.h"

namespace imaging {

namespace {

using Contour = std::vector<cv::Point>;
using ContourList = std::vector<Contour>;

constexpr double kPi = 3.14159265358979323846;

// Removes every edge component that reaches the one-pixel frame of the image (or lies next to it).
void ClearBorderComponents(cv::Mat& mask) {
    // A depth-first flood fill seeded with every frame pixel, each pushed once. Seeds are zeroed
    // whatever their value, so only neighbours above 125 spread the fill. A pixel can be pushed
    // again as a neighbour before it is popped, which is harmless because it is only zeroed.
    const int rows = mask.rows, cols = mask.cols;
    std::vector<int> stack;
    stack.reserve(static_cast<size_t>(2 * (rows + cols)));
    for (int x = 0; x < cols; ++x) {
        stack.push_back(x);
        if (rows > 1) stack.push_back((rows - 1) * cols + x);
    }
    for (int y = 1; y + 1 < rows; ++y) {
        stack.push_back(y * cols);
        if (cols > 1) stack.push_back(y * cols + cols - 1);
    }
    uchar* data = mask.ptr<uchar>(0);  // continuous: a fresh copy
    while (!stack.empty()) {
        const int idx = stack.back();
        stack.pop_back();
        data[idx] = 0;
        // The flat index is y·cols + x, so this relies on the contiguous rows noted above.
        const int y = idx / cols, x = idx % cols;
        for (int dy = -1; dy <= 1; ++dy) {
            const int ny = y + dy;
            if (ny < 0 || ny >= rows) continue;
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                if ((dx == 0 && dy == 0) || nx < 0 || nx >= cols) continue;
                const int n = ny * cols + nx;
                // Each neighbour is zeroed as it is pushed, so it cannot be pushed a second time
                // through this branch.
                if (data[n] > 125) {
                    data[n] = 0;
                    stack.push_back(n);
                }
            }
        }
    }
}

// Contours of the first pass that look like whole documents.
ContourList FirstPass(const cv::Mat& cleaned, double minArea) {
    ContourList contours;
    cv::findContours(cleaned, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    ContourList kept;
    for (auto& c : contours) {
        const cv::RotatedRect rr = cv::minAreaRect(c);
        const double w = rr.size.width, h = rr.size.height;
        // minArea is an absolute pixel count here and always positive, so zero-size rectangles are
        // dropped before the ratio tests below divide by w or h.
        if (w * h < minArea) continue;
        // Rejects anything longer than 8:1, for example a 400×40 rectangle (ratio 0.1).
        if (w / h < 0.125 || h / w < 0.125) continue;
        Contour hull;
        cv::convexHull(c, hull);
        // Solidity test: the convex hull must fill at least 80% of the rectangle. A 100×50
        // rectangle whose hull covers 3900 px (0.78) is rejected.
        if (cv::contourArea(hull) / (w * h) < 0.8) continue;
        kept.push_back(std::move(c));
    }
    return kept;
}

// Second pass over the closed edge mask: pieces that touch the image borders.
ContourList SecondPass(const cv::Mat& edges, double minArea) {
    // Works on the closed edge mask before border clearing, so components touching the frame are
    // still present.
    const int rows = edges.rows, cols = edges.cols;
    ContourList contours;
    cv::findContours(edges, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    ContourList fill, close, erase;
    // A third of the frame area, computed in 64 bits so the product of the two sides cannot
    // overflow.
    const long long third = (static_cast<long long>(rows) * cols) / 3;
    for (auto& c : contours) {
        const cv::Rect b = cv::boundingRect(c);
        const cv::RotatedRect rr = cv::minAreaRect(c);
        const double w = rr.size.width, h = rr.size.height;
        if (w == 0 || h == 0) continue;
        // top and left allow a 2-pixel margin; bottom and right count as touching within one pixel
        // of the last row or column.
        const bool top = b.y < 2, left = b.x < 2;
        const bool bottom = b.y + b.height >= rows - 1, right = b.x + b.width >= cols - 1;
        const bool elongated = w / h < 0.125 || h / w < 0.125;
        // Thin pieces that span the frame from one border to the opposite one are ignored.
        if (top && bottom && elongated) continue;
        if (left && right && elongated) continue;
        // A corner piece touches exactly two adjacent borders and neither of the other two.
        const bool corner = (top && left && !bottom && !right) || (top && right && !bottom && !left) ||
                            (bottom && left && !top && !right) || (bottom && right && !top && !left);
        if (corner) {
            if (elongated) {
                erase.push_back(std::move(c));
                continue;
            }
            // Corner pieces that are not elongated become closed regions only when their box
            // covers over a third of the frame. Smaller ones fall through to the ordinary fill
            // test.
            if (static_cast<long long>(b.width) * b.height > third) {
                close.push_back(std::move(c));
                continue;
            }
        }
        // This minArea has no 0.0325 floor, so the fallback accepts smaller regions than the first
        // pass.
        if (!elongated && w * h > minArea) fill.push_back(std::move(c));
    }
    // Erased corner pieces are drawn last, so their zeros override any filled region they overlap.
    cv::Mat drawn = cv::Mat::zeros(rows, cols, CV_8UC1);
    if (!fill.empty()) cv::drawContours(drawn, fill, -1, cv::Scalar(255), cv::FILLED);
    for (const auto& c : close) CloseCornerPiece(drawn, false, c);
    for (const auto& c : erase) CloseCornerPiece(drawn, true, c);
    ContourList candidates;
    // Re-extracting outer contours turns touching or overlapping drawn regions into single
    // candidates.
    cv::findContours(drawn, candidates, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    return candidates;
}

}  // namespace

bool FindDocumentRegions(std::vector<cv::RotatedRect>* out, int medianK, int sobelK, float scale,
                         float minArea, cv::Mat image, double k) {
    // A null out returns before anything is cleared. Every later failure leaves *out empty.
    if (out == nullptr) return false;
    out->clear();
    try {
        if (image.empty() || image.depth() != CV_8U) return false;
        // The scale is clamped to at least 0.1. For example, scale 0.2 on a 2000×1500 frame gives
        // a 400×300 working image.
        const double s = scale < 0.1f ? 0.1 : static_cast<double>(scale);
        cv::Mat work = platform::EmptyImage();
        cv::resize(image, work, cv::Size(), s, s, cv::INTER_LINEAR);
        const int rows = work.rows, cols = work.cols;
        // Guards against a resize that produced no pixels.
        if (rows < 1 || cols < 1) return false;

        // Sum over channels of the absolute gradients of the median-filtered channels, in row stripes:
        // per pixel ((|dx0| + |dy0|) + (|dx1| + |dy1|)) + (|dx2| + |dy2|), the order of the float sums of
        // whole planes.
        const cv::Mat filtered = MedianFilter(work, medianK);
        if (filtered.empty()) return false;
        const int channels = filtered.channels();
        cv::Mat g = platform::NewImage(work.size(), CV_32F);
        ForEachRowStripe(rows, 16, [&](int r0, int r1) {
            // Per-thread buffers are reused between stripes. Each stripe writes only its own rows
            // of g, so stripes never share output.
            thread_local cv::Mat dx, dy;
            // BORDER_ISOLATED is not set, so OpenCV reads the rows just outside the stripe from
            // the parent image. Stripe edges therefore match a whole-image Sobel.
            cv::Sobel(filtered.rowRange(r0, r1), dx, CV_32F, 1, 0, sobelK, 1, 0, cv::BORDER_DEFAULT);
            cv::Sobel(filtered.rowRange(r0, r1), dy, CV_32F, 0, 1, sobelK, 1, 0, cv::BORDER_DEFAULT);
            for (int y = r0; y < r1; ++y) {
                const float* px = dx.ptr<float>(y - r0);
                const float* py = dy.ptr<float>(y - r0);
                float* out = g.ptr<float>(y);
                for (int x = 0; x < cols; ++x) {
                    float sum = std::abs(px[0]) + std::abs(py[0]);
                    for (int c = 1; c < channels; ++c) sum += std::abs(px[c]) + std::abs(py[c]);
                    out[x] = sum;
                    px += channels;
                    py += channels;
                }
            }
        });

        cv::Scalar mean, dev;
        cv::meanStdDev(g, mean, dev);
        // The threshold adds k times the square root of the standard deviation. For mean 20,
        // deviation 100 and k 8, t = 20 + 8·10 = 100.
        const double t = mean[0] + k * std::sqrt(dev[0]);
        cv::Mat edges;
        cv::compare(g, t, edges, cv::CMP_GT);
        // Dilating then eroding with the default 3×3 element is a closing, which bridges one-pixel
        // gaps in the edges.
        cv::dilate(edges, edges, cv::Mat());
        cv::erode(edges, edges, cv::Mat());

        // The clone keeps the unmodified edges for SecondPass and gives ClearBorderComponents a
        // contiguous buffer.
        cv::Mat cleaned = edges.clone();
        ClearBorderComponents(cleaned);

        const double frameArea = static_cast<double>(cols) * rows;
        // On a 400×300 working image the 0.0325 floor means at least 3900 px.
        ContourList candidates =
            FirstPass(cleaned, frameArea * std::max(static_cast<double>(minArea), 0.0325));
        // The border-touching fallback runs only when the first pass found nothing.
        if (candidates.empty()) candidates = SecondPass(edges, frameArea * minArea);
        MergeOverlappingRegions(candidates);
        if (candidates.empty()) return false;

        for (const auto& c : candidates) {
            // The angle is normalised before the bounding-box check, and again after scaling back.
            cv::RotatedRect rr = NormalizeRectAngle(cv::minAreaRect(c));
            rr = ValidateRegionRect(rr, cv::boundingRect(c));
            cv::RotatedRect full;
            full.center =
                cv::Point2f(static_cast<float>(rr.center.x / s), static_cast<float>(rr.center.y / s));
            // A region narrower than the Sobel aperture comes back with zero size rather than negative.
            full.size.width = static_cast<float>(std::max(0.0, (rr.size.width - sobelK) / s));
            full.size.height = static_cast<float>(std::max(0.0, (rr.size.height - sobelK) / s));
            full.angle = rr.angle;
            out->push_back(NormalizeRectAngle(full));
        }
        return true;
    } catch (const cv::Exception&) {
    } catch (const std::exception&) {
    }
    // Clears any regions pushed before an exception so that a false result never comes with
    // partial output.
    out->clear();
    return false;
}

bool DetectAllDocuments(std::vector<cv::RotatedRect>* out, int medianK, int sobelK, float scale,
                        float minArea, cv::Mat image, double k) {
    return FindDocumentRegions(out, medianK, sobelK, scale, minArea, image, k);
}

bool FindDocumentBounds(cv::RotatedRect* out, int medianK, int sobelK, float scale, float minArea,
                        cv::Mat image, double k) {
    if (out == nullptr) return false;
    // Detection runs into a local list, so *out is written only on success.
    std::vector<cv::RotatedRect> regions;
    if (!FindDocumentRegions(&regions, medianK, sobelK, scale, minArea, image, k) || regions.empty())
        return false;
    try {
        std::vector<cv::Point> points;
        // Gathers the closed 5-point outline of every region. The minimum-area rectangle over all
        // of them encloses every document, including with one region.
        for (const auto& r : regions) {
            const auto outline = RotatedRectOutline(r);
            points.insert(points.end(), outline.begin(), outline.end());
        }
        *out = NormalizeRectAngle(cv::minAreaRect(points));
        return true;
    } catch (const cv::Exception&) {
    } catch (const std::exception&) {
    }
    return false;
}

bool DetectDocument(cv::RotatedRect* out, int medianK, int sobelK, float scale, float minArea, cv::Mat image,
                    double k) {
    return FindDocumentBounds(out, medianK, sobelK, scale, minArea, image, k);
}

void MergeOverlappingRegions(std::vector<std::vector<cv::Point>>& list) {
    bool merged = true;
    // Bounding boxes are recomputed on every comparison because a merge grows list[i] and changes
    // its box.
    while (merged) {
        merged = false;
        for (size_t i = 0; i < list.size() && !merged; ++i) {
            for (size_t j = i + 1; j < list.size(); ++j) {
                const cv::Rect bi = cv::boundingRect(list[i]);
                const cv::Rect bj = cv::boundingRect(list[j]);
                const double o = static_cast<double>((bi & bj).area());
                // A positive overlap implies both boxes have positive area, so the divisions below
                // never divide by zero.
                if (o <= 0) continue;
                // For example, a 40×40 box lying wholly inside a 100×100 box overlaps 1600 px,
                // which is 100% of the smaller box, so the two merge.
                if (o / bi.area() >= 0.5 || o / bj.area() >= 0.5) {
                    list[i].insert(list[i].end(), list[j].begin(), list[j].end());
                    // Erasing shifts the indices. The break together with merged = true restarts
                    // the scan from i = 0.
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
            }
        }
    }
}

cv::RotatedRect ValidateRegionRect(cv::RotatedRect rr, cv::Rect box) {
    try {
        // The box as a closed polygon, with its first corner repeated.
        const std::vector<cv::Point> poly = {{box.x, box.y},
                                             {box.x + box.width, box.y},
                                             {box.x + box.width, box.y + box.height},
                                             {box.x, box.y + box.height},
                                             {box.x, box.y}};
        const double shorter = std::min(rr.size.width, rr.size.height);
        for (const auto& p : RotatedRectOutline(rr)) {
            // With measureDist set, the distance is signed and negative outside the polygon.
            const double d = cv::pointPolygonTest(poly, cv::Point2f(p), true);
            // For example, with a shorter side of 40, a corner 25 px outside gives 0.625 > 0.5, so
            // the upright box is returned.
            if (d < 0 && -d / shorter > 0.5) {
                return cv::RotatedRect(
                    cv::Point2f(box.x + box.width / 2.0f, box.y + box.height / 2.0f),
                    cv::Size2f(static_cast<float>(box.width), static_cast<float>(box.height)), 0.0f);
            }
        }
    } catch (const cv::Exception&) {
    }
    // Also returned unchanged when an OpenCV error is thrown.
    return rr;
}

bool CloseCornerPiece(cv::Mat& mask, bool erase, const std::vector<cv::Point>& contour) {
    if (contour.empty() || mask.empty() || mask.type() != CV_8UC1) return false;
    try {
        const int cols = mask.cols, rows = mask.rows;
        const cv::Rect b = cv::boundingRect(contour);
        const int n = static_cast<int>(contour.size());
        // Index of the first point satisfying pred that is strictly better by better(); 0 when none.
        auto pick = [&](auto pred, auto better) {
            int best = -1;
            for (int i = 0; i < n; ++i) {
                if (!pred(contour[i])) continue;
                if (best < 0 || better(contour[i], contour[best])) best = i;
            }
            return best < 0 ? 0 : best;
        };
        auto largerX = [](const cv::Point& a, const cv::Point& c) { return a.x > c.x; };
        auto smallerX = [](const cv::Point& a, const cv::Point& c) { return a.x < c.x; };
        auto largerY = [](const cv::Point& a, const cv::Point& c) { return a.y > c.y; };
        auto smallerY = [](const cv::Point& a, const cv::Point& c) { return a.y < c.y; };

        int ia = -1, ib = -1;
        cv::Point corner;
        // The first matching corner wins. For top-left, ia is the point furthest along the top
        // border and ib the point furthest down the left border.
        if (b.x <= 1 && b.y <= 1) {
            ia = pick([](const cv::Point& p) { return p.y <= 2; }, largerX);
            ib = pick([](const cv::Point& p) { return p.x <= 2; }, largerY);
            corner = {0, 0};
        } else if (b.x + b.width >= cols - 2 && b.y <= 2) {
            ia = pick([](const cv::Point& p) { return p.y <= 2; }, smallerX);
            ib = pick([&](const cv::Point& p) { return p.x >= cols - 2; }, largerY);
            corner = {cols - 1, 0};
        } else if (b.x + b.width >= cols - 2 && b.y + b.height >= rows - 2) {
            ia = pick([&](const cv::Point& p) { return p.y >= rows - 2; }, smallerX);
            ib = pick([&](const cv::Point& p) { return p.x >= cols - 2; }, smallerY);
            corner = {cols - 1, rows - 1};
        } else if (b.x <= 1 && b.y + b.height >= rows - 1) {
            ia = pick([&](const cv::Point& p) { return p.y >= rows - 3; }, largerX);
            ib = pick([](const cv::Point& p) { return p.x == 1; }, smallerY);
            corner = {0, rows - 1};
        }

        std::vector<std::vector<cv::Point>> outline(1);
        // No corner matched, so the contour is drawn as it is.
        if (ia < 0) {
            outline[0] = contour;
        } else {
            const int lo = std::min(ia, ib), hi = std::max(ia, ib);
            // The contour run between the two border exits, then the image corner, then the run's
            // first point again, which closes the polygon.
            outline[0].assign(contour.begin() + lo, contour.begin() + hi + 1);
            outline[0].push_back(corner);
            outline[0].push_back(contour[lo] == contour[ia] ? contour[ia] : contour[ib]);
        }
        if (erase) {
            // The 3-pixel outline also clears about one pixel around the piece's boundary, beyond
            // what the fill alone covers.
            cv::drawContours(mask, outline, 0, cv::Scalar(0), 3);
            cv::drawContours(mask, outline, 0, cv::Scalar(0), cv::FILLED);
        } else {
            cv::drawContours(mask, outline, 0, cv::Scalar(255), cv::FILLED);
        }
        return true;
    } catch (const cv::Exception&) {
        return false;
    }
}

void HoughBestLine(const cv::Mat& image, std::vector<DocumentLine>* out, int threshold, double rho,
                   double thetaStep, double thetaMin, double thetaMax) {
    if (out == nullptr || image.empty() || image.type() != CV_8UC1) return;
    // The negated comparisons also reject NaN steps.
    if (!(rho > 0) || !(thetaStep > 0) || !std::isfinite(thetaMin) || !std::isfinite(thetaMax)) return;
    try {
        const int rows = image.rows, cols = image.cols;
        // Each sample is thetaMin + i·thetaStep for i < steps − 1. For example, range 1.0 with
        // step 0.25 gives steps 4 and angles 0, 0.25 and 0.5.
        const double steps = (thetaMax - thetaMin) / thetaStep;
        if (!(steps >= 2) || steps > 1e6) return;  // fewer than one angle: no line
        const int numAngles = static_cast<int>(steps) - 1;
        // maxRho is larger than any |x·cos + y·sin| / rho. Offsetting by it keeps m and m + 1
        // inside the 2·maxRho + 1 columns, even for negative distances.
        const double rhoRange =
            std::sqrt(static_cast<double>(rows) * rows + static_cast<double>(cols) * cols) / rho;
        if (rhoRange > 1e7) return;
        const int maxRho = static_cast<int>(rhoRange) + 1;
        std::vector<double> cosT(numAngles), sinT(numAngles);
        for (int i = 0; i < numAngles; ++i) {
            const double t = thetaMin + i * thetaStep;
            // cos and sin are pre-divided by rho, so l below is already in bin units.
            cosT[i] = std::cos(t) / rho;
            sinT[i] = std::sin(t) / rho;
        }

        cv::Mat acc = cv::Mat::zeros(numAngles, 2 * maxRho + 1, CV_64F);
        for (int y = 0; y < rows; ++y) {
            const uchar* row = image.ptr<uchar>(y);
            for (int x = 0; x < cols; ++x) {
                const int v = row[x];
                if (v == 0) continue;
                // A 255 pixel votes 1, but any other non-zero value votes its own value, so 128
                // adds 128.
                const double weight = v == 255 ? 1.0 : v;
                for (int i = 0; i < numAngles; ++i) {
                    const double l = maxRho + x * cosT[i] + y * sinT[i];
                    const int m = static_cast<int>(std::floor(l));
                    double* a = acc.ptr<double>(i);
                    // The vote is split linearly between two bins. For l = 10.3, bin 10 gets
                    // 0.7·weight and bin 11 gets 0.3·weight.
                    a[m] += weight * (m + 1 - l);
                    a[m + 1] += weight * (l - m);
                }
            }
        }
        if (rho < 1) {
            // Only sub-pixel rho steps are smoothed. rho 0.5 gives q 3 with sigma 0.95, and rho
            // 0.25 gives q 5 with sigma 1.25.
            const int q = 1 - 2 * static_cast<int>(-0.5 / rho);
            cv::GaussianBlur(acc, acc, cv::Size(q, q), 0.15 * q + 0.5, 0, cv::BORDER_DEFAULT);
        }

        double maxVal = 0;
        cv::minMaxLoc(acc, nullptr, &maxVal);
        if (!(maxVal > 0)) return;
        cv::Mat acc8;
        // Rescaled so the highest bin becomes 255.
        acc.convertTo(acc8, CV_8U, 255.0 / maxVal);
        // The peak window is 5 distance units wide, for example 5×5 bins at rho 1.
        const int win = std::max(1, static_cast<int>(5 / rho));
        cv::Mat peaks;
        cv::dilate(acc8, peaks, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(win, win)));

        int bestI = -1, bestJ = -1, bestScore = -1;
        for (int i = 0; i < acc.rows; ++i) {
            const uchar* a8 = acc8.ptr<uchar>(i);
            const uchar* d = peaks.ptr<uchar>(i);
            const double* a0 = acc.ptr<double>(i);
            for (int j = 0; j < acc.cols; ++j) {
                // A local maximum in the 8-bit copy whose raw vote reaches threshold. The strict >
                // keeps the first of equal peaks in row-major order, so the smaller angle and then
                // the smaller rho wins.
                if (d[j] <= a8[j] && a0[j] >= threshold && a8[j] > bestScore) {
                    bestScore = a8[j];
                    bestI = i;
                    bestJ = j;
                }
            }
        }
        if (bestI < 0) return;
        DocumentLine line;
        line.theta = thetaMin + bestI * thetaStep;
        line.rho = (bestJ - maxRho) * rho;
        const double c = std::cos(line.theta), s = std::sin(line.theta);
        // The direction (−sin, cos) is perpendicular to the normal. point is the foot of the
        // perpendicular from the origin.
        line.direction = cv::Point2f(static_cast<float>(-s), static_cast<float>(c));
        line.point = cv::Point2f(static_cast<float>(line.rho * c), static_cast<float>(line.rho * s));
        line.score = bestScore;
        out->push_back(line);
    } catch (const cv::Exception&) {
    } catch (const std::exception&) {
    }
}

DocumentLine LineFromPoints(float x1, float y1, float x2, float y2) {
    DocumentLine line;
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len > 0) {
        line.direction = cv::Point2f(static_cast<float>(dx / len), static_cast<float>(dy / len));
    } else {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        line.direction = cv::Point2f(nan, nan);
    }
    line.point = cv::Point2f(x1, y1);
    line.score = 0;
    // A horizontal line, or two equal points, takes the normal at π/2 with rho = y1.
    if (dy == 0) {
        line.theta = kPi / 2;
        line.rho = y1;
    } else {
        const double f = -dx / dy;
        const double o = std::sqrt(f * f + 1);
        // With the cosine part positive, theta is atan(f) in (−π/2, π/2). For (10,0) to (0,10): f
        // = 1, theta = π/4 and rho = 10/√2 ≈ 7.07.
        line.theta = std::atan2(f / o, 1 / o);
        line.rho = (x1 - y1 * dx / dy) / o;
    }
    return line;
}

cv::Point2f IntersectLines(const DocumentLine& l1, const DocumentLine& l2) {
    const double c1 = std::cos(l1.theta), s1 = std::sin(l1.theta);
    const double c2 = std::cos(l2.theta), s2 = std::sin(l2.theta);
    // Cramer's rule on the two normal-form equations. Nearly parallel lines give finite but huge
    // coordinates.
    const double det = c1 * s2 - c2 * s1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (det == 0 || !std::isfinite(det)) return {nan, nan};
    const double x = (l1.rho * s2 - l2.rho * s1) / det;
    // This denominator is −det, which gives y = (rho2·c1 − rho1·c2) / det. For x = 5 (theta 0) and
    // y = 3 (theta π/2) the result is (5, 3).
    const double y = (l1.rho * c2 - l2.rho * c1) / (s1 * c2 - s2 * c1);
    return {static_cast<float>(x), static_cast<float>(y)};
}

cv::Point2f RotatePoint(cv::RotatedRect r, float x, float y) {
    // In image coordinates with y pointing down, a positive angle turns clockwise on screen. At
    // 90°, the point (cx+1, cy) goes to (cx, cy+1).
    const double a = r.angle * kPi / 180.0;
    const double dx = x - r.center.x, dy = y - r.center.y;
    const double c = std::cos(a), s = std::sin(a);
    return {static_cast<float>(r.center.x + dx * c - dy * s),
            static_cast<float>(r.center.y + dx * s + dy * c)};
}

std::vector<cv::Point> RotatedRectOutline(cv::RotatedRect r) {
    // Corners of the unrotated rectangle. For centre (10,10), size 4×2 and angle 0 the outline is
    // (8,9), (12,9), (12,11), (8,11), (8,9).
    const float cx = r.center.x, cy = r.center.y, hw = r.size.width / 2, hh = r.size.height / 2;
    const cv::Point2f corners[4] = {
        {cx - hw, cy - hh}, {cx + hw, cy - hh}, {cx + hw, cy + hh}, {cx - hw, cy + hh}};
    std::vector<cv::Point> outline;
    outline.reserve(5);
    for (int i = 0; i < 5; ++i) {
        // i % 4 repeats the first corner as the fifth point, which closes the outline.
        const cv::Point2f p = RotatePoint(r, corners[i % 4].x, corners[i % 4].y);
        outline.emplace_back(cvRound(p.x), cvRound(p.y));
    }
    return outline;
}

bool CompareLineScore(const DocumentLine& a, const DocumentLine& b) {
    // Greater-than on score, so sorting with it puts the strongest line first.
    return a.score > b.score;
}

bool CompareCornerAngle(const DocumentCorner& a, const DocumentCorner& b) {
    // Ascending angle orders corners around the centroid, starting from angle 0.
    return a.angle < b.angle;
}

}  // namespace imaging
