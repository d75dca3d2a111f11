#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "matrix/CCmmFileOperatorImp.h"
#include "page/CDocOCR.h"
#include "classify/COCREngine.h"
#include "FontFace.h"
#include "GlyphRoad.h"
#include "MqdfTrainer.h"
#include "PageSynthesis.h"
#include "SampleGenerator.h"
#include "TemplateCharacters.h"
#include "TemplateFonts.h"
#include "classify/TemplateReader.h"
#include "TextCodec.h"

using namespace ocrtpl;

namespace {

const char kChars[] = "天地人你我他中国大小上下山水火日月工";
const std::string kNotoSans = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc#Noto Sans CJK SC";
const std::string kUming = "/usr/share/fonts/truetype/arphic/uming.ttc#AR PL UMing CN";
const std::string kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc#WenQuanYi Micro Hei";
const std::string kUkai = "/usr/share/fonts/truetype/arphic/ukai.ttc#AR PL UKai CN";

// Outline edges of a glyph cropped to its ink and scaled to 64 x 64; empty when the font lacks it.
cv::Mat GlyphEdges(const FontFace& font, char32_t codePoint) {
    const cv::Mat glyph = font.Glyph(codePoint, 96);
    if (glyph.empty()) return {};
    cv::Mat scaled, ink, inner;
    cv::resize(255 - glyph, scaled, cv::Size(64, 64), 0, 0, cv::INTER_AREA);
    cv::threshold(scaled, ink, 100, 255, cv::THRESH_BINARY);
    cv::erode(ink, inner, cv::Mat());
    return ink - inner;
}

// Share of a's edge pixels that lie within one pixel of b's.
double EdgesNear(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat near;
    cv::dilate(b, near, cv::Mat());
    const int n = cv::countNonZero(a);
    return n ? static_cast<double>(cv::countNonZero(a & near)) / n : 0.0;
}

// Share of about a hundred level-1 hanzi (those both fonts have) whose outlines coincide: both ways at
// least 95% of one glyph's edge pixels lie within a pixel of the other's. One design released under two
// names scores above 0.8; unrelated designs, even two song or two sans faces, below 0.2.
double SharedGlyphShare(const FontFace& a, const FontFace& b) {
    static const std::vector<TemplateCharacter> set = TemplateCharacters();
    int same = 0, compared = 0;
    for (size_t i = 0; i < 3755; i += 37) {
        const cv::Mat x = GlyphEdges(a, set[i].forms[0]), y = GlyphEdges(b, set[i].forms[0]);
        if (x.empty() || y.empty()) continue;
        ++compared;
        same += EdgesNear(x, y) >= 0.95 && EdgesNear(y, x) >= 0.95;
    }
    return compared ? static_cast<double>(same) / compared : 0.0;
}

// The same for the ASCII letters and digits both fonts have.
double SharedLatinShare(const FontFace& a, const FontFace& b) {
    int same = 0, compared = 0;
    for (const char32_t c :
         std::u32string(U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz@")) {
        const cv::Mat x = GlyphEdges(a, c), y = GlyphEdges(b, c);
        if (x.empty() || y.empty()) continue;
        ++compared;
        same += EdgesNear(x, y) >= 0.95 && EdgesNear(y, x) >= 0.95;
    }
    return compared ? static_cast<double>(same) / compared : 0.0;
}

std::string TempDir() {
    const char* base = std::getenv("SUITE_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(base && *base ? base : "/tmp") / "ocr_template_trainer";
    std::filesystem::create_directories(dir);
    return dir.string();
}

// A small template trained once for the suite.
class SmallTemplate : public testing::Test {
protected:
    static void SetUpTestSuite() {
        classes_ = SelectCharacters(TemplateCharacters(), kChars);
        ASSERT_EQ(classes_.size(), 18u);
        SampleOptions sampling;
        sampling.fonts = {kNotoSans, kUming};
        sampling.variantsPerFont = 6;
        std::string error;
        ASSERT_TRUE(GenerateSamples(classes_, sampling, &train_, &error)) << error;
        SampleOptions held = sampling;
        held.fonts = {kMicroHei};
        held.variantsPerFont = 2;
        held.seed = 99;
        ASSERT_TRUE(GenerateSamples(classes_, held, &validation_, &error)) << error;
        std::vector<std::string> labels;
        for (const TemplateCharacter& c : classes_) labels.push_back(c.label);
        options_.dimension = 16;
        options_.eigenpairs = 4;
        ASSERT_TRUE(TrainTemplate(train_, labels, options_, &model_, &error)) << error;
        raw_ = model_;
        ASSERT_TRUE(Calibrate(&model_, validation_, options_, &report_));
        path_ = TempDir() + "/small.tpl";
        ASSERT_TRUE(WriteTemplate(path_, model_));
    }

    static std::vector<TemplateCharacter> classes_;
    static SampleSet train_, validation_;
    static TrainOptions options_;
    static TrainedTemplate model_, raw_;
    static CalibrationReport report_;
    static std::string path_;
};

std::vector<TemplateCharacter> SmallTemplate::classes_;
SampleSet SmallTemplate::train_, SmallTemplate::validation_;
TrainOptions SmallTemplate::options_;
TrainedTemplate SmallTemplate::model_, SmallTemplate::raw_;
CalibrationReport SmallTemplate::report_;
std::string SmallTemplate::path_;

}  // namespace

TEST(TemplateCharacters, BothHanziLevelsTheHanziZeroPunctuationSignsDigitsAndLettersWithTwoByteLabels) {
    const std::vector<TemplateCharacter> set = TemplateCharacters();
    std::set<std::string> labels;
    for (const TemplateCharacter& c : set) {
        EXPECT_EQ(c.label.size(), 2u) << c.utf8;
        labels.insert(c.label);
    }
    EXPECT_EQ(labels.size(), set.size());
    // 3,755 + 3,008 hanzi, 〇, 25 punctuation marks, 51 brackets and signs, digits and letters.
    EXPECT_EQ(set.size(), 3755u + 3008u + 1u + 25u + 51u + 10u + 52u);
    EXPECT_EQ(set.front().utf8, "啊");
    EXPECT_EQ(set[3754].utf8, "座");
    EXPECT_EQ(set[3755].utf8, "亍");  // level 2 begins at D8A1
    EXPECT_EQ(set[3755 + 3007].utf8, "齄");
    // Level-2 hanzi of names and places, the hanzi zero of dates, and signs documents print.
    const std::string printed = "荀冉岑邸璩鄞婺〇×÷±～℃‰№￥①⑩㈠〔〕［］「」『』〖〗";
    EXPECT_EQ(SelectCharacters(set, printed).size(), platform::Utf8ToUtf32(printed).size());
    EXPECT_EQ(SelectCharacters(set, "〇")[0].label, "\xA9\x96");
    // Digits and letters: full-width labels trained on the ASCII glyph as well.
    const auto digits = SelectCharacters(set, "７ｑ");
    ASSERT_EQ(digits.size(), 2u);
    EXPECT_EQ(digits[0].label, "\xA3\xB7");
    EXPECT_EQ(digits[0].forms, U"７7");
    EXPECT_EQ(digits[1].label, "\xA3\xF1");
    EXPECT_EQ(SelectCharacters(set, "，")[0].forms, U"，,");
    // The at sign of e-mail addresses, and the ASCII marks that have a full-width class.
    EXPECT_EQ(SelectCharacters(set, "＠")[0].forms, U"＠@");
    EXPECT_EQ(SelectCharacters(set, "［")[0].forms, U"［[");
    EXPECT_EQ(SelectCharacters(set, "￥")[0].forms, U"￥\u00A5");
    // Shapes the size-free normaliser cannot tell from a class already held have none of their own.
    EXPECT_TRUE(SelectCharacters(set, "‘’°●■∶〈〉⑴⒈Ⅰⅰ").empty());
}

TEST(PageSynthesis, CharacterErrorRateOverCodePointsWithoutWhitespace) {
    struct Case {
        const char* recognised;
        const char* reference;
        double cer;
    } cases[] = {
        {"天地人", "天地人", 0.0},     {"天 地\r\n人", "天地人", 0.0},
        {"天人", "天地人", 1.0 / 3},   {"天地地人", "天地人", 1.0 / 3},
        {"天他人", "天地人", 1.0 / 3}, {"", "天地人", 1.0},
        {"ＡＢ１", "AB1", 0.0},        {"x", "", 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(
            CharacterErrorRate(platform::Utf8ToUtf32(c.recognised), platform::Utf8ToUtf32(c.reference)),
            c.cer, 1e-12)
            << c.recognised << " / " << c.reference;
}

TEST(FontFaces, TrainingValidationAndTestFontsAreInstalledAndDisjoint) {
    std::set<std::string> seen;
    for (const auto& list : {TrainingFonts(), ValidationFonts(), TestFonts()})
        for (const std::string& fontName : list) {
            EXPECT_TRUE(FontFace(fontName).Ok()) << fontName;
            EXPECT_TRUE(seen.insert(fontName.substr(0, fontName.find('#'))).second) << fontName;
        }
    // A collection face is found by its family.
    FontFace sc(kNotoSans);
    ASSERT_TRUE(sc.Ok());
    EXPECT_TRUE(sc.HasGlyph(U'国'));
    EXPECT_FALSE(FontFace(kNotoSans.substr(0, kNotoSans.find('#')) + "#No Such Family").Ok());
}

TEST(FontFaces, NoTestFontSharesItsFamilyOrItsGlyphsWithATrainingOrValidationFont) {
    // The measure tells designs released under two names from unrelated designs of the same style.
    const struct {
        const char* a;
        const char* b;
        bool shared;
    } pairs[] = {
        {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc#WenQuanYi Micro Hei",
         "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", true},
        {"/usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf",
         "/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf", true},
        {"/usr/share/fonts/truetype/arphic/uming.ttc#AR PL UMing CN",
         "/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf", true},
        {"/usr/share/fonts/truetype/arphic-gkai00mp/gkai00mp.ttf",
         "/usr/share/fonts/truetype/arphic/ukai.ttc#AR PL UKai CN", true},
        {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc#Noto Sans CJK SC",
         "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", false},
        {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc#Noto Serif CJK SC",
         "/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf", false},
    };
    for (const auto& p : pairs) {
        const FontFace a(p.a), b(p.b);
        ASSERT_TRUE(a.Ok() && b.Ok()) << p.a << " / " << p.b;
        const double share = SharedGlyphShare(a, b);
        EXPECT_EQ(share > 0.5, p.shared) << share << ": " << p.a << " / " << p.b;
    }
    std::vector<std::string> seen = TrainingFonts();
    for (const std::string& f : ValidationFonts()) seen.push_back(f);
    // The final face shares no design with any of them, nor with a test font.
    const FontFace final(FinalFont());
    ASSERT_TRUE(final.Ok()) << FinalFont();
    for (const auto& list : {TrainingFonts(), ValidationFonts(), TestFonts()})
        for (const std::string& other : list) {
            const FontFace font(other);
            EXPECT_NE(final.Family(), font.Family()) << other;
            EXPECT_LT(SharedGlyphShare(final, font), 0.5) << other;
            EXPECT_LT(SharedLatinShare(final, font), 0.5) << other;
        }
    for (const std::string& testFont : TestFonts()) {
        const FontFace test(testFont);
        ASSERT_TRUE(test.Ok()) << testFont;
        for (const std::string& other : seen) {
            const FontFace font(other);
            ASSERT_TRUE(font.Ok()) << other;
            EXPECT_NE(test.Family(), font.Family()) << testFont << " / " << other;
            EXPECT_LT(SharedGlyphShare(test, font), 0.5) << testFont << " / " << other;
        }
    }
}

TEST(FontFaces, TheTestPagesLatinLettersShareNoDesignWithATrainingOrValidationFont) {
    // The test fonts' own Latin letters, and the Latin face set beside the one that has none. Simple sans
    // faces share a few plain letters (l, I, o); one design released twice shares nearly all of them.
    std::vector<std::string> latin = {TestLatinFont()};
    for (const std::string& f : TestFonts())
        if (FontFace(f).HasGlyph(U'a')) latin.push_back(f);
    ASSERT_GE(latin.size(), 2u);
    EXPECT_FALSE(FontFace(TestFonts()[1]).HasGlyph(U'a')) << "Droid Sans Fallback has no Latin letters";
    std::vector<std::string> seen = TrainingFonts();
    for (const std::string& f : ValidationFonts()) seen.push_back(f);
    for (const std::string& testFont : latin) {
        const FontFace test(testFont);
        ASSERT_TRUE(test.Ok()) << testFont;
        for (const std::string& other : seen)
            EXPECT_LT(SharedLatinShare(test, FontFace(other)), 0.5) << testFont << " / " << other;
    }
    // The measure finds one design released twice (two versions of Liberation Sans).
    EXPECT_GT(SharedLatinShare(FontFace("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"),
                               FontFace("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf")),
              0.8);
}

TEST_F(SmallTemplate, SamplesCoverEveryClassFromEveryFont) {
    ASSERT_EQ(train_.perClass.size(), classes_.size());
    // Every clean sample is kept; a strongly degraded one may lose its glyph.
    for (size_t c = 0; c < classes_.size(); ++c) {
        EXPECT_LE(train_.Count(c), 12u) << classes_[c].utf8;
        EXPECT_GE(train_.Count(c), 10u) << classes_[c].utf8;
    }
}

TEST_F(SmallTemplate, FileHoldsExactlyTheRecordsTheEngineReads) {
    ocr::CCmmFileOperatorImp op;
    ASSERT_EQ(op.Open(path_, false), 0);
    auto next = [&op]() { return ocr::OcrMatrixPtr(op.ReadRecord()); };
    auto text = [&](const char* expected) {
        ocr::OcrMatrixPtr r = next();
        ASSERT_TRUE(r && ocr::IsTextRecord(r.get()));
        EXPECT_EQ(ocr::RecordText(r.get()), expected);
    };
    text("NEW:RLDA_PLUS_MQDF");
    text("-N");
    text("LN");
    text("-F");
    text("GRA");
    text("-S");
    text("L2");
    text("-TRS");
    ocr::OcrMatrixPtr trs = next();
    ASSERT_TRUE(trs);
    EXPECT_EQ(trs->type, 5);
    EXPECT_EQ(trs->rows, 16);
    EXPECT_EQ(trs->cols, 512);
    for (const TemplateCharacter& c : classes_) {
        ocr::OcrMatrixPtr label = next();
        ASSERT_TRUE(label && ocr::IsTextRecord(label.get()));
        EXPECT_EQ(ocr::RecordText(label.get()), "+" + c.label);
        ocr::OcrMatrixPtr mean = next(), phi = next(), weights = next(), divisor = next(), addend = next();
        ASSERT_TRUE(mean && phi && weights && divisor && addend);
        for (const auto* m : {mean.get(), phi.get(), weights.get(), divisor.get(), addend.get()})
            EXPECT_EQ(m->type, 5);
        EXPECT_EQ(mean->rows, 16);  // a column
        EXPECT_EQ(mean->cols, 1);
        EXPECT_EQ(phi->rows, 4);
        EXPECT_EQ(phi->cols, 16);
        EXPECT_EQ(ocr::OcrElementCount(weights.get()), 4);
        ASSERT_EQ(ocr::OcrElementCount(divisor.get()), 1);
        ASSERT_EQ(ocr::OcrElementCount(addend.get()), 1);
        EXPECT_GT(ocr::OcrElementAsDouble(divisor.get(), 0), 0);
        EXPECT_GE(ocr::OcrElementAsDouble(addend.get(), 0), 0);  // distances stay positive
        for (int j = 0; j < 4; ++j) {
            EXPECT_LE(ocr::OcrElementAsDouble(weights.get(), j), 0);
            EXPECT_GT(ocr::OcrElementAsDouble(weights.get(), j), -1);
        }
    }
    EXPECT_FALSE(next());
    op.Close();
}

TEST_F(SmallTemplate, CalibrationIsOneAffineMapThatKeepsTheRanking) {
    ASSERT_GT(report_.alpha, 0);
    const float* x = validation_.perClass[3].data();
    const auto raw = Classify(raw_, x);
    const auto calibrated = Classify(model_, x);
    EXPECT_EQ(raw.first, calibrated.first);
    EXPECT_NEAR(calibrated.second, report_.alpha * raw.second + report_.beta,
                1e-9 * std::abs(raw.second) + 1e-9);
    // The chosen share of correctly read validation glyphs lies below the acceptance distance.
    EXPECT_GT(report_.top1, 0.9);
    EXPECT_GT(report_.accepted, 0.85);
}

TEST_F(SmallTemplate, EngineGivesTheTrainerDistancesAndReadsAPage) {
    ocr::COCREngine engine;
    ASSERT_TRUE(engine.Load(path_.c_str()));
    FontFace ukai(kUkai);
    ASSERT_TRUE(ukai.Ok());
    GlyphRoad road;
    int correct = 0;
    for (size_t c = 0; c < classes_.size(); ++c) {
        const cv::Mat glyph = GlyphRoad::PageGlyph(GlyphRoad::OnPage(ukai.Glyph(classes_[c].forms[0], 40)));
        ASSERT_FALSE(glyph.empty());
        const cv::Mat g = glyph.clone();
        char labels[3] = {};
        double distance = -1;
        ASSERT_TRUE(engine.Recognize(g.data, g.cols, g.rows, labels, 1, &distance));
        float feature[kFeatureSize];
        ASSERT_TRUE(road.Feature(g, feature));
        const auto expected = Classify(model_, feature);
        EXPECT_EQ(std::string(labels, 2), model_.labels[static_cast<size_t>(expected.first)]);
        EXPECT_NEAR(distance, expected.second, 1e-6 * std::abs(expected.second) + 1e-9);
        EXPECT_GE(distance, 0);
        correct += std::string(labels, 2) == classes_[c].label;
    }
    EXPECT_GE(correct, 14);

    // And through the page recogniser: a line of the characters in a training font.
    FontFace sans(kNotoSans);
    const RenderedPage page = RenderTextPage(sans, platform::Utf8ToUtf32(kChars), 1200, 300, 40);
    ocr::CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(path_.c_str()));
    std::string gbk;
    ASSERT_TRUE(ocr.Recognize(page.grey, &gbk, nullptr, false));
    EXPECT_LE(CharacterErrorRate(platform::Utf8ToUtf32(platform::GbkToUtf8(gbk)), page.text), 0.1)
        << platform::GbkToUtf8(gbk);
}
