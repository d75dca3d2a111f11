#pragma once
// Factories that turn a template's short text tags into the engine's pieces. Each returns a new object
// owned by the caller (delete through the virtual destructor), or null when the tag matches no rule.
// Tags compare case-insensitively (ASCII). Thread-safe.
//
// CreateFileOperator: the whole tag "Cmm".
// CreateDistanceMeasurer: the whole tag "City", "L2" or "Cos".
// CreateFeatureExtractor, rules in this order: whole tag "None" (the base extractor), first 3 characters
// "HVH", "CCF", "PPF", "GBF", first 9 "StrokePos", whole tag "CrossLine", first 3 "GAB", "GRA". A tag
// shorter than a rule's length matches no prefix rule ("GR" matches nothing).
// CreateImageNormalizer: the first 2 characters "LN", "BI" or "B2"; the rest of the tag is ignored.
#include <string>

#include "distance/CDistanceMeasurer.h"
#include "features/CFeatureExtractor.h"
#include "matrix/CFileOperator.h"
#include "normalize/CImageNormalizer.h"

namespace ocr {

CFileOperator* CreateFileOperator(const std::string& tag);
CDistanceMeasurer* CreateDistanceMeasurer(const std::string& tag);
CFeatureExtractor* CreateFeatureExtractor(const std::string& tag);
CImageNormalizer* CreateImageNormalizer(const std::string& tag);

// ASCII case-insensitive comparison of whole texts.
bool EqualsNoCase(const std::string& a, const char* b);

}  // namespace ocr
