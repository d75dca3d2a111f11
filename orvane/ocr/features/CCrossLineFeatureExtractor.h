#pragma once
// Cross-line feature ("CrossLine"): for the directions horizontal, vertical, down-right and down-left, the
// pixels of every ink run at least scale x minimum run (3) long are marked and counted per zone of an
// 8 x 8 grid. Output type 2, 64 x 4 (the four directions' 64 counts one after another).
//
// The horizontal and vertical scans keep their line-end rule: the scan looks for run starts only below
// N - 3, a run that starts at N - 4 is not followed, and a run that reaches the last pixel ends at N - 1,
// leaving that pixel out. The diagonal scans mark every run of at least 3 pixels whole.
//
// A missing image gives null and the line "Input parameter pCharacter is null." on the standard output.
#include "features/CFeatureExtractor.h"

namespace ocr {

class CCrossLineFeatureExtractor : public CFeatureExtractor {
public:
    OcrMatrix* Extract(const OcrMatrix* image, int reserved) override;

private:
    int scale_ = 1;
    int minimumRun_ = 3;
};

}  // namespace ocr
