#include "TemplateFonts.h"

namespace ocrtpl {

std::vector<std::string> TrainingFonts() {
    return {
        "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc#Noto Sans CJK SC",
        "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc#Noto Sans CJK SC",
        "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc#Noto Serif CJK SC",
        "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc#Noto Serif CJK SC",
        "/usr/share/fonts/truetype/arphic/uming.ttc#AR PL UMing CN",
        "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc#WenQuanYi Zen Hei",
        "/usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf",
        "/usr/share/fonts/truetype/arphic-gkai00mp/gkai00mp.ttf",
    };
}

std::vector<std::string> ValidationFonts() {
    return {
        "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc#WenQuanYi Micro Hei",
        "/usr/share/fonts/truetype/lxgw-wenkai/LXGWWenKai-Regular.ttf",
    };
}

std::vector<std::string> TestFonts() {
    return {
        "/usr/share/fonts/truetype/arphic/ukai.ttc#AR PL UKai CN",
        "/usr/share/fonts/truetype/hanazono/HanaMinA.ttf",
    };
}

}  // namespace ocrtpl
