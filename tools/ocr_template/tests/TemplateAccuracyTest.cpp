// The real template, built beside the programs, on pages printed in fonts it was never trained on.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "Degradation.h"
#include "page/CDocOCR.h"
#include "page/COrientationDetector.h"
#include "FontFace.h"
#include "HeldOutFace.h"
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
    // light falls off strokes break apart; the glyph-height estimate once counted the broken parts and
    // dropped below the glyph width, and glyphs were read in pieces (0.58).
    std::mt19937 rng(3);
    const cv::Mat camera = Degrade(page.grey, PageDegradation(), rng);
    EXPECT_LT(ReadErrorRate(ocr, camera, page.text), 0.06);
}

TEST(TemplateAccuracy, SmallBlurredHairlinesReadWhole) {
    // A Mincho (HanaMin, held out of training) at 24 px, blurred as a camera gives it: its hairlines come
    // out lighter than 3/4 of the paper around them and dropped out of the stroke image; the glyphs fell
    // apart into crumbs read as marks and letters.
    std::string font;
    for (const std::string& f : TestFonts())
        if (f.find("HanaMin") != std::string::npos) font = f;
    ASSERT_FALSE(font.empty());
    FontFace face(font);
    ASSERT_TRUE(face.Ok());
    const RenderedPage page = RenderTextPage(face, platform::Utf8ToUtf32(kPassage), 1000, 600, 24);
    Degradation d;
    d.paper = 235;
    d.ink = 30;
    d.blurSigma = 0.9;
    d.noiseSigma = 3;
    std::mt19937 rng(5);
    const cv::Mat camera = Degrade(page.grey, d, rng);
    ocr::CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(TemplatePath().c_str()));
    EXPECT_LT(ReadErrorRate(ocr, camera, page.text), 0.06);
}

namespace {

// Lines of one page, each on its own line, at 44 px in a training font (Noto Sans CJK SC).
RenderedPage LinesPage(const std::vector<std::string>& lines) {
    FontFace font(TrainingFonts()[0]);
    EXPECT_TRUE(font.Ok());
    RenderedPage page;
    for (const std::string& line : lines) {
        const RenderedPage one = RenderTextPage(font, platform::Utf8ToUtf32(line), 1800, 240, 44);
        EXPECT_EQ(one.lines.size(), 1u) << line;
        page.grey.push_back(one.grey);
        page.text += one.text;
        page.lines.push_back(one.text);
    }
    return page;
}

}  // namespace

TEST(TemplateAccuracy, LinesOfGlyphsBuiltOfManyPartsReadWhole) {
    // Each of these lines once read as debris on a clean page: most of its glyphs are built of short parts
    // stacked or side by side (望 登 窜 牵 …), and the glyph-height estimate, which counted parts,
    // came out at half the glyph height, so no candidate was as wide as a glyph.
    const RenderedPage page =
        LinesPage({"悦。相望始登高，心随雁飞灭。", "持谢邻家子，效安可希。",
                   "如果软件包没有安装，是一个静态文件", "七夕今宵看碧霄，牵牛织女渡河桥。"});
    ocr::CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(TemplatePath().c_str()));
    EXPECT_LT(ReadErrorRate(ocr, page.grey, page.text), 0.03);
}

TEST(TemplateAccuracy, APageLyingOnADeskReadsAsWellAsTheBarePage) {
    // The held-out page turned by 2 degrees on a dark desk, as a camera sees it uncropped: the paper's
    // edge once joined every line into one block, and the turned lines ran into each other.
    const RenderedPage page = HeldOutPage(HeldOutFont());
    cv::Mat desk(page.grey.rows + 240, page.grey.cols + 320, CV_8U, cv::Scalar(60));
    page.grey.copyTo(desk(cv::Rect(160, 120, page.grey.cols, page.grey.rows)));
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(desk.cols / 2.0f, desk.rows / 2.0f), 2.0, 1.0);
    cv::warpAffine(desk, desk, turn, desk.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(60));
    ocr::CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(TemplatePath().c_str()));
    const double bare = ReadErrorRate(ocr, page.grey, page.text);
    EXPECT_LT(ReadErrorRate(ocr, desk, page.text), bare + 0.02);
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

TEST(TemplateAccuracy, HanziZeroLevelTwoHanziAndPrintedSignsReadInHeldOutFonts) {
    // Dates in hanzi numerals and level-2 hanzi of names and places in Droid Sans Fallback; signs of
    // amounts, measures and references (which Droid lacks) in HanaMin. 〇 once read as "Ｃ）Ｃ）" or "０",
    // every level-2 hanzi as some level-1 one (荀子 as 苟子), and the signs as marks or letters.
    const struct {
        const char* font;  // a test font by part of its path
        const char* line;
        std::vector<const char*> read;  // must come out as printed
    } cases[] = {
        {"DroidSansFallback", "二〇〇二年十月，荀子研究会在婺源召开。", {"二〇〇二年十月", "荀子", "婺源"}},
        {"DroidSansFallback", "联系人：岑琦，地址：濮阳市岷山路十号。", {"岑琦", "濮阳", "岷山"}},
        {"HanaMin",
         "一九九八年，会费￥１２０×３，气温２５℃，合格率９９８‰。",
         {"一九九八年", "￥", "×", "℃", "‰"}},
        {"HanaMin", "文号〔２００２〕３号，①报名②缴费③入场。", {"〔", "〕", "①", "②", "③"}},
    };
    ocr::CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(TemplatePath().c_str()));
    for (const auto& c : cases) {
        std::string fontPath;
        for (const std::string& f : TestFonts())
            if (f.find(c.font) != std::string::npos) fontPath = f;
        FontFace face(fontPath);
        ASSERT_TRUE(face.Ok()) << c.font;
        const RenderedPage page = RenderTextPage(face, platform::Utf8ToUtf32(c.line), 1600, 260, 48);
        ASSERT_EQ(platform::Utf32ToUtf8(page.text), c.line) << c.font << " lacks a glyph";
        std::string gbk;
        ASSERT_TRUE(ocr.Recognize(page.grey, &gbk, nullptr, false)) << c.line;
        const std::string text = platform::GbkToUtf8(gbk);
        for (const char* expected : c.read)
            EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
        EXPECT_LT(CharacterErrorRate(platform::Utf8ToUtf32(text), page.text), 0.1) << text;
    }
}
