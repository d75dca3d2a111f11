/*
 * MQDF character classifier that keeps the template format and results of the plain classifier but
 * speeds up recognition. Load parses the template, then PackClasses copies each class's mean,
 * eigenvectors and weights into one cache-line-aligned store, and PackMeans lays the class means
 * out in blocks of eight, in double and, for L2 and City, in float, when the measurer is one of
 * the three known types. Recognize takes the feature from GlyphFeature (cached per image), lets
 * CoarseStage choose up to limit classes, measures each with Mqdf and writes the labels in
 * ascending distance. AVX paths are chosen at run time through HasAvx. Scratch members are reused
 * across calls.
 */
#include "classify/COCRMQDF.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <typeinfo>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Defined only for GCC-compatible x86-64 builds; the AVX functions below carry a per-function
// target attribute and are called only after HasAvx confirms the processor has AVX.
#define OCR_AVX_LANES 1
#endif

#include "distance/CCityDistanceMeasurerImp.h"
#include "distance/CCosineDistanceMeasurerImp.h"
#include "distance/CL2DistanceMeasurerImp.h"
#include "classify/ClassifierCommon.h"
#include "classify/OcrFactories.h"
#include "classify/TemplateReader.h"

namespace ocr {

namespace {

// Longest text record accepted, in elements; a longer record at the top level or after a '-'
// setting fails Load.
constexpr size_t kTextBuffer = 131;

// Type 5 is read as double elements throughout; data may be null only when the matrix has no
// elements.
bool IsDoubleMatrix(const OcrMatrix* m) {
    return m && m->type == 5 && (m->data || OcrElementCount(m) == 0);
}

// A 1 x 1 double matrix, the form in which a class's divisor and addend are stored.
bool IsScalar(const OcrMatrix* m) {
    return IsDoubleMatrix(m) && m->rows == 1 && m->cols == 1;
}

// Coarse distances of one packed block of kLanes classes: lane j sums class j's terms in element order,
// starting from the same value as the measure's Measure (1 for Cos, else 0), with the mean as the
// measure's first operand. Each lane is an independent IEEE sum, so every result equals the one Measure
// computes. head holds the block's first kHead elements (fewer when n is smaller), tail the rest. L2 and
// City only add terms >= 0, so a partial sum never exceeds the final one: once every lane has reached
// bound, the block stops and false is returned (sums then unset).
constexpr size_t kLanes = 8;
constexpr size_t kHead = 64;       // elements laid out apart from the rest: most blocks stop inside them
// With kHead 64, an L2 or City block looks at the bound after 16, 32, 48 and 64 elements; the tail
// is summed without looks.
constexpr size_t kBoundStep = 16;  // elements between two looks at the bound

#if defined(__SSE2__)
// The eight lanes as four registers of two doubles: s[k] holds lanes 2k and 2k + 1.
struct LaneSums {
    __m128d s[4];
};

// Adds count elements' terms to the eight lanes. The block is element-major, so m moves on by
// kLanes per element while x[i] is broadcast to every lane. Measure 1 is L2, 2 City and 3 Cos, as
// CoarseStage maps them.
inline void Accumulate(int measure, const double* m, const double* x, size_t count, LaneSums& acc) {
    // Only the sign bit is set: XOR with it negates a value exactly, and ANDNOT clears the sign
    // bit, giving the absolute value, as -(m·x) and std::abs do.
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128d s0 = acc.s[0], s1 = acc.s[1], s2 = acc.s[2], s3 = acc.s[3];
    for (size_t i = 0; i < count; ++i, m += kLanes) {
        const __m128d xi = _mm_set1_pd(x[i]);
        const __m128d m0 = _mm_loadu_pd(m), m1 = _mm_loadu_pd(m + 2), m2 = _mm_loadu_pd(m + 4),
                      m3 = _mm_loadu_pd(m + 6);
        if (measure == 3) {  // sum += −(mᵢ·xᵢ)
            s0 = _mm_add_pd(s0, _mm_xor_pd(_mm_mul_pd(m0, xi), sign));
            s1 = _mm_add_pd(s1, _mm_xor_pd(_mm_mul_pd(m1, xi), sign));
            s2 = _mm_add_pd(s2, _mm_xor_pd(_mm_mul_pd(m2, xi), sign));
            s3 = _mm_add_pd(s3, _mm_xor_pd(_mm_mul_pd(m3, xi), sign));
            continue;
        }
        const __m128d d0 = _mm_sub_pd(m0, xi), d1 = _mm_sub_pd(m1, xi), d2 = _mm_sub_pd(m2, xi),
                      d3 = _mm_sub_pd(m3, xi);
        if (measure == 1) {  // sum += d²
            s0 = _mm_add_pd(s0, _mm_mul_pd(d0, d0));
            s1 = _mm_add_pd(s1, _mm_mul_pd(d1, d1));
            s2 = _mm_add_pd(s2, _mm_mul_pd(d2, d2));
            s3 = _mm_add_pd(s3, _mm_mul_pd(d3, d3));
        } else {  // sum += |d|
            s0 = _mm_add_pd(s0, _mm_andnot_pd(sign, d0));
            s1 = _mm_add_pd(s1, _mm_andnot_pd(sign, d1));
            s2 = _mm_add_pd(s2, _mm_andnot_pd(sign, d2));
            s3 = _mm_add_pd(s3, _mm_andnot_pd(sign, d3));
        }
    }
    // The registers are written back, so the next call continues the same sums.
    acc = {{s0, s1, s2, s3}};
}

// cmpge is false for NaN, so a NaN bound or a NaN lane never counts as reached; a mask of 3 means
// both halves of the combined test were set, that is, all eight lanes.
inline bool AllReached(const LaneSums& acc, double bound) {
    const __m128d limit = _mm_set1_pd(bound);
    const __m128d reached =
        _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(acc.s[0], limit), _mm_cmpge_pd(acc.s[1], limit)),
                   _mm_and_pd(_mm_cmpge_pd(acc.s[2], limit), _mm_cmpge_pd(acc.s[3], limit)));
    return _mm_movemask_pd(reached) == 3;
}

// Writes the lanes out in class order, lane j to sums[j].
inline void Store(const LaneSums& acc, double* sums) {
    for (int k = 0; k < 4; ++k) _mm_storeu_pd(sums + 2 * k, acc.s[k]);
}

inline LaneSums Start(double start) {
    const __m128d s = _mm_set1_pd(start);
    return {{s, s, s, s}};
}
#else
struct LaneSums {
    double s[kLanes];
};

// Same terms in the same order as the SSE2 version; d is computed for Cos too but not used there.
inline void Accumulate(int measure, const double* m, const double* x, size_t count, LaneSums& acc) {
    for (size_t i = 0; i < count; ++i, m += kLanes) {
        for (size_t j = 0; j < kLanes; ++j) {
            const double d = m[j] - x[i];
            if (measure == 1)
                acc.s[j] += d * d;
            else if (measure == 2)
                acc.s[j] += std::abs(d);
            else
                acc.s[j] += -(m[j] * x[i]);
        }
    }
}

// !(s >= bound) also holds for NaN, matching the SSE2 comparison.
inline bool AllReached(const LaneSums& acc, double bound) {
    for (double s : acc.s)
        if (!(s >= bound)) return false;
    return true;
}

inline void Store(const LaneSums& acc, double* sums) {
    for (size_t j = 0; j < kLanes; ++j) sums[j] = acc.s[j];
}

inline LaneSums Start(double start) {
    LaneSums acc;
    for (double& s : acc.s) s = start;
    return acc;
}
#endif

// Element i of lane j sits at head[i * kLanes + j] for i < kHead, and at tail[(i − kHead) * kLanes
// + j] after that. Cos sums its head in one pass with no look at the bound, as its terms can be
// negative. Example: n = 200 gives four head chunks of 16, each followed by a look, then 136 tail
// elements; n = 10 gives one chunk of 10 and an empty tail.
bool BlockSums(int measure, const double* head, const double* tail, const double* x, size_t n, double bound,
               double* sums) {
    // Cos starts from 1, as CCosineDistanceMeasurerImp::Measure does.
    LaneSums acc = Start(measure == 3 ? 1.0 : 0.0);
    const size_t headCount = std::min(n, kHead);
    const size_t step = measure == 3 ? headCount : kBoundStep;
    for (size_t i = 0; i < headCount; i += step) {
        const size_t count = std::min(step, headCount - i);
        Accumulate(measure, head + i * kLanes, x + i, count, acc);
        // The block is abandoned before Store, so sums keeps its earlier contents and the caller
        // skips the block.
        if (measure != 3 && AllReached(acc, bound)) return false;
    }
    // x + headCount lines the feature up with the tail's first element.
    Accumulate(measure, tail, x + headCount, n - headCount, acc);
    Store(acc, sums);
    return true;
}

#if defined(OCR_AVX_LANES)
// The same sums four lanes at a time where the processor has AVX. Only separate IEEE multiplies, adds
// and sign operations (no fused multiply-add: the target enables AVX alone), lane by lane in the same
// order, so every sum equals the one above.
struct WideSums {
    // The eight lanes as two registers of four doubles.
    __m256d s[2];
};

// The same per-lane operations as Accumulate, four lanes per instruction.
__attribute__((target("avx"))) inline void WideAccumulate(int measure, const double* m, const double* x,
                                                          size_t count, WideSums& acc) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m256d s0 = acc.s[0], s1 = acc.s[1];
    for (size_t i = 0; i < count; ++i, m += kLanes) {
        const __m256d xi = _mm256_set1_pd(x[i]);
        const __m256d m0 = _mm256_loadu_pd(m), m1 = _mm256_loadu_pd(m + 4);
        if (measure == 3) {
            s0 = _mm256_add_pd(s0, _mm256_xor_pd(_mm256_mul_pd(m0, xi), sign));
            s1 = _mm256_add_pd(s1, _mm256_xor_pd(_mm256_mul_pd(m1, xi), sign));
            continue;
        }
        const __m256d d0 = _mm256_sub_pd(m0, xi), d1 = _mm256_sub_pd(m1, xi);
        if (measure == 1) {
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(d0, d0));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(d1, d1));
        } else {
            s0 = _mm256_add_pd(s0, _mm256_andnot_pd(sign, d0));
            s1 = _mm256_add_pd(s1, _mm256_andnot_pd(sign, d1));
        }
    }
    acc = {{s0, s1}};
}

__attribute__((target("avx"))) bool WideBlockSums(int measure, const double* head, const double* tail,
                                                  const double* x, size_t n, double bound, double* sums) {
    const __m256d start = _mm256_set1_pd(measure == 3 ? 1.0 : 0.0);
    WideSums acc{{start, start}};
    const __m256d limit = _mm256_set1_pd(bound);
    const size_t headCount = std::min(n, kHead);
    const size_t step = measure == 3 ? headCount : kBoundStep;
    for (size_t i = 0; i < headCount; i += step) {
        const size_t count = std::min(step, headCount - i);
        WideAccumulate(measure, head + i * kLanes, x + i, count, acc);
        if (measure != 3) {
            // _CMP_GE_OQ is ordered, so NaN compares false, as in the SSE2 path; 15 means all four
            // bits of the combined test, so all eight lanes.
            const __m256d reached = _mm256_and_pd(_mm256_cmp_pd(acc.s[0], limit, _CMP_GE_OQ),
                                                  _mm256_cmp_pd(acc.s[1], limit, _CMP_GE_OQ));
            if (_mm256_movemask_pd(reached) == 15) return false;
        }
    }
    WideAccumulate(measure, tail, x + headCount, n - headCount, acc);
    _mm256_storeu_pd(sums, acc.s[0]);
    _mm256_storeu_pd(sums + 4, acc.s[1]);
    return true;
}

// The processor is queried once; the static local's initialisation is done on first use and its
// value is kept.
bool HasAvx() {
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
#endif

// Coarse distances of blocks of kLanes classes in single precision (floats element-major), no bound.
#if defined(OCR_AVX_LANES)
__attribute__((target("avx"))) void WideFloatSums(int measure, const float* m, const float* x, size_t n,
                                                  size_t blocks, float* sums) {
    // Blocks follow each other in m, each element-major with kLanes floats per element, and every
    // lane starts from 0 (no Cos). Two accumulators take the even and the odd elements, so the
    // order of additions differs from FloatSums and the two paths can differ in the lowest bits;
    // both serve only the float preselection. Example n = 5: pairs (0, 1) and (2, 3), then element
    // 4 goes into a0.
    const __m256 sign = _mm256_set1_ps(-0.0f);
    for (size_t b = 0; b < blocks; ++b, sums += kLanes) {
        __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
        size_t i = 0;
        if (measure == 1) {
            for (; i + 2 <= n; i += 2, m += 2 * kLanes) {
                const __m256 d0 = _mm256_sub_ps(_mm256_loadu_ps(m), _mm256_broadcast_ss(x + i));
                const __m256 d1 = _mm256_sub_ps(_mm256_loadu_ps(m + kLanes), _mm256_broadcast_ss(x + i + 1));
                a0 = _mm256_add_ps(a0, _mm256_mul_ps(d0, d0));
                a1 = _mm256_add_ps(a1, _mm256_mul_ps(d1, d1));
            }
        } else {
            for (; i + 2 <= n; i += 2, m += 2 * kLanes) {
                const __m256 d0 = _mm256_sub_ps(_mm256_loadu_ps(m), _mm256_broadcast_ss(x + i));
                const __m256 d1 = _mm256_sub_ps(_mm256_loadu_ps(m + kLanes), _mm256_broadcast_ss(x + i + 1));
                a0 = _mm256_add_ps(a0, _mm256_andnot_ps(sign, d0));
                a1 = _mm256_add_ps(a1, _mm256_andnot_ps(sign, d1));
            }
        }
        for (; i < n; ++i, m += kLanes) {
            const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(m), _mm256_broadcast_ss(x + i));
            a0 = _mm256_add_ps(a0, measure == 1 ? _mm256_mul_ps(d, d) : _mm256_andnot_ps(sign, d));
        }
        // The even and odd halves are combined per lane into the block's eight distances.
        _mm256_storeu_ps(sums, _mm256_add_ps(a0, a1));
    }
}
#endif

// The scalar fallback sums each lane element by element. Padding lanes of the last block are
// summed as well; only the first classes entries are read later.
void FloatSums(int measure, const float* m, const float* x, size_t n, size_t blocks, float* sums) {
#if defined(OCR_AVX_LANES)
    if (HasAvx()) {
        WideFloatSums(measure, m, x, n, blocks, sums);
        return;
    }
#endif
    for (size_t b = 0; b < blocks; ++b, sums += kLanes) {
        for (size_t j = 0; j < kLanes; ++j) sums[j] = 0;
        for (size_t i = 0; i < n; ++i, m += kLanes)
            for (size_t j = 0; j < kLanes; ++j) {
                const float d = m[j] - x[i];
                // Measure 1 takes d², any other d's absolute value; Cos never gets here, as
                // PackMeans builds no float copy for it.
                sums[j] += measure == 1 ? d * d : std::abs(d);
            }
    }
}

// BlockSums, four lanes at a time where the processor allows.
bool FastBlockSums(int measure, const double* head, const double* tail, const double* x, size_t n,
                   double bound, double* sums) {
#if defined(OCR_AVX_LANES)
    if (HasAvx()) return WideBlockSums(measure, head, tail, x, n, bound, sums);
#endif
    return BlockSums(measure, head, tail, x, n, bound, sums);
}

// Σ a_i b_i over n elements, in four interleaved sums (independent, so the processor overlaps them).
double SumOfProducts(const double* a, const double* b, int64_t n) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i < n; ++i) s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

// t = Σ w_j y_j² with y_j = SumOfProducts(row j of phi, r, n), added row by row.
double WeightedProjections(const double* phi, const double* w, int k, const double* r, int64_t n) {
    double t = 0;
    for (int j = 0; j < k; ++j) {
        const double y = SumOfProducts(phi + static_cast<size_t>(j) * static_cast<size_t>(n), r, n);
        t += w[j] * y * y;
    }
    return t;
}

#if defined(OCR_AVX_LANES)
// SumOfProducts' four sums as the lanes of one register, the leftover elements added to the first: the
// same products and additions in the same order, so the same result.
__attribute__((target("avx"))) inline double WideFinish(__m256d acc, const double* a, const double* b,
                                                        int64_t i, int64_t n) {
    double s[4];
    _mm256_storeu_pd(s, acc);
    for (; i < n; ++i) s[0] += a[i] * b[i];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// Lane q accumulates the elements i ≡ q (mod 4) with a separate multiply and add, as s_q does in
// SumOfProducts.
__attribute__((target("avx"))) double WideSumOfProducts(const double* a, const double* b, int64_t n) {
    __m256d acc = _mm256_setzero_pd();
    int64_t i = 0;
    for (; i + 4 <= n; i += 4)
        acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i)));
    return WideFinish(acc, a, b, i, n);
}

// WeightedProjections, four rows at a time sharing the loads of r.
__attribute__((target("avx"))) double WideWeightedProjections(const double* phi, const double* w, int k,
                                                              const double* r, int64_t n) {
    const size_t stride = static_cast<size_t>(n);
    double t = 0;
    int j = 0;
    for (; j + 4 <= k; j += 4) {
        const double* p[4];
        for (int q = 0; q < 4; ++q) p[q] = phi + static_cast<size_t>(j + q) * stride;
        __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        int64_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m256d ri = _mm256_loadu_pd(r + i);
            a0 = _mm256_add_pd(a0, _mm256_mul_pd(_mm256_loadu_pd(p[0] + i), ri));
            a1 = _mm256_add_pd(a1, _mm256_mul_pd(_mm256_loadu_pd(p[1] + i), ri));
            a2 = _mm256_add_pd(a2, _mm256_mul_pd(_mm256_loadu_pd(p[2] + i), ri));
            a3 = _mm256_add_pd(a3, _mm256_mul_pd(_mm256_loadu_pd(p[3] + i), ri));
        }
        const double y[4] = {WideFinish(a0, p[0], r, i, n), WideFinish(a1, p[1], r, i, n),
                             WideFinish(a2, p[2], r, i, n), WideFinish(a3, p[3], r, i, n)};
        for (int q = 0; q < 4; ++q) t += w[j + q] * y[q] * y[q];
    }
    for (; j < k; ++j) {
        const double y = WideSumOfProducts(phi + static_cast<size_t>(j) * stride, r, n);
        t += w[j] * y * y;
    }
    return t;
}
#endif

// One element's term of the L2 (measure 1) or City distance.
inline double CoarseTerm(int measure, double diff) {
    // |diff| for City, and for any measure other than 1.
    return measure == 1 ? diff * diff : std::abs(diff);
}

// Asks for the cache lines of the record's data.
inline void Prefetch(const OcrMatrix& m) {
    // One hint per 64 bytes of data; hints change no result. A matrix without elements asks for
    // nothing.
    const auto* p = static_cast<const char*>(m.data);
    const size_t bytes = static_cast<size_t>(OcrElementCount(&m)) * sizeof(double);
    for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(p + b);
}

// MQDFDistance on the records' data; r is room for D doubles.
double Mqdf(const double* x, const double* mean, const double* phi, const double* w, int k, int64_t D,
            double divisor, double addend, double* r) {
    // Precondition: every array holds D doubles, and phi holds k rows of D. Example: x = (3, 4),
    // mean = (1, 1), one row (0, 1), w = (−0.5), divisor 1, addend 2: r = (2, 3), |r|² = 13, y =
    // 3, t = −4.5, result 10.5.
    for (int64_t i = 0; i < D; ++i) r[i] = x[i] - mean[i];
#if defined(OCR_AVX_LANES)
    if (HasAvx())
        return (WideSumOfProducts(r, r, D) + WideWeightedProjections(phi, w, k, r, D)) / divisor + addend;
#endif
    return (SumOfProducts(r, r, D) + WeightedProjections(phi, w, k, r, D)) / divisor + addend;
}

// The limit-th smallest of the classes' float distances d, kept as the top of a heap (smallest) of the
// limit smallest seen so far: nearly every class is turned away by one comparison with the top.
inline void KeepSmallest(float v, size_t limit, std::vector<float>& smallest) {
    // std heaps are max-heaps, so front is the largest kept value and, once limit values are held,
    // the limit-th smallest. Example limit 3 with 5, 1, 4, 2: after 5, 1, 4 the front is 5; 2 < 5
    // pops 5 and pushes 2, and the front becomes 4.
    if (smallest.size() < limit) {
        smallest.push_back(v);
        std::push_heap(smallest.begin(), smallest.end());
    } else if (v < smallest.front()) {
        std::pop_heap(smallest.begin(), smallest.end());
        smallest.back() = v;
        std::push_heap(smallest.begin(), smallest.end());
    }
}

// The largest near distance, from the limit-th smallest.
inline float NearLimit(float limitth) {
    // Example: a limit-th smallest of 200 gives 202 plus the smallest normal float, so even a
    // limit-th smallest of 0 has a positive margin.
    return limitth * 1.01f + std::numeric_limits<float>::min();
}

// The classes (0 < limit < classes) whose distance lies within 1% of the limit-th smallest, in class
// order; false (nothing chosen) when a distance is a NaN or an infinity.
bool PlainSelectNear(const float* d, size_t classes, size_t limit, std::vector<float>& smallest,
                     std::vector<size_t>* near) {
    // For distances of 0 or more, every one of the limit smallest lies within the margin, so at
    // least limit classes are chosen.
    smallest.clear();
    for (size_t c = 0; c < classes; ++c) {
        // A non-finite distance makes NearClasses return false, and CoarseStage then uses the
        // double-precision blocks.
        if (!std::isfinite(d[c])) return false;
        KeepSmallest(d[c], limit, smallest);
    }
    const float within = NearLimit(smallest.front());
    near->clear();
    for (size_t c = 0; c < classes; ++c)
        if (d[c] <= within) near->push_back(c);
    return true;
}

// The candidates WideSelectNear holds at most.
constexpr size_t SelectionRoom(size_t limit) {
    // Example: limit 20 gives room for 88 candidates.
    return 4 * limit + kLanes;
}

#if defined(OCR_AVX_LANES)
// PlainSelectNear with kLanes distances compared at once: the same heap steps for the same classes.
__attribute__((target("avx"))) bool WideSelectNear(const float* d, size_t classes, size_t limit,
                                                   std::vector<float>& smallest, std::vector<size_t>* near) {
    // full counts the classes in whole blocks of eight, e.g. 100 classes give 96 here and 4 for
    // the scalar loops.
    const size_t full = classes / kLanes * kLanes;
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 largest = _mm256_set1_ps(std::numeric_limits<float>::max());
    __m256 bad = _mm256_setzero_ps();
    for (size_t c = 0; c < full; c += kLanes)
        bad = _mm256_or_ps(
            bad, _mm256_cmp_ps(_mm256_andnot_ps(sign, _mm256_loadu_ps(d + c)), largest, _CMP_NLE_UQ));
    if (_mm256_movemask_ps(bad)) return false;
    for (size_t c = full; c < classes; ++c)
        if (!std::isfinite(d[c])) return false;
    // The limit-th smallest value of the multiset: candidates below the limit-th smallest of those kept so
    // far are gathered and cut back to the limit smallest when the room is full (a value not below that
    // one cannot change it).
    smallest.clear();
    // An infinite bound lets every finite distance in until the first cut.
    float bound = std::numeric_limits<float>::infinity();
    const auto cut = [&] {
        std::nth_element(smallest.begin(), smallest.begin() + static_cast<ptrdiff_t>(limit - 1),
                         smallest.end());
        smallest.resize(limit);
        bound = smallest.back();
    };
    size_t c = 0;
    for (; c < full; c += kLanes) {
        const __m256 v = _mm256_loadu_ps(d + c);
        unsigned below =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(v, _mm256_set1_ps(bound), _CMP_LT_OQ)));
        if (!below) continue;
        // Cutting before up to eight more pushes keeps the size within SelectionRoom(limit): with
        // limit 20, once 81 are held the next block first cuts back to 20.
        if (smallest.size() + kLanes > SelectionRoom(limit)) cut();
        // Clearing the lowest set bit each time pushes the lanes in class order.
        for (; below; below &= below - 1)
            smallest.push_back(d[c + static_cast<size_t>(__builtin_ctz(below))]);
    }
    // The leftover classes go in unconditionally; the final cut then leaves bound at the limit-th
    // smallest of all distances.
    for (; c < classes; ++c) smallest.push_back(d[c]);
    cut();
    const float within = NearLimit(bound);
    near->clear();
    // The near classes are gathered in class order, as PlainSelectNear gathers them.
    for (c = 0; c < full; c += kLanes) {
        unsigned inside = static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(d + c), _mm256_set1_ps(within), _CMP_LE_OQ)));
        for (; inside; inside &= inside - 1) near->push_back(c + static_cast<size_t>(__builtin_ctz(inside)));
    }
    for (; c < classes; ++c)
        if (d[c] <= within) near->push_back(c);
    return true;
}
#endif

bool SelectNear(const float* d, size_t classes, size_t limit, std::vector<float>& smallest,
                std::vector<size_t>* near) {
#if defined(OCR_AVX_LANES)
    // Dispatches to the AVX selection when the processor has it, else to the heap version.
    if (HasAvx()) return WideSelectNear(d, classes, limit, smallest, near);
#endif
    return PlainSelectNear(d, classes, limit, smallest, near);
}

}  // namespace

// D comes from x; mean and eigenvectors must match it, which ReadClass and Recognize's
// element-count check ensure.
double MQDFDistance(const OcrMatrix* x, const OcrMatrix* mean, const OcrMatrix* eigenvectors,
                    const OcrMatrix* weights, double divisor, double addend) {
    const int64_t D = OcrElementCount(x);
    // The residual: on the stack for the usual sizes.
    double local[256];
    std::vector<double> heap;
    double* r = local;
    if (D > 256) {
        heap.resize(static_cast<size_t>(D));
        r = heap.data();
    }
    return Mqdf(static_cast<const double*>(x->data), static_cast<const double*>(mean->data),
                static_cast<const double*>(eigenvectors->data), static_cast<const double*>(weights->data),
                eigenvectors->rows, D, divisor, addend, r);
}

COCRMQDF::~COCRMQDF() {
    Release();
}

// The models hold copies of matrix headers whose data lies in classStore_ or in the records of
// loadedRecords_, so deleting models_ frees no data; the store and the records free it. Swapping
// with an empty vector gives the memory back, which clear alone would not.
void COCRMQDF::Release() {
    delete models_;
    models_ = nullptr;
    loadedRecords_.clear();
    std::vector<double>().swap(classStore_);
    delete labels_;
    labels_ = nullptr;
    FreeOcrMatrix(&transform_);
    packedMeasure_ = CoarseMeasure::None;
    std::vector<double>().swap(packedMeans_);
    std::vector<float>().swap(packedFloats_);
    std::vector<unsigned char>().swap(lastImage_);
    lastFeature_.reset();
    delete normalizer_;
    normalizer_ = nullptr;
    delete extractor_;
    extractor_ = nullptr;
    delete measurer_;
    measurer_ = nullptr;
    cosine_ = false;
}

// Reads the five records that follow a '+' label: mean, eigenvectors, weights, divisor and addend.
// Any missing or malformed record fails the class and the load; parts owns the records until they
// move into loadedRecords_, so a failure frees them.
bool COCRMQDF::ReadClass(CFileOperator* op, const std::string& label) {
    OcrMatrixPtr parts[5];
    for (auto& p : parts) {
        p.reset(op->ReadRecord());
        if (!p) return false;
    }
    const OcrMatrix *mean = parts[0].get(), *phi = parts[1].get(), *weights = parts[2].get();
    if (!IsDoubleMatrix(mean) || !IsDoubleMatrix(phi) || !IsDoubleMatrix(weights)) return false;
    if (!IsScalar(parts[3].get()) || !IsScalar(parts[4].get())) return false;
    const int64_t D = OcrElementCount(mean);
    // Each of the k eigenvector rows must be as long as the mean, and weights must give a value
    // for every row.
    if (D < 1 || phi->cols != D || OcrElementCount(weights) < phi->rows) return false;
    // Every class mean must have the first class's shape, so one feature is measured against all
    // of them.
    if (!models_->empty()) {
        const OcrMatrix& first = models_->front().mean;
        if (first.rows != mean->rows || first.cols != mean->cols) return false;
    }
    const double divisor = *static_cast<const double*>(parts[3]->data);
    const double addend = *static_cast<const double*>(parts[4]->data);
    // A zero or non-finite divisor, or a non-finite addend, would make this class's MQDF distance
    // infinite or NaN.
    if (!std::isfinite(divisor) || divisor == 0.0 || !std::isfinite(addend)) return false;
    try {
        // Reserving first means the three record pushes after the try cannot throw once the model
        // has been added.
        loadedRecords_.reserve(loadedRecords_.size() + 3);
        labels_->push_back(label);
        // The model copies the three matrix headers; their data stays owned by the records.
        models_->push_back({*mean, *phi, *weights, divisor, addend});
    } catch (const std::bad_alloc&) {
        // The label is taken back so labels_ and models_ stay the same length, and index i names
        // one class in both.
        if (labels_->size() > models_->size()) labels_->pop_back();
        return false;
    }
    for (int i = 0; i < 3; ++i) loadedRecords_.push_back(std::move(parts[i]));
    return true;
}

bool COCRMQDF::Consistent() const {
    if (!models_ || models_->empty()) return false;
    // Usable only with at least one class and a transform, if any, whose row count equals the
    // class means' element count.
    if (transform_ && transform_->rows != OcrElementCount(&models_->front().mean)) return false;
    return true;
}

// Reads records until the file ends or one is rejected; records that fit no branch are skipped.
// Settings may come in any order, and a later one replaces the earlier object. Packing follows the
// parse.
bool COCRMQDF::Load(const char* templatePath) {
    std::unique_ptr<CFileOperator> op = OpenTemplateFile(templatePath);
    if (!op) return false;
    bool ok = true;
    while (ok) {
        OcrMatrixPtr record(op->ReadRecord());
        if (!record) break;
        if (!IsTextRecord(record.get()) ||
            OcrElementCount(record.get()) > static_cast<int64_t>(kTextBuffer)) {
            ok = false;
            break;
        }
        const std::string text = RecordText(record.get());
        // The header may come more than once; the lists are created only the first time.
        if (EqualsNoCase(text, "NEW:MQDF") || EqualsNoCase(text, "NEW:RLDA_PLUS_MQDF")) {
            try {
                if (!models_) models_ = new std::vector<MqdfClassModel>;
                if (!labels_) labels_ = new std::vector<std::string>;
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        } else if (!text.empty() && text[0] == '+') {
            // A class needs the header's lists first and a label of exactly two bytes, as in '+'
            // followed by one two-byte GBK code.
            ok = models_ && labels_ && text.size() == 3 && ReadClass(op.get(), text.substr(1));
        } else if (text.size() >= 2 && text[0] == '-') {
            // OR with 0x20 lowercases an ASCII letter, so "-F" and "-f" both select the extractor;
            // only the second character is looked at.
            const char setting = static_cast<char>(text[1] | 0x20);
            const bool isTransform = EqualsNoCase(text, "-TRS");
            // An unknown setting is skipped without reading the record after it.
            if (setting != 'f' && setting != 'n' && setting != 's' && !isTransform) continue;
            OcrMatrixPtr next(op->ReadRecord());
            if (!next) {
                ok = false;
                break;
            }
            if (isTransform) {
                if (!IsDoubleMatrix(next.get())) {
                    ok = false;
                    break;
                }
                FreeOcrMatrix(&transform_);
                transform_ = next.release();
                continue;
            }
            if (next->type != 1 || OcrElementCount(next.get()) > static_cast<int64_t>(kTextBuffer)) {
                ok = false;
                break;
            }
            const std::string tag = RecordText(next.get());
            if (setting == 'f') {
                delete extractor_;
                extractor_ = CreateFeatureExtractor(tag);
            } else if (setting == 'n') {
                delete normalizer_;
                normalizer_ = CreateImageNormalizer(tag);
            } else {
                delete measurer_;
                measurer_ = CreateDistanceMeasurer(tag);
                // cosine_ is passed on to ComputeGlyphFeature.
                cosine_ = EqualsNoCase(tag, "Cos");
            }
        }
    }
    op->Close();
    // Packing runs even when the parse failed; Load still returns false then.
    PackClasses();
    PackMeans();
    // Consistent runs after a clean end of file too, so a template without classes fails.
    return ok && Consistent();
}

// Copies every class's mean, eigenvectors and weights into one store, each part starting on a
// 64-byte boundary, and points the models there. Example: a mean of 160 doubles takes 160 and
// weights of 10 take 16.
void COCRMQDF::PackClasses() {
    if (!models_) return;
    constexpr size_t kLine = 64 / sizeof(double);  // doubles per cache line
    const auto rounded = [](const OcrMatrix& m) {
        return (static_cast<size_t>(OcrElementCount(&m)) + kLine - 1) / kLine * kLine;
    };
    // One extra line, as the start is moved by up to seven doubles.
    size_t total = kLine;  // room to move the start onto a line
    for (const MqdfClassModel& m : *models_)
        total += rounded(m.mean) + rounded(m.eigenvectors) + rounded(m.weights);
    std::vector<double> store;
    try {
        store.assign(total, 0.0);
    } catch (const std::bad_alloc&) {
        return;  // the models keep pointing into the records read
    }
    // The offset into its line, in doubles: a store at an address that is 16 past a 64-byte
    // boundary is 2 doubles in, so the parts start 6 doubles later.
    const size_t misalignment = reinterpret_cast<uintptr_t>(store.data()) % 64 / sizeof(double);
    double* next = store.data() + (misalignment ? kLine - misalignment : 0);
    for (MqdfClassModel& model : *models_) {
        for (OcrMatrix* part : {&model.mean, &model.eigenvectors, &model.weights}) {
            const size_t count = static_cast<size_t>(OcrElementCount(part));
            if (count) std::copy_n(static_cast<const double*>(part->data), count, next);
            // A part without elements still gets a pointer into the store.
            part->data = next;
            next += rounded(*part);
        }
    }
    classStore_.swap(store);
    // The models now point into the store, so the records' own data can go.
    loadedRecords_.clear();
}

// Resets first, so a layout from an earlier load is never used. The type must match one of the
// three measurer types exactly; otherwise CoarseStage calls Measure class by class.
void COCRMQDF::PackMeans() {
    packedMeasure_ = CoarseMeasure::None;
    floatDistances_.clear();
    std::vector<double>().swap(packedMeans_);
    std::vector<float>().swap(packedFloats_);
    if (!models_ || models_->empty() || !measurer_) return;
    CoarseMeasure kind = CoarseMeasure::None;
    const std::type_info& type = typeid(*measurer_);
    if (type == typeid(CL2DistanceMeasurerImp)) kind = CoarseMeasure::L2;
    if (type == typeid(CCityDistanceMeasurerImp)) kind = CoarseMeasure::City;
    if (type == typeid(CCosineDistanceMeasurerImp)) kind = CoarseMeasure::Cos;
    if (kind == CoarseMeasure::None) return;
    const std::vector<MqdfClassModel>& models = *models_;
    const size_t n = static_cast<size_t>(OcrElementCount(&models.front().mean));
    // Classes are taken eight per block; the padding lanes of the last block stay 0.
    const size_t blocks = (models.size() + kLanes - 1) / kLanes;
    try {
        packedMeans_.assign(blocks * kLanes * n, 0.0);
    } catch (const std::bad_alloc&) {
        return;  // the coarse stage then measures class by class
    }
    const size_t headCount = std::min(n, kHead);
    for (size_t c = 0; c < models.size(); ++c) {
        const auto* mean = static_cast<const double*>(models[c].mean.data);
        const size_t b = c / kLanes, j = c % kLanes;
        // The heads of all blocks come first, then all tails. Example n = 200 with 3 blocks: the
        // head region holds 3 × 8 × 64 doubles, each tail 8 × 136, and class 10 is lane 2 of block
        // 1.
        double* head = packedMeans_.data() + b * kLanes * headCount;
        double* tail = packedMeans_.data() + blocks * kLanes * headCount + b * kLanes * (n - headCount);
        for (size_t i = 0; i < headCount; ++i) head[i * kLanes + j] = mean[i];
        for (size_t i = headCount; i < n; ++i) tail[(i - headCount) * kLanes + j] = mean[i];
    }
    packedMeasure_ = kind;
    // Cos gets no float copy, as only L2 and City use the float preselection.
    if (kind == CoarseMeasure::Cos) return;
    try {
        packedFloats_.assign(blocks * kLanes * n, 0.0f);
    } catch (const std::bad_alloc&) {
        return;  // the coarse stage then measures every class in double precision
    }
    for (size_t c = 0; c < models.size(); ++c) {
        const auto* mean = static_cast<const double*>(models[c].mean.data);
        // Float blocks are not split: block b starts at b × kLanes × n and is element-major.
        float* block = packedFloats_.data() + (c / kLanes) * kLanes * n;
        for (size_t i = 0; i < n; ++i) block[i * kLanes + c % kLanes] = static_cast<float>(mean[i]);
    }
}

// Chooses the classes whose single-precision distance is near the limit-th smallest. It works only
// with limit above 0, more classes than limit and the float copy in place; false otherwise, and
// also when a distance is not finite.
bool COCRMQDF::NearClasses(int measure, const double* x, size_t n, size_t limit, std::vector<size_t>* near) {
    const size_t classes = models_->size();
    const size_t blocks = (classes + kLanes - 1) / kLanes;
    if (limit == 0 || classes <= limit || packedFloats_.size() != blocks * kLanes * n) return false;
    // The distances stay while the feature in single precision is the same bits (the page recogniser asks
    // about a glyph a second time for more answers).
    single_.resize(n);
    for (size_t i = 0; i < n; ++i) single_[i] = static_cast<float>(x[i]);
    // The cache is keyed on the feature's float bits; PackMeans empties floatDistances_, so a new
    // load never reuses distances. single_ and floatFeature_ swap, so neither is reallocated each
    // call.
    if (floatDistances_.size() != blocks * kLanes || floatFeature_.size() != n ||
        std::memcmp(single_.data(), floatFeature_.data(), n * sizeof(float)) != 0) {
        floatFeature_.swap(single_);
        floatDistances_.resize(blocks * kLanes);
        FloatSums(measure, packedFloats_.data(), floatFeature_.data(), n, blocks, floatDistances_.data());
    }
    // Reserved to the most WideSelectNear holds, so its pushes do not reallocate.
    smallest_.reserve(SelectionRoom(limit));
    return SelectNear(floatDistances_.data(), classes, limit, smallest_, near);
}

// The feature is recomputed only when the image bytes or size differ from the previous call's. It
// is owned by lastFeature_ and stays valid until the next call or Release.
const OcrMatrix* COCRMQDF::GlyphFeature(const unsigned char* image, int width, int height) {
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (lastFeature_ && width == lastWidth_ && height == lastHeight_ && lastImage_.size() == size &&
        std::equal(lastImage_.begin(), lastImage_.end(), image))
        return lastFeature_.get();
    lastFeature_.reset(
        ComputeGlyphFeature(image, width, height, normalizer_, extractor_, transform_, cosine_));
    if (!lastFeature_) return nullptr;
    try {
        lastImage_.assign(image, image + size);
    } catch (const std::bad_alloc&) {
        // With no copy of the image kept, the size test fails next time, so the feature is
        // recomputed.
        std::vector<unsigned char>().swap(lastImage_);
    }
    lastWidth_ = width;
    lastHeight_ = height;
    return lastFeature_.get();
}

// Offers classes to coarse along one of three paths: float preselection then double sums of the
// near classes, packed block sums with a bound, or Measure class by class. False only when Measure
// fails.
bool COCRMQDF::CoarseStage(const OcrMatrix* feature, BoundedCandidates<size_t>& coarse, size_t limit) {
    const std::vector<MqdfClassModel>& models = *models_;
    const OcrMatrix* first = &models.front().mean;
    const size_t n = static_cast<size_t>(OcrElementCount(first));
    const size_t blocks = (models.size() + kLanes - 1) / kLanes;
    const size_t headCount = std::min(n, kHead);
    // The packed paths need a known measure, a double feature with the means' shape and the packed
    // means in place.
    if (packedMeasure_ != CoarseMeasure::None && feature->type == 5 && feature->data &&
        feature->rows == first->rows && feature->cols == first->cols &&
        packedMeans_.size() == blocks * kLanes * n) {
        // The codes 1 (L2), 2 (City) and 3 (Cos) used by the block functions.
        const int measure = packedMeasure_ == CoarseMeasure::L2     ? 1
                            : packedMeasure_ == CoarseMeasure::City ? 2
                                                                    : 3;
        const auto* x = static_cast<const double*>(feature->data);
        std::vector<size_t>& near = near_;
        // Cos and a false NearClasses both fall through to the block sums below.
        if (measure != 3 && NearClasses(measure, x, n, limit, &near)) {
            // Only the near classes can enter; they are measured in double precision, element by element
            // as Measure does, and offered in class order. Their means are fetched all at once first.
            // Four classes are summed side by side, each in its own element order.
            for (const size_t c : near) Prefetch(models[c].mean);
            const auto meanOf = [&](size_t k) {
                return static_cast<const double*>(models[near[k]].mean.data);
            };
            size_t k = 0;
            // near is in class order, so the classes are offered in class order.
            for (; k + 4 <= near.size(); k += 4) {
                const double *m0 = meanOf(k), *m1 = meanOf(k + 1), *m2 = meanOf(k + 2), *m3 = meanOf(k + 3);
                double d[4] = {0, 0, 0, 0};
                for (size_t i = 0; i < n; ++i) {
                    d[0] += CoarseTerm(measure, m0[i] - x[i]);
                    d[1] += CoarseTerm(measure, m1[i] - x[i]);
                    d[2] += CoarseTerm(measure, m2[i] - x[i]);
                    d[3] += CoarseTerm(measure, m3[i] - x[i]);
                }
                for (size_t j = 0; j < 4; ++j) coarse.Offer(d[j], near[k + j]);
            }
            for (; k < near.size(); ++k) {
                const double* m = meanOf(k);
                double d = 0;
                for (size_t i = 0; i < n; ++i) d += CoarseTerm(measure, m[i] - x[i]);
                coarse.Offer(d, near[k]);
            }
            return true;
        }
        // held is the candidates' own map, so the bound tightens as each block is offered.
        std::map<double, size_t>& held = coarse.Entries();
        double sums[kLanes];
        for (size_t b = 0; b < blocks; ++b) {
            // A distance not below the largest held one, once the list is full, never enters it; before
            // that there is no bound (NaN: no sum reaches it, not even an infinite one, which may enter).
            const double bound = held.size() >= limit ? std::prev(held.end())->first
                                                      : std::numeric_limits<double>::quiet_NaN();
            const double* head = packedMeans_.data() + b * kLanes * headCount;
            const double* tail =
                packedMeans_.data() + blocks * kLanes * headCount + b * kLanes * (n - headCount);
            if (!FastBlockSums(measure, head, tail, x, n, bound, sums)) continue;
            // j stops at the class count, so the padding lanes of the last block are never
            // offered.
            for (size_t j = 0; j < kLanes && b * kLanes + j < models.size(); ++j)
                coarse.Offer(sums[j], b * kLanes + j);
        }
        return true;
    }
    for (size_t i = 0; i < models.size(); ++i) {
        double d = 0;
        // The mean is the measure's first operand; one failed measure fails recognition.
        if (measurer_->Measure(&models[i].mean, feature, &d) != 0) return false;
        coarse.Offer(d, i);
    }
    return true;
}

bool COCRMQDF::Recognize(const unsigned char* image, int width, int height, char* labels, int count,
                         double* distances) {
    if (count < 1) return false;  // the caller's buffer has no room for a label
    if (!normalizer_ || !extractor_ || !measurer_ || !labels || !Consistent()) return false;
    if (!ImageHasInk(image, width, height)) return false;
    // The feature may be the one cached from the previous call.
    const OcrMatrix* feature = GlyphFeature(image, width, height);
    if (!feature) return false;
    const std::vector<MqdfClassModel>& models = *models_;
    if (OcrElementCount(feature) != OcrElementCount(&models.front().mean)) return false;
    try {
        // At least 20 classes reach the fine stage, more when count is larger: count 5 gives 20,
        // count 30 gives 30.
        const size_t limit = count >= 20 ? static_cast<size_t>(count) : 20;
        BoundedCandidates<size_t> coarse(limit);
        if (!CoarseStage(feature, coarse, limit)) return false;
        // The fine distances in ascending order, each once: the first class measured at a distance keeps it.
        fine_.clear();
        const int64_t D = OcrElementCount(feature);
        residual_.resize(static_cast<size_t>(D));
        kept_.clear();
        // The coarse map's order, so the fine stage measures the kept classes by ascending coarse
        // distance.
        for (const auto& entry : coarse.Entries()) kept_.push_back(entry.second);
        // The kept classes' eigenvectors mostly come from memory: the next class is fetched while one is
        // measured.
        if (!kept_.empty()) Prefetch(models[kept_.front()].eigenvectors);
        for (size_t e = 0; e < kept_.size(); ++e) {
            if (e + 1 < kept_.size()) Prefetch(models[kept_[e + 1]].eigenvectors);
            const MqdfClassModel& m = models[kept_[e]];
            // residual_ is the room of D doubles that Mqdf needs.
            const double q = Mqdf(
                static_cast<const double*>(feature->data), static_cast<const double*>(m.mean.data),
                static_cast<const double*>(m.eigenvectors.data), static_cast<const double*>(m.weights.data),
                m.eigenvectors.rows, D, m.divisor, m.addend, residual_.data());
            // q != q holds only for NaN, so classes with a NaN distance are dropped.
            if (q != q) continue;
            const auto at = std::lower_bound(fine_.begin(), fine_.end(), q,
                                             [](const auto& entry, double v) { return entry.first < v; });
            // fine_ stays sorted by distance; it holds pointers into labels_, which stay valid
            // until Release.
            if (at == fine_.end() || at->first != q) fine_.insert(at, {q, &(*labels_)[kept_[e]]});
        }
        if (fine_.empty()) return false;
        WriteCandidates(fine_, labels, count, distances);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace ocr
