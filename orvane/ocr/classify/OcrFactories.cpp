/*
 * Maps template text tags to newly allocated stage objects. Each factory tests its rules in order
 * and returns the first match, so an earlier prefix rule hides a later one with the same start.
 * Allocation failure yields null: nothrow new in most factories, and a caught bad_alloc for
 * extractors.
 */
#include "classify/OcrFactories.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "normalize/CB2MomentNormalizerImp.h"
#include "normalize/CBiMomentNormalizerImp.h"
#include "features/CCICLPFFeatureExtractorImp.h"
#include "distance/CCityDistanceMeasurerImp.h"
#include "matrix/CCmmFileOperatorImp.h"
#include "distance/CCosineDistanceMeasurerImp.h"
#include "features/CCrossLineFeatureExtractor.h"
#include "features/CGaborBFeatureExtractorImp.h"
#include "features/CGaborMagFeatureExtractorImp.h"
#include "features/CGradientFeatureExtractorImp.h"
#include "features/CHVHistogramsFeatureExtractorImp.h"
#include "distance/CL2DistanceMeasurerImp.h"
#include "normalize/CLinearNormalizerImp.h"
#include "features/CPeripheralFeatureExtractorImp.h"
#include "features/CStrokePosFeatureExtractorImp.h"

namespace ocr {

namespace {

// The tag's first strlen(key) characters equal key; a shorter tag never matches.
bool PrefixNoCase(const std::string& tag, const char* key) {
    const size_t n = std::strlen(key);
    // The size test comes first, so strncasecmp never reads past the end of a shorter tag.
    return tag.size() >= n && strncasecmp(tag.c_str(), key, n) == 0;
}

}  // namespace

bool EqualsNoCase(const std::string& a, const char* b) {
    // The length test rejects "L2x" against "L2", while "cos" still equals "Cos".
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

CFileOperator* CreateFileOperator(const std::string& tag) {
    if (EqualsNoCase(tag, "Cmm")) return new (std::nothrow) CCmmFileOperatorImp;
    return nullptr;
}

CDistanceMeasurer* CreateDistanceMeasurer(const std::string& tag) {
    if (EqualsNoCase(tag, "City")) return new (std::nothrow) CCityDistanceMeasurerImp;
    if (EqualsNoCase(tag, "L2")) return new (std::nothrow) CL2DistanceMeasurerImp;
    // The same "Cos" tag also sets the template's cosine flag in COCRMultiTpl::Load.
    if (EqualsNoCase(tag, "Cos")) return new (std::nothrow) CCosineDistanceMeasurerImp;
    return nullptr;
}

CFeatureExtractor* CreateFeatureExtractor(const std::string& tag) {
    // Plain new is used here, so a bad_alloc from the allocation or a constructor is caught and
    // null is returned.
    try {
        if (EqualsNoCase(tag, "None")) return new CFeatureExtractor;
        // These constructors, and those for "GBF" and "GAB", receive the whole tag with its
        // prefix.
        if (PrefixNoCase(tag, "HVH")) return new CHVHistogramsFeatureExtractorImp(tag);
        if (PrefixNoCase(tag, "CCF")) return new CCICLPFFeatureExtractorImp;
        if (PrefixNoCase(tag, "PPF")) return new CPeripheralFeatureExtractorImp;
        if (PrefixNoCase(tag, "GBF")) return new CGaborBFeatureExtractorImp(tag);
        if (PrefixNoCase(tag, "StrokePos")) return new CStrokePosFeatureExtractorImp;
        // Needs the whole tag: "CrossLines" falls through to the remaining rules and matches none.
        if (EqualsNoCase(tag, "CrossLine")) return new CCrossLineFeatureExtractor;
        if (PrefixNoCase(tag, "GAB")) return new CGaborMagFeatureExtractorImp(tag);
        if (PrefixNoCase(tag, "GRA")) return new CGradientFeatureExtractorImp;
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

CImageNormalizer* CreateImageNormalizer(const std::string& tag) {
    // Only the first two characters decide: "LN64" gives the linear normaliser.
    if (PrefixNoCase(tag, "LN")) return new (std::nothrow) CLinearNormalizerImp;
    if (PrefixNoCase(tag, "BI")) return new (std::nothrow) CBiMomentNormalizerImp;
    if (PrefixNoCase(tag, "B2")) return new (std::nothrow) CB2MomentNormalizerImp;
    return nullptr;
}

}  // namespace ocr
