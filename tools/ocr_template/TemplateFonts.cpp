/*
 * Returns the font specs that glyphs are rendered from, as file paths with an optional "#family"
 * part that picks a face within a collection file. The lists are training, validation and test
 * fonts, plus one final face and one Latin face. Each call builds a new copy.
 */
#include "TemplateFonts.h"

namespace ocrtpl {

// Order matters: callers index this list, and index 0 is the Noto Sans CJK SC face.
std::vector<std::string> TrainingFonts() {
    return {
        "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc#Noto Sans CJK SC",
        "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc#Noto Sans CJK SC",
        "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc#Noto Serif CJK SC",
        "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc#Noto Serif CJK SC",
        "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc#WenQuanYi Zen Hei",
        "/usr/share/fonts/truetype/arphic-gkai00mp/gkai00mp.ttf",
        "/usr/share/fonts/truetype/cwtex/cwming.ttf",  // traditional forms: about 2,600 of the set
        "/usr/share/fonts/truetype/cwtex/cwheib.ttf",  // the same
    };
}

std::vector<std::string> ValidationFonts() {
    return {
        "/usr/share/fonts/truetype/lxgw-wenkai/LXGWWenKai-Regular.ttf",
        "/usr/share/fonts/truetype/cwtex/cwfs.ttf",
    };
}

// Callers take index 1 as the face that has no Latin letters.
std::vector<std::string> TestFonts() {
    return {
        "/usr/share/fonts/truetype/hanazono/HanaMinA.ttf",
        "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
        "/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf",
    };
}

std::string FinalFont() {
    return "/usr/share/fonts/truetype/smiley-sans/SmileySans-Oblique.ttf";
}

std::string TestLatinFont() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

}  // namespace ocrtpl
