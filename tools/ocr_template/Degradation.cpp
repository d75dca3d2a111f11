#include "Degradation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace ocrtpl {

Degradation RandomDegradation(std::mt19937& rng) {
    // Blur as a document camera gives it (sigma up to 1.2, in two samples of three): the stroke threshold
    // then loses thin strokes, and the classifier learns glyphs as it will be handed them. The camera
    // blurs by image pixels, so small type suffers most; blurred as rarely and as little as large type
    // needs, the thin strokes of a small kai face came out of the classifier as other characters.
    std::uniform_real_distribution<double> u(0, 1);
    Degradation d;
    d.scaleX = 0.9 + 0.2 * u(rng);
    d.scaleY = d.scaleX * (0.94 + 0.12 * u(rng));
    d.paper = 190 + static_cast<int>(65 * u(rng));
    d.ink = static_cast<int>(90 * u(rng) * u(rng));
    d.shading = u(rng) < 0.3 ? 0.25 * u(rng) : 0.0;
    d.shadingAngle = 6.283 * u(rng);
    d.blurSigma = u(rng) < 0.65 ? 0.3 + 0.9 * u(rng) : 0.0;
    d.noiseSigma = u(rng) < 0.5 ? 8 * u(rng) : 0.0;
    d.jpeg70 = u(rng) < 0.4;
    return d;
}

Degradation PageDegradation() {
    Degradation d;
    d.paper = 230;
    d.ink = 40;
    d.shading = 0.2;
    d.shadingAngle = 0.6;
    d.blurSigma = 0.5;
    d.noiseSigma = 3;
    d.jpeg70 = true;
    return d;
}

cv::Mat Degrade(const cv::Mat& grey, const Degradation& d, std::mt19937& rng) {
    cv::Mat img;
    if (d.scaleX != 1.0 || d.scaleY != 1.0) {
        const int w = std::max(1, static_cast<int>(std::lround(grey.cols * d.scaleX)));
        const int h = std::max(1, static_cast<int>(std::lround(grey.rows * d.scaleY)));
        cv::resize(grey, img, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    } else {
        img = grey.clone();
    }
    cv::Mat f;
    img.convertTo(f, CV_32F, (d.paper - d.ink) / 255.0, d.ink);
    if (d.shading > 0) {
        const double cx = std::cos(d.shadingAngle), cy = std::sin(d.shadingAngle);
        const double span = std::abs(cx) * f.cols + std::abs(cy) * f.rows + 1;
        const double offset = std::min(0.0, cx * f.cols) + std::min(0.0, cy * f.rows);
        for (int r = 0; r < f.rows; ++r) {
            float* row = f.ptr<float>(r);
            for (int c = 0; c < f.cols; ++c) {
                const double t = (cx * c + cy * r - offset) / span;
                row[c] = static_cast<float>(row[c] * (1.0 - d.shading * t));
            }
        }
    }
    if (d.blurSigma > 0) cv::GaussianBlur(f, f, cv::Size(0, 0), d.blurSigma);
    if (d.noiseSigma > 0) {
        cv::Mat noise(f.size(), CV_32F);
        std::normal_distribution<float> n(0, static_cast<float>(d.noiseSigma));
        for (auto it = noise.begin<float>(); it != noise.end<float>(); ++it) *it = n(rng);
        f += noise;
    }
    f.convertTo(img, CV_8U);
    if (d.jpeg70) {
        std::vector<uchar> bytes;
        cv::imencode(".jpg", img, bytes, {cv::IMWRITE_JPEG_QUALITY, 70});
        img = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
    }
    return img;
}

}  // namespace ocrtpl
