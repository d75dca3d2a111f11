#pragma once
// Tells how a page under the document camera is turned (0, 90, 180 or 270 degrees clockwise) by
// recognising a few glyph-sized, roughly square ink blobs in each quarter turn with its own engine.
// Used by one thread at a time (the orientation thread); nothing here throws.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "classify/COCREngine.h"
#include "classify/OcrEngineOwner.h"

namespace ocr {

// Pixel-exact quarter turns; an empty image gives an empty image.
cv::Mat RotateImageCounterClockwise(const cv::Mat& image);
cv::Mat RotateImage180(const cv::Mat& image);
cv::Mat RotateImageClockwise(const cv::Mat& image);

class COrientationDetector {
public:
    COrientationDetector() = default;
    ~COrientationDetector() = default;
    COrientationDetector(const COrientationDetector&) = delete;
    COrientationDetector& operator=(const COrientationDetector&) = delete;

    // Loads the template into a new engine (freeing an earlier one); on failure writes
    // "[CDocOCR::Initialize] 初始化字符模板失败" and a newline to the debug output, keeps no engine.
    bool Initialize(const char* templatePath) { return engine_.Load(templatePath); }
    // Takes ownership of an engine that is already loaded (replacing any held one).
    void Adopt(COCREngine* engine) { engine_.Adopt(engine); }
    void Release() { engine_.Release(); }
    // True with *angle the page's clockwise turn (0, 90, 180, 270); false when no decision could be made
    // (*angle is 0 then). The left 30 columns and top 30 rows of frames larger than 60 are ignored.
    bool Detect(cv::Mat frame, int* angle, bool bilevel = false);
    // Recognises an 8-bit glyph (count candidates): labels (GBK) into *labels, distances appended.
    bool RecognizeGlyph(int count, cv::Mat glyph, std::string* labels, std::vector<double>* distances);

private:
    [[maybe_unused]] double unreadRatio_ = 0.2;  // set, never read
    int thresholdOffset_ = 18;
    int minimumBoxArea_ = 484;
    float minimumSideRatio_ = 0.85f;
    OcrEngineOwner engine_;
};

}  // namespace ocr
