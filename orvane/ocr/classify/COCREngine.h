#pragma once
// Holder of one loaded classifier. Load reads the template's first record: "NEW" selects COCRMultiTpl,
// "NEW:MQDF" or "NEW:RLDA_PLUS_MQDF" (any case) selects COCRMQDF, which then loads the whole file; any
// other first record fails. A failed Load keeps no classifier. Used by one thread at a time; the page
// recogniser and the orientation detector each own one.
#include "classify/COCRInterface.h"

namespace ocr {

class COCREngine {
public:
    COCREngine() = default;
    ~COCREngine();
    COCREngine(const COCREngine&) = delete;
    COCREngine& operator=(const COCREngine&) = delete;

    bool Load(const char* templatePath);
    // Frees the classifier's models (after a successful Load).
    void Release();
    // The classifier's Recognize; false without a loaded classifier.
    bool Recognize(const unsigned char* image, int width, int height, char* labels, int count,
                   double* distances);
    // Takes ownership of a classifier that is already loaded (replacing any held one).
    void Adopt(COCRInterface* classifier);

private:
    COCRInterface* classifier_ = nullptr;
};

}  // namespace ocr
