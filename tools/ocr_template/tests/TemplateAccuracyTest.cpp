// The real template, built beside the programs, on pages printed in fonts it was never trained on.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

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

RenderedPage HeldOutPage(const std::string& fontSpec) {
    FontFace font(fontSpec);
    EXPECT_TRUE(font.Ok()) << fontSpec;
    return RenderTextPage(font, platform::Utf8ToUtf32(kPassage), 1600, 1000, 40);
}

}  // namespace

TEST(TemplateAccuracy, PageInAHeldOutFontReadsWithFewErrors) {
    ocr::CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(TemplatePath().c_str()));
    {
        const std::string font = TestFonts().front();  // AR PL UKai
        const RenderedPage page = HeldOutPage(font);
        ASSERT_GT(page.text.size(), 150u);
        std::string gbk;
        ASSERT_TRUE(ocr.Recognize(page.grey, &gbk, nullptr, false));
        const std::string text = platform::GbkToUtf8(gbk);
        const double cer = CharacterErrorRate(platform::Utf8ToUtf32(text), page.text);
        std::printf("character error rate %.4f over %zu characters\n", cer, page.text.size());
        EXPECT_LT(cer, 0.05) << font << "\n" << text;
    }
}

TEST(TemplateAccuracy, OrientationOfAHeldOutFontPageInAllFourTurns) {
    ocr::COrientationDetector detector;
    ASSERT_TRUE(detector.Initialize(TemplatePath().c_str()));
    const RenderedPage page = HeldOutPage(TestFonts().front());
    const cv::Mat turned[4] = {page.grey, ocr::RotateImageClockwise(page.grey),
                               ocr::RotateImage180(page.grey), ocr::RotateImageCounterClockwise(page.grey)};
    for (int t = 0; t < 4; ++t) {
        int angle = -1;
        ASSERT_TRUE(detector.Detect(turned[t], &angle)) << 90 * t;
        EXPECT_EQ(angle, 90 * t);
    }
}
