#pragma once
// What the tests of the real template share: where the template lies and the held-out face pages are
// set in.
#include <string>

#include "TemplateFonts.h"

namespace ocrtpl {

inline std::string TemplatePath() {
    return "OCR_RLDA_LN_Gra.tpl";  // beside the programs: the tests run in the programs' folder
}

// Droid Sans Fallback: no training or validation font shares its design (the trainer test checks it).
inline std::string HeldOutFont() {
    for (const std::string& font : TestFonts())
        if (font.find("DroidSansFallback") != std::string::npos) return font;
    return {};
}

}  // namespace ocrtpl
