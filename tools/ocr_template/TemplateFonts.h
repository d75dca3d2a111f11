#pragma once
// The fonts of the shipped template, split three ways: training fonts (sans, serif, song, kai), validation
// fonts (a sans and a kai; parameters and calibration are chosen on them) and test fonts, which neither
// training nor validation ever sees (the accuracy test and the benchmark read pages printed in them).
#include <string>
#include <vector>

namespace ocrtpl {

std::vector<std::string> TrainingFonts();
std::vector<std::string> ValidationFonts();
std::vector<std::string> TestFonts();

}  // namespace ocrtpl
