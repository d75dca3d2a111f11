#pragma once
// Modified-quadratic-discriminant classifier with a coarse nearest-mean pre-selection.
//
// Template grammar (every top-level record a text; tags compare case-insensitively): "NEW:MQDF" or
// "NEW:RLDA_PLUS_MQDF" starts the class list; "+" and a two-byte label is one class followed by its mean
// (type 5, D elements), eigenvectors Φ (type 5, k x D), weights (type 5, at least k elements), divisor and
// addend (type 5, 1 x 1); "-F", "-N", "-S" are followed by the feature, normaliser and distance tags,
// "-TRS" by the transform (type 5, D x feature size); other texts are ignored.
//
// Load fails on a non-text record, a class before the list starts, a missing record after a setting or
// class, a label other than two bytes, a text longer than 131 bytes, class records of the wrong type or
// shape (means of different shapes, a zero or non-finite divisor), a transform whose row count differs
// from D, and a file without classes. Recognize fails when the feature does not have D elements.
//
// Recognize: normalise, extract, (transform), (L2-normalise for "Cos"); coarse stage: the K = max(20,
// count) nearest means by the distance measure; fine stage: MQDFDistance of those, best count delivered.
// NaN distances never enter the candidate lists.
#include <string>
#include <vector>

#include "distance/CDistanceMeasurer.h"
#include "features/CFeatureExtractor.h"
#include "normalize/CImageNormalizer.h"
#include "classify/COCRInterface.h"
#include "classify/ClassifierCommon.h"
#include "classify/TemplateReader.h"
#include "matrix/OcrMatrix.h"

namespace ocr {

// One class's records. The headers' data lie in the classifier's class store once Load has packed them
// (in the records Load read until then); the classifier owns them, the headers own nothing.
struct MqdfClassModel {
    OcrMatrix mean;
    OcrMatrix eigenvectors;
    OcrMatrix weights;
    double divisor = 1.0;
    double addend = 0.0;
};

// (s + t) / a + b with r = x − mean, s = Σ r², y = Φ r, t = Σ w_j y_j²; x is read as a column of D
// elements, Φ has k rows of D columns. The caller guarantees the sizes (mean and x: D elements; weights:
// at least k).
double MQDFDistance(const OcrMatrix* x, const OcrMatrix* mean, const OcrMatrix* eigenvectors,
                    const OcrMatrix* weights, double divisor, double addend);

class COCRMQDF : public COCRInterface {
public:
    COCRMQDF() = default;
    ~COCRMQDF() override;
    COCRMQDF(const COCRMQDF&) = delete;
    COCRMQDF& operator=(const COCRMQDF&) = delete;

    bool Load(const char* templatePath) override;
    void Release() override;
    bool Recognize(const unsigned char* image, int width, int height, char* labels, int count,
                   double* distances) override;

private:
    bool ReadClass(class CFileOperator* op, const std::string& label);
    bool Consistent() const;
    // Copies every class's mean, eigenvectors and weights into classStore_, class after class (the fine
    // stage then reads each class from one place instead of three allocations) and frees the records
    // read. Keeps the records when memory runs out.
    void PackClasses();
    // Lays the class means out for the coarse stage when the measure is L2, City or Cos.
    void PackMeans();
    // Offers every class with its coarse distance (exactly what the measure's Measure gives, same element
    // order) to coarse, whose limit is limit; classes whose distance could not enter may be passed over.
    // False when the measure refuses the feature.
    bool CoarseStage(const OcrMatrix* feature, BoundedCandidates<size_t>& coarse, size_t limit);
    // The classes whose coarse distance in single precision (packedFloats_) lies within 1% of the limit-th
    // smallest, in class order: a superset of those that can enter the coarse list, far beyond the float
    // sums' rounding. False (nothing chosen) when the floats cannot be trusted (a NaN or an infinity).
    bool NearClasses(int measure, const double* x, size_t n, size_t limit, std::vector<size_t>* near);
    // The glyph feature of the image, reused when the image is the one asked about last (the page
    // recogniser asks about a poorly matched glyph a second time, for more answers).
    const OcrMatrix* GlyphFeature(const unsigned char* image, int width, int height);

    OcrMatrix* transform_ = nullptr;
    CImageNormalizer* normalizer_ = nullptr;
    CFeatureExtractor* extractor_ = nullptr;
    CDistanceMeasurer* measurer_ = nullptr;
    std::vector<MqdfClassModel>* models_ = nullptr;
    std::vector<std::string>* labels_ = nullptr;
    // The records read by Load whose data the models point into, until PackClasses moves them.
    std::vector<OcrMatrixPtr> loadedRecords_;
    // Every class's mean, eigenvectors and weights in class order, each part starting on a 64-byte line.
    std::vector<double> classStore_;
    bool cosine_ = false;
    // Coarse-stage copy of the means: blocks of 8 classes (the last one padded with zeros), element-major
    // inside a block (element i of the block's classes side by side); the first 64 elements of every block
    // come first, then the rest of every block. Empty when not packed.
    enum class CoarseMeasure { None, L2, City, Cos };
    CoarseMeasure packedMeasure_ = CoarseMeasure::None;
    std::vector<double> packedMeans_;
    // The means in single precision for L2 and City, blocks of 8 classes element-major (as packedMeans_,
    // without the head split). Empty when not packed.
    std::vector<float> packedFloats_;
    // Scratch of the coarse stage: the feature in single precision and the distances measured from it,
    // the feature of the call under way, the smallest distances, the near classes.
    std::vector<float> floatFeature_;
    std::vector<float> floatDistances_;
    std::vector<float> single_;
    std::vector<float> smallest_;
    std::vector<size_t> near_;
    // Scratch of the fine stage: the kept classes, the residual, the answers.
    std::vector<size_t> kept_;
    std::vector<double> residual_;
    std::vector<std::pair<double, const std::string*>> fine_;
    // The image asked about last and its feature.
    std::vector<unsigned char> lastImage_;
    int lastWidth_ = 0, lastHeight_ = 0;
    OcrMatrixPtr lastFeature_;
};

}  // namespace ocr
