/*
 * Gets one page ready for both recognisers and sums up Tesseract's scores. An image is encoded
 * once, as PNG or JPEG. The same bytes are either written to a file for the shell command or
 * decoded in memory. The per-mode error rates are then reduced with Median and Mean so that
 * BestMode can choose a mode.
 */
#include "EvalInputs.h"

#include <algorithm>
#include <fstream>

#include <opencv2/imgcodecs.hpp>

namespace evaluation {

std::string TesseractCommand(const std::string& imagePath, int mode) {
    // The path is wrapped in single quotes for the shell, and stderr is thrown away, so only the
    // recognised text reaches the caller.
    return "OMP_THREAD_LIMIT=1 tesseract '" + imagePath + "' stdout -l chi_sim --psm " +
           std::to_string(mode) + " 2>/dev/null";
}

EncodedImage EncodePng(const cv::Mat& image) {
    EncodedImage out;
    out.extension = ".png";
    cv::imencode(out.extension, image, out.bytes);
    return out;
}

EncodedImage EncodeJpeg(const cv::Mat& image, int quality) {
    EncodedImage out;
    out.extension = ".jpg";
    cv::imencode(out.extension, image, out.bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    return out;
}

cv::Mat Decode(const EncodedImage& image) {
    return cv::imdecode(image.bytes, cv::IMREAD_UNCHANGED);
}

bool WriteEncoded(const EncodedImage& image, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.bytes.data()),
              static_cast<std::streamsize>(image.bytes.size()));
    return static_cast<bool>(out);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Works on a sorted copy, and an even count averages the middle pair: {4, 1, 3, 2} gives (2 +
    // 3) / 2 = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Mean(const std::vector<double>& values) {
    double s = 0;
    for (const double v : values) s += v;
    return values.empty() ? 0 : s / static_cast<double>(values.size());
}

int BestMode(const std::map<int, std::vector<double>>& cerByMode) {
    int best = 0;
    double bestMedian = 0, bestMean = 0;
    // Goes through the modes in their listed order, so a later mode replaces an earlier one only
    // when its median is strictly lower, or its median is equal and its mean strictly lower. best
    // == 0 means no mode has been taken yet.
    for (const int mode : kTesseractModes) {
        const auto found = cerByMode.find(mode);
        if (found == cerByMode.end() || found->second.empty()) continue;
        const double median = Median(found->second), mean = Mean(found->second);
        if (best == 0 || median < bestMedian || (median == bestMedian && mean < bestMean)) {
            best = mode;
            bestMedian = median;
            bestMean = mean;
        }
    }
    return best;
}

}  // namespace evaluation
