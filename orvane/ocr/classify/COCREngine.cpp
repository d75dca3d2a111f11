/*
 * Owns one classifier and picks its kind from the first record of a template: the file is opened
 * once to read that record and closed, and the chosen classifier then loads the whole file itself.
 * Recognize and Release forward to it.
 */
#include "classify/COCREngine.h"

#include <new>

#include "classify/COCRMQDF.h"
#include "classify/COCRMultiTpl.h"
#include "classify/OcrFactories.h"
#include "classify/TemplateReader.h"

namespace ocr {

COCREngine::~COCREngine() {
    delete classifier_;
}

void COCREngine::Adopt(COCRInterface* classifier) {
    delete classifier_;
    classifier_ = classifier;
}

bool COCREngine::Load(const char* templatePath) {
    // Any held classifier is freed first, so a failed Load leaves none.
    Adopt(nullptr);
    std::string first;
    {
        std::unique_ptr<CFileOperator> op = OpenTemplateFile(templatePath);
        if (!op) return false;
        OcrMatrixPtr record(op->ReadRecord());
        op->Close();
        if (!IsTextRecord(record.get())) return false;
        first = RecordText(record.get());
    }
    COCRInterface* classifier = nullptr;
    // Header names are compared without case; any other first record leaves classifier null.
    if (EqualsNoCase(first, "NEW"))
        classifier = new (std::nothrow) COCRMultiTpl;
    else if (EqualsNoCase(first, "NEW:MQDF") || EqualsNoCase(first, "NEW:RLDA_PLUS_MQDF"))
        classifier = new (std::nothrow) COCRMQDF;
    // new (std::nothrow) gives null instead of throwing when memory runs out, which also ends
    // here.
    if (!classifier) return false;
    if (!classifier->Load(templatePath)) {
        delete classifier;
        return false;
    }
    classifier_ = classifier;
    return true;
}

void COCREngine::Release() {
    // The classifier object stays held; only its loaded data is freed.
    if (classifier_) classifier_->Release();
}

bool COCREngine::Recognize(const unsigned char* image, int width, int height, char* labels, int count,
                           double* distances) {
    return classifier_ && classifier_->Recognize(image, width, height, labels, count, distances);
}

}  // namespace ocr
