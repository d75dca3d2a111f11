#pragma once
// What the recognition benchmark hands both recognisers, and how it weighs Tesseract's readings: one
// encoded image whose bytes Tesseract reads from a file and our recogniser decodes in memory, and
// Tesseract run in each page segmentation mode its users run, compared by the best of them.
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace evaluation {

// Tesseract's page segmentation modes as its users run them: 3 (automatic layout, its default), 4 (one
// column of text of varied sizes) and 6 (one uniform block of text).
inline constexpr int kTesseractModes[] = {3, 4, 6};

// The shell command that reads imagePath with Tesseract's simplified-Chinese model in the given mode on one
// thread (as our recogniser runs), the text on its standard output. No allocator setting: both sides run
// under the C library's defaults.
std::string TesseractCommand(const std::string& imagePath, int mode);

// One encoded image: a camera's JPEG as it came, or a rendered page as PNG (lossless).
struct EncodedImage {
    std::vector<unsigned char> bytes;
    std::string extension;  // ".png" or ".jpg"
};

EncodedImage EncodePng(const cv::Mat& image);
// image as a JPEG of the quality (as a camera gives its frames).
EncodedImage EncodeJpeg(const cv::Mat& image, int quality);
// What our recogniser reads: the bytes decoded, grey images grey and colour ones colour.
cv::Mat Decode(const EncodedImage& image);
// The bytes as they stand into path (the file Tesseract reads); false when it cannot be written.
bool WriteEncoded(const EncodedImage& image, const std::string& path);

double Median(std::vector<double> values);
double Mean(const std::vector<double>& values);

// Of per-mode character error rates over one set of pages, the mode with the lowest median; ties go to the
// lower mean, then to the mode listed first. 0 when no mode has a reading.
int BestMode(const std::map<int, std::vector<double>>& cerByMode);

}  // namespace evaluation
