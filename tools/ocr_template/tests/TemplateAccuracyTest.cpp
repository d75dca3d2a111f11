// The real template, built beside the programs, on pages printed in fonts it was never trained on.
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Degradation.h"
#include "page/CDocOCR.h"
#include "page/COrientationDetector.h"
#include "FontFace.h"
#include "PageSynthesis.h"
#include "TemplateCharacters.h"
#include "TemplateFonts.h"
#include "TextCodec.h"

using namespace ocrtpl;

namespace {

// Plain modern prose; every character is in the template's set.
const char kPassage[] =
    "我们的工作从一张纸开始。文件放在桌面上，摄像头拍下一页，程序找到纸的边，把它摆正，去掉阴影，"
    "然后识别上面的文字。每一个字先被切出来，再和模板里的三千多个字比较，选出最像的那一个。"
    "如果一行字写得很密，程序会试几种切法，最后取平均得分最高的读法。识别完成以后，结果可以保存为文本，"
    "也可以放进文档里，方便以后查找和修改。";

std::string TemplatePath() {
    return "OCR_RLDA_LN_Gra.tpl";  // beside the programs: the tests run in the programs' folder
}

// Droid Sans Fallback: no training or validation font shares its design (the trainer test checks it).
std::string HeldOutFont() {
    for (const std::string& font : TestFonts())
        if (font.find("DroidSansFallback") != std::string::npos) return font;
    return {};
}

RenderedPage HeldOutPage(const std::string& fontSpec) {
    FontFace font(fontSpec);
    EXPECT_TRUE(font.Ok()) << fontSpec;
    return RenderTextPage(font, platform::Utf8ToUtf32(kPassage), 1600, 1000, 40);
}

double ReadErrorRate(ocr::CDocOCR& ocr, const cv::Mat& image, const std::u32string& reference) {
    std::string gbk;
    EXPECT_TRUE(ocr.Recognize(image, &gbk, nullptr, false));
    const std::string text = platform::GbkToUtf8(gbk);
    const double cer = CharacterErrorRate(platform::Utf8ToUtf32(text), reference);
    std::printf("character error rate %.4f over %zu characters\n%s\n", cer, reference.size(), text.c_str());
    return cer;
}

}  // namespace

TEST(TemplateAccuracy, PageInAHeldOutFontReadsWithFewErrors) {
    ocr::CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(TemplatePath().c_str()));
    const std::string font = HeldOutFont();
    ASSERT_FALSE(font.empty());
    const RenderedPage page = HeldOutPage(font);
    ASSERT_GT(page.text.size(), 150u);
    EXPECT_LT(ReadErrorRate(ocr, page.grey, page.text), 0.06) << font;  // 0.038 when written
}

TEST(TemplateAccuracy, CameraPageInAHeldOutFontReadsWithFewErrors) {
    ocr::CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(TemplatePath().c_str()));
    const RenderedPage page = HeldOutPage(HeldOutFont());
    // Blur (sigma 0.5), uneven light, noise and JPEG 70, as a document camera gives a page. Where the
    // light falls off, strokes break apart, the glyph-height estimate drops below the glyph width and
    // glyphs are read in pieces: the bound is loose (0.58 when written).
    std::mt19937 rng(3);
    const cv::Mat camera = Degrade(page.grey, PageDegradation(), rng);
    EXPECT_LT(ReadErrorRate(ocr, camera, page.text), 0.75);
}

TEST(TemplateAccuracy, OrientationOfAHeldOutFontPageInAllFourTurns) {
    ocr::COrientationDetector detector;
    ASSERT_TRUE(detector.Initialize(TemplatePath().c_str()));
    const RenderedPage page = HeldOutPage(HeldOutFont());
    const cv::Mat turned[4] = {page.grey, ocr::RotateImageClockwise(page.grey),
                               ocr::RotateImage180(page.grey), ocr::RotateImageCounterClockwise(page.grey)};
    for (int t = 0; t < 4; ++t) {
        int angle = -1;
        ASSERT_TRUE(detector.Detect(turned[t], &angle)) << 90 * t;
        EXPECT_EQ(angle, 90 * t);
    }
}
