#include "ImagingCommon.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "ImageBuffers.h"

namespace imaging {

namespace {

// Apertures up to this size count a window's values in bytes (15² = 225).
constexpr int kColumnMedianMaxK = 15;

// The first of 16 counts (bytes, adding up to at most 255) whose running total exceeds limit; the running
// totals go to running. Without a branch per count: a prefix sum in four shifted additions.
inline __attribute__((always_inline)) int FirstAbove(const cv::v_uint8x16& counts, int limit,
                                                     uchar running[16]) {
    const cv::v_uint8x16 zero = cv::v_setzero_u8();
    cv::v_uint8x16 sum = counts;
    sum += cv::v_extract<15>(zero, sum);  // each count plus the one before it
    sum += cv::v_extract<14>(zero, sum);
    sum += cv::v_extract<12>(zero, sum);
    sum += cv::v_extract<8>(zero, sum);
    cv::v_store(running, sum);
    const int above = cv::v_signmask(sum > cv::v_setall_u8(static_cast<uchar>(limit)));
    return above != 0 ? __builtin_ctz(static_cast<unsigned>(above)) : 15;
}

// Rows [r0, r1) of the median over ksize × ksize of an 8-bit image, the border replicated (cv::medianBlur's
// result), from histograms of each column's ksize values: 16 coarse bins (the high four bits) and 256
// levels, moved down a row by taking the leaving row's values out and the entering row's in. A window's
// coarse bins are its columns' summed, slid along the row; the bin that holds the median then gives the
// median's low four bits from the window's 16 levels of that bin, slid along with it while the median
// stays in the bin.
void ColumnHistogramMedian(const cv::Mat& src, cv::Mat& dst, int ksize, int r0, int r1) {
    const int rows = src.rows, cols = src.cols, cn = src.channels(), half = ksize / 2;
    const int positions = cols * cn;
    const int rank = ksize * ksize / 2;  // values below the median
    thread_local std::vector<uchar> levelCounts, binCounts;
    levelCounts.assign(static_cast<size_t>(positions) * 256, 0);
    binCounts.assign(static_cast<size_t>(positions) * 16, 0);
    uchar* levels = levelCounts.data();
    uchar* bins = binCounts.data();
    auto addRow = [&](int y, int step) {
        const uchar* row = src.ptr<uchar>(std::clamp(y, 0, rows - 1));
        for (int p = 0; p < positions; ++p) {
            levels[static_cast<size_t>(p) * 256 + row[p]] += static_cast<uchar>(step);
            bins[static_cast<size_t>(p) * 16 + (row[p] >> 4)] += static_cast<uchar>(step);
        }
    };
    for (int y = r0 - half; y <= r0 + half; ++y) addRow(y, 1);
    // the window's columns for output column x are x - half .. x + half, each clamped into the image
    std::vector<int> column(static_cast<size_t>(cols + 2 * half));
    for (size_t j = 0; j < column.size(); ++j)
        column[j] = std::clamp(static_cast<int>(j) - half, 0, cols - 1);
    // each window column's counts for the channel at hand
    std::vector<const uchar*> columnBins(column.size()), columnLevels(column.size());
    for (int y = r0; y < r1; ++y) {
        if (y > r0 && std::clamp(y - half - 1, 0, rows - 1) != std::clamp(y + half, 0, rows - 1)) {
            addRow(y - half - 1, -1);
            addRow(y + half, 1);
        }
        uchar* out = dst.ptr<uchar>(y);
        for (int c = 0; c < cn; ++c) {
            for (size_t j = 0; j < column.size(); ++j) {
                const size_t at = static_cast<size_t>(column[j]) * cn + c;
                columnBins[j] = bins + at * 16;
                columnLevels[j] = levels + at * 256;
            }
            auto binsOf = [&](int j) { return columnBins[static_cast<size_t>(j)]; };
            auto levelsOf = [&](int j, int bin) { return columnLevels[static_cast<size_t>(j)] + bin * 16; };
            cv::v_uint8x16 window = cv::v_setzero_u8();
            for (int j = 0; j < ksize; ++j) window += cv::v_load(binsOf(j));
            // The window's 16 levels of each bin, brought up to date only when the median falls in it:
            // synced[bin] is the output column they were last summed for (-1: not yet in this row).
            cv::v_uint8x16 fine[16];
            int synced[16];
            std::fill(std::begin(synced), std::end(synced), -1);
            for (int x = 0; x < cols; ++x) {
                if (x > 0) {
                    window += cv::v_load(binsOf(x + ksize - 1));
                    window -= cv::v_load(binsOf(x - 1));
                }
                uchar running[16];
                const int bin = FirstAbove(window, rank, running);
                const int below = bin > 0 ? running[bin - 1] : 0;
                cv::v_uint8x16& f = fine[bin];
                if (synced[bin] < 0 || x - synced[bin] >= ksize) {
                    f = cv::v_setzero_u8();
                    for (int j = 0; j < ksize; ++j) f += cv::v_load(levelsOf(x + j, bin));
                } else {
                    for (int from = synced[bin] + 1; from <= x; ++from) {
                        f += cv::v_load(levelsOf(from + ksize - 1, bin));
                        f -= cv::v_load(levelsOf(from - 1, bin));
                    }
                }
                synced[bin] = x;
                out[x * cn + c] = static_cast<uchar>(bin * 16 + FirstAbove(f, rank - below, running));
            }
        }
    }
}

}  // namespace

cv::Mat ToGrey(const cv::Mat& image) {
    try {
        if (image.empty() || image.depth() != CV_8U) return {};
        if (image.channels() == 1) return image;
        cv::Mat grey = platform::EmptyImage();
        if (image.channels() == 3) {
            cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);  // code 7 on BGR data
        } else if (image.channels() == 4) {
            cv::cvtColor(image, grey, cv::COLOR_RGBA2GRAY);
        } else {
            return {};
        }
        return grey;
    } catch (const cv::Exception&) {
        return {};
    }
}

cv::RotatedRect NormalizeRectAngle(const cv::RotatedRect& r) {
    if (!std::isfinite(r.angle)) return r;
    cv::RotatedRect out = r;
    // Fold into (-180, 180] first, then each 90-degree turn swaps the sides.
    float a = std::fmod(out.angle, 180.0f);
    if (a <= -90.0f) a += 180.0f;
    if (a > 90.0f) a -= 180.0f;
    if (a > 45.0f) {
        a -= 90.0f;
        std::swap(out.size.width, out.size.height);
    } else if (a <= -45.0f) {
        a += 90.0f;
        std::swap(out.size.width, out.size.height);
    }
    out.angle = a;
    return out;
}

cv::Mat MedianFilter(const cv::Mat& src, int ksize) {
    if (src.empty() || ksize < 3 || ksize % 2 == 0) return {};
    try {
        if (ksize > 5 && src.depth() != CV_8U) return {};
        cv::Mat dst = platform::NewImage(src.size(), src.type());
        if (ksize > 5 && ksize <= kColumnMedianMaxK && src.channels() <= 4) {
            ForEachRowStripe(src.rows, 32,
                             [&](int r0, int r1) { ColumnHistogramMedian(src, dst, ksize, r0, r1); });
            return dst;
        }
        const int half = ksize / 2;
        // Each stripe is filtered with `half` real rows above and below it, so only the image's own first
        // and last rows see the replicated border, as in a single pass. The filter treats a view as an
        // image of its own, so the stripe needs no copy.
        ForEachRowStripe(src.rows, std::max(32, ksize * 3), [&](int r0, int r1) {
            thread_local cv::Mat piece;
            const int a0 = std::max(0, r0 - half), a1 = std::min(src.rows, r1 + half);
            cv::medianBlur(src.rowRange(a0, a1), piece, ksize);
            piece.rowRange(r0 - a0, r1 - a0).copyTo(dst.rowRange(r0, r1));
        });
        return dst;
    } catch (const cv::Exception&) {
        return {};
    }
}

double OtsuThreshold(const std::array<uint64_t, 256>& histogram) {
    uint64_t total = 0;
    for (uint64_t n : histogram) total += n;
    if (total == 0) return 0;
    // OpenCV's steps in its order of floating-point operations, so that near ties fall the same way.
    const double scale = 1. / static_cast<double>(total);
    double mu = 0;
    for (int i = 0; i < 256; ++i) mu += i * static_cast<double>(histogram[static_cast<size_t>(i)]);
    mu *= scale;
    double mu1 = 0, q1 = 0, maxSigma = 0, maxVal = 0;
    for (int i = 0; i < 256; ++i) {
        const double p = static_cast<double>(histogram[static_cast<size_t>(i)]) * scale;
        mu1 *= q1;
        q1 += p;
        const double q2 = 1. - q1;
        if (std::min(q1, q2) < FLT_EPSILON || std::max(q1, q2) > 1. - FLT_EPSILON) continue;
        mu1 = (mu1 + i * p) / q1;
        const double mu2 = (mu - q1 * mu1) / q2;
        const double sigma = q1 * q2 * (mu1 - mu2) * (mu1 - mu2);
        if (sigma > maxSigma) {
            maxSigma = sigma;
            maxVal = i;
        }
    }
    return maxVal;
}

void CountLevels(const cv::Mat& image, std::array<uint64_t, 256>* histogram) {
    // four counts in turn, so that a run of one level does not make each count wait for the one before
    uint32_t counts[4][256] = {};
    for (int y = 0; y < image.rows; ++y) {
        const uchar* row = image.ptr<uchar>(y);
        int x = 0;
        for (; x + 4 <= image.cols; x += 4) {
            ++counts[0][row[x]];
            ++counts[1][row[x + 1]];
            ++counts[2][row[x + 2]];
            ++counts[3][row[x + 3]];
        }
        for (; x < image.cols; ++x) ++counts[0][row[x]];
        if (y % 4096 == 4095 || y + 1 == image.rows) {  // before a count of 32 bits could overflow
            for (size_t i = 0; i < 256; ++i) {
                (*histogram)[i] += uint64_t{counts[0][i]} + counts[1][i] + counts[2][i] + counts[3][i];
                counts[0][i] = counts[1][i] = counts[2][i] = counts[3][i] = 0;
            }
        }
    }
}

void ForEachRowStripe(int rows, int minRows, const std::function<void(int first, int last)>& body) {
    if (rows <= 0) return;
    // A few stripes per core, so that a core held up by other work does not hold up the whole image.
    const int cores = std::max(1, cv::getNumThreads());
    const int stripeRows = std::max({1, minRows, (rows + 4 * cores - 1) / (4 * cores)});
    const int stripes = (rows + stripeRows - 1) / stripeRows;
    if (stripes == 1) {
        body(0, rows);
        return;
    }
    // An exception leaves its stripe and is thrown again here, once every stripe has ended.
    std::mutex failureMutex;
    std::exception_ptr failure;
    cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
        for (int s = range.start; s < range.end; ++s) {
            try {
                body(s * stripeRows, std::min(rows, (s + 1) * stripeRows));
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure) failure = std::current_exception();
            }
        }
    });
    if (failure) std::rethrow_exception(failure);
}

}  // namespace imaging
