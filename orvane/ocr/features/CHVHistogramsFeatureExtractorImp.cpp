/*
 * Turns the glyph's column and row ink sums into frequency spectra. HistogramSpectrum builds each
 * zero-padded histogram and runs it through Fft. Extract then copies both spectra, columns first,
 * into one float record, either as real and imaginary rows or as magnitudes, depending on the
 * stored tag.
 */
#include "features/CHVHistogramsFeatureExtractorImp.h"

#include <numbers>
#include <strings.h>
#include <vector>

namespace ocr {

bool Fft(CComplex<float>* a, int n) {
    if (!a || n < 1 || (n & (n - 1)) != 0) return false;
    // Bit-reversal permutation: j tracks the reversed index of i, so for n = 8, i = 1 swaps with 4
    // and i = 3 swaps with 6; the i < j test swaps each pair once.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (int m = 1; m < n; m <<= 1) {
        const double angle = std::numbers::pi / m;
        // The twiddle step is e^(−iπ/m) for butterflies spanning 2m entries, and w advances by it
        // across the half block.
        const CComplex<float> step(static_cast<float>(std::cos(angle)), static_cast<float>(-std::sin(angle)));
        for (int start = 0; start < n; start += 2 * m) {
            CComplex<float> w(1, 0);
            for (int k = 0; k < m; ++k) {
                const CComplex<float> t = w * a[start + k + m];
                const CComplex<float> u = a[start + k];
                a[start + k] += t;
                a[start + k + m] = u - t;
                w *= step;
            }
        }
    }
    return true;
}

namespace {

int PowerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Histogram (sums of the values along each line) with the entries before the first above 0.1 cleared,
// transformed into spectrum (length a power of two >= count).
void HistogramSpectrum(const uint8_t* px, int lines, int length, ptrdiff_t lineStep, ptrdiff_t pixelStep,
                       std::vector<CComplex<float>>& spectrum) {
    // PowerOfTwoAtLeast gives 64 for 64 lines and 16 for 10, so the length passed to Fft is a
    // power of two.
    spectrum.assign(PowerOfTwoAtLeast(lines), CComplex<float>());
    bool started = false;
    for (int i = 0; i < lines; ++i) {
        double sum = 0;
        for (int k = 0; k < length; ++k) sum += px[i * lineStep + k * pixelStep];
        // The sums are whole numbers, so started turns true at the first nonzero line.
        if (sum > 0.1) started = true;
        if (started) spectrum[i] = CComplex<float>(static_cast<float>(sum), 0);
    }
    Fft(spectrum.data(), static_cast<int>(spectrum.size()));
}

}  // namespace

OcrMatrix* CHVHistogramsFeatureExtractorImp::Extract(const OcrMatrix* image, int) {
    if (!IsUsableImage(image, 1, 1)) return nullptr;
    const int R = image->rows, C = image->cols;
    const auto* px = static_cast<const uint8_t*>(image->data);
    std::vector<CComplex<float>> columns, rows;
    try {
        HistogramSpectrum(px, C, R, 1, C, columns);
        HistogramSpectrum(px, R, C, C, 1, rows);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const int n = static_cast<int>(columns.size() + rows.size());
    // strcasecmp ignores case, so "hvh0" also selects the complex output.
    const bool complexOut = strcasecmp(tag_.c_str(), "HVH") == 0 || strcasecmp(tag_.c_str(), "HVH0") == 0;
    OcrMatrix* out = CreateOcrMatrix(4, complexOut ? 2 : 1, n);
    if (!out) return nullptr;
    auto* v = static_cast<float*>(out->data);
    int i = 0;
    for (const auto* spectrum : {&columns, &rows}) {
        for (const CComplex<float>& c : *spectrum) {
            if (complexOut) {
                v[i] = c.Re();
                v[n + i] = c.Im();
            } else {
                v[i] = c.Magnitude();
            }
            ++i;
        }
    }
    return out;
}

}  // namespace ocr
