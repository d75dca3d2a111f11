#pragma once
// Nearest-prototype classifier over several templates whose answers are merged by label.
//
// Template grammar (every top-level record a text; any other record ends loading): "NEW" starts a
// template and is followed by its normaliser, feature and distance tags; "TRS" is followed by the current
// template's transform; a two-byte text is a label followed by its prototype (a feature vector); other
// texts are ignored. A file that ends early keeps what was read. Load fails when the file cannot be
// opened, a text is longer than 99 bytes, or memory runs out; records before the first "NEW" are dropped.
//
// Recognize searches every template (a template without stages or prototypes does not answer) and
// merges the answers: a label appears once, at its smallest distance; the best count are delivered.
#include <string>
#include <vector>

#include "distance/CDistanceMeasurer.h"
#include "features/CFeatureExtractor.h"
#include "normalize/CImageNormalizer.h"
#include "classify/COCRInterface.h"
#include "matrix/OcrMatrix.h"

namespace ocr {

class COCRMultiTpl : public COCRInterface {
public:
    COCRMultiTpl() = default;
    ~COCRMultiTpl() override;
    COCRMultiTpl(const COCRMultiTpl&) = delete;
    COCRMultiTpl& operator=(const COCRMultiTpl&) = delete;

    bool Load(const char* templatePath) override;
    void Release() override;
    bool Recognize(const unsigned char* image, int width, int height, char* labels, int count,
                   double* distances) override;

private:
    struct Template {
        std::vector<OcrMatrix*> prototypes;
        std::vector<std::string> labels;
        bool cosine = false;
        OcrMatrix* transform = nullptr;
        CImageNormalizer* normalizer = nullptr;
        CFeatureExtractor* extractor = nullptr;
        CDistanceMeasurer* measurer = nullptr;
    };
    static void FreeTemplate(Template& t);
    // One template's best count answers in the output form of Recognize.
    static bool SearchTemplate(const Template& t, const unsigned char* image, int width, int height,
                               char* labels, int count, double* distances);

    std::vector<Template> templates_;
};

}  // namespace ocr
