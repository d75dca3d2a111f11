#pragma once
// The fonts of the shipped template, split three ways: training fonts (sans, serif, song, kai, ming, hei),
// validation fonts (a kai and a fangsong; parameters and calibration are chosen on them) and test fonts,
// whose designs neither training nor validation ever sees (the accuracy test and the benchmark read pages
// printed in them). A design released under two names counts as one font: WenQuanYi Micro Hei is Droid
// Sans Fallback, BabelStone Han is AR PL SungtiL GB (and AR PL UMing shares its glyphs), AR PL UKai is
// AR PL KaitiM GB, so none of these may be used beside a test font of the same design.
#include <string>
#include <vector>

namespace ocrtpl {

std::vector<std::string> TrainingFonts();
std::vector<std::string> ValidationFonts();
std::vector<std::string> TestFonts();
// The final face (Smiley Sans, condensed and oblique): no training, validation or test font shares its
// design, and no rule of the recogniser is tuned on it; the benchmark reads it alone, once a round's rules
// are settled.
std::string FinalFont();
// The Latin face that test pages set in a test font without Latin letters (Droid Sans Fallback) use for
// them; its letters and digits share no design with a training or validation font.
std::string TestLatinFont();

}  // namespace ocrtpl
