#pragma once
// Camera-like degradation of grey images (paper 255, ink 0), shared by the training samples, the accuracy
// test and the benchmark.
#include <random>

#include <opencv2/core.hpp>

namespace ocrtpl {

struct Degradation {
    double scaleX = 1.0;  // resize factors (small scaling)
    double scaleY = 1.0;
    int paper = 255;  // grey levels the rendering's paper and ink are mapped to
    int ink = 0;
    double shading = 0.0;     // depth of a linear illumination fall-off across the image, 0-1
    double shadingAngle = 0;  // its direction, radians
    double blurSigma = 0.0;   // Gaussian blur
    double noiseSigma = 0.0;  // additive Gaussian noise, grey levels
    bool jpeg70 = false;      // JPEG round trip at quality 70
};

// Random degradation for one training sample (mild to strong).
Degradation RandomDegradation(std::mt19937& rng);
// The benchmark's and the test's degraded page: blur, shading, noise and JPEG 70.
Degradation PageDegradation();

// Applies d in the order scaling, grey levels, shading, blur, noise, JPEG. Returns a new image.
cv::Mat Degrade(const cv::Mat& grey, const Degradation& d, std::mt19937& rng);

}  // namespace ocrtpl
