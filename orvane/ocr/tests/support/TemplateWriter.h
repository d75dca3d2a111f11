#pragma once
// Test-only writer of recognition templates in the engine's record format, and the glyph road the
// templates are built along (the page recogniser's own preprocessing, segmentation and masking).
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace ocrtest {

struct MqdfClass {
    std::string label;     // two GBK bytes
    cv::Mat mean;          // CV_64F column
    cv::Mat eigenvectors;  // CV_64F, k x D (k may be 0)
    cv::Mat weights;       // CV_64F, k elements
    double divisor = 1.0;
    double addend = 0.0;
};

struct MqdfTemplate {
    std::string header = "NEW:RLDA_PLUS_MQDF";
    std::string normalizer = "LN";
    std::string feature = "GRA";
    std::string measure = "L2";
    cv::Mat transform;  // CV_64F d x feature size; empty: no "-TRS"
    std::vector<MqdfClass> classes;
};

struct Prototype {
    std::string label;  // two GBK bytes
    cv::Mat feature;    // CV_64F
};

struct MultiTemplate {
    std::string normalizer = "LN";
    std::string feature = "GRA";
    std::string measure = "City";
    cv::Mat transform;  // CV_64F; empty: no "TRS"
    std::vector<Prototype> prototypes;
};

bool WriteMqdfTemplate(const std::string& path, const MqdfTemplate& t);
bool WriteMultiTemplate(const std::string& path, const std::vector<MultiTemplate>& templates);

// The glyph of a page that holds exactly one glyph, as the page recogniser would hand it to the engine
// when the candidate spans the whole glyph (stroke threshold, segments, mask). Empty when not found.
cv::Mat PipelineGlyph(const cv::Mat& greyPage);

// The inverted grey glyph cut by its ink's bounding box, as the orientation detector cuts it.
cv::Mat DetectorGlyph(const cv::Mat& greyGlyph);

// LN + GRA feature of a glyph image (ink bright), as a CV_64F column of 512 values.
cv::Mat GlyphFeature(const cv::Mat& glyph);

}  // namespace ocrtest
