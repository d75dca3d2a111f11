#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "page/CDocOCR.h"
#include "classify/COCRMQDF.h"
#include "DebugOutputCapture.h"
#include "OcrTestSupport.h"
#include "RenderedTemplates.h"
#include "TextCodec.h"

using namespace ocr;
using namespace ocrtest;

namespace {

const char kChars[] =
    "的是在有我他这中来国到说们为和你地出道时年得就那要以生会自着去过家学对可里后心多天能好都然没起还发成";
constexpr int kPixels = 40;

// Reads every glyph as "AB" at a fixed distance.
class FixedDistanceClassifier : public COCRInterface {
public:
    explicit FixedDistanceClassifier(double distance) : distance_(distance) {}
    bool Load(const char*) override { return true; }
    void Release() override {}
    bool Recognize(const unsigned char*, int, int, char* labels, int count, double* distances) override {
        labels[0] = 'A';
        labels[1] = 'B';
        labels[2] = '\0';
        labels[2 * count] = '\0';
        distances[0] = distance_;
        return true;
    }

private:
    double distance_;
};

std::string Gbk(const char* utf8) {
    return platform::Utf8ToGbk(utf8);
}

// An engine around a classifier (owned by the engine).
COCREngine* EngineWith(COCRInterface* classifier) {
    auto* engine = new COCREngine;
    engine->Adopt(classifier);
    return engine;
}

// Counts the glyphs handed to the classifier it wraps.
class CountingClassifier : public COCRInterface {
public:
    explicit CountingClassifier(COCRInterface* inner) : inner_(inner) {}
    ~CountingClassifier() override { delete inner_; }
    bool Load(const char* path) override { return inner_->Load(path); }
    void Release() override { inner_->Release(); }
    bool Recognize(const unsigned char* image, int width, int height, char* labels, int count,
                   double* distances) override {
        ++calls;
        return inner_->Recognize(image, width, height, labels, count, distances);
    }
    int calls = 0;

private:
    COCRInterface* inner_;
};

class PageRecognizer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        renderer_ = new GlyphRenderer(UmingFontPath(), kPixels);
        ASSERT_TRUE(renderer_->Ok());
        ASSERT_EQ(platform::Utf8ToUtf32(kChars).size(), 50u);
        ASSERT_TRUE(BuildRenderedTemplate(TemplatePath(), *renderer_, kChars, GlyphRoad::Page));
    }
    static void TearDownTestSuite() {
        delete renderer_;
        delete folder_;
    }
    static std::string TemplatePath() { return folder_->File("page.tpl"); }

    // Lines of ten characters of the template.
    static cv::Mat RenderPage(const std::vector<std::string>& lines) {
        std::vector<std::u32string> text;
        for (const std::string& l : lines) text.push_back(platform::Utf8ToUtf32(l));
        return renderer_->Page(text, 640, 130 + 90 * static_cast<int>(lines.size()), 60, 60, 90, 4);
    }

    static TempFolder* folder_;
    static GlyphRenderer* renderer_;
};

TempFolder* PageRecognizer::folder_ = nullptr;
GlyphRenderer* PageRecognizer::renderer_ = nullptr;

}  // namespace

TEST_F(PageRecognizer, ARenderedPageReadsBackExactly) {
    const std::u32string all = platform::Utf8ToUtf32(kChars);
    std::vector<std::string> lines;
    for (size_t i = 0; i < all.size(); i += 10) lines.push_back(platform::Utf32ToUtf8(all.substr(i, 10)));
    const cv::Mat page = RenderPage(lines);
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(TemplatePath().c_str()));
    std::string text;
    ASSERT_TRUE(ocr.Recognize(page, &text, nullptr, false));
    std::string expected;
    for (size_t i = 0; i < lines.size(); ++i) expected += (i ? "\r\n" : "") + lines[i];
    EXPECT_EQ(platform::GbkToUtf8(text), expected);

    // The same page in colour.
    cv::Mat colour;
    cv::cvtColor(page, colour, cv::COLOR_GRAY2BGR);
    std::string colourText;
    ASSERT_TRUE(ocr.Recognize(colour, &colourText, nullptr, false));
    EXPECT_EQ(colourText, text);
}

TEST_F(PageRecognizer, ProgressTextsAndCancellation) {
    const cv::Mat page = RenderPage({"我们的国家", "天地"});
    auto engine = std::make_unique<COCREngine>();
    auto* classifier = new COCRMQDF;
    ASSERT_TRUE(classifier->Load(TemplatePath().c_str()));
    auto* counting = new CountingClassifier(classifier);
    engine->Adopt(counting);
    CDocOCR ocr;
    ocr.Adopt(engine.release());

    std::vector<std::pair<double, std::string>> seen;
    auto stopAt = [&seen](double limit) {
        return [&seen, limit](double fraction, const char* message) {
            seen.emplace_back(fraction, platform::GbkToUtf8(message));
            return fraction >= limit ? 1 : 0;
        };
    };
    std::string text = "unchanged";
    EXPECT_FALSE(ocr.Recognize(page, &text, stopAt(0.05), false));
    EXPECT_EQ(counting->calls, 0) << "stopped before any glyph";
    EXPECT_EQ(text, "unchanged");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(0.0, std::string("图像预处理")));
    EXPECT_EQ(seen[1], std::make_pair(0.05, std::string("完成图像预处理，开始字符识别")));

    seen.clear();
    EXPECT_FALSE(ocr.Recognize(page, &text, stopAt(0.0), false));
    EXPECT_EQ(seen.size(), 1u);

    seen.clear();
    ASSERT_TRUE(ocr.Recognize(page, &text, stopAt(2.0), false));
    EXPECT_EQ(platform::GbkToUtf8(text), "我们的国家\r\n天地");
    EXPECT_GT(counting->calls, 0);
    ASSERT_EQ(seen.size(), 4u);  // two blocks
    EXPECT_DOUBLE_EQ(seen[2].first, 0.05 + 0.95 * 0.5);
    EXPECT_EQ(seen[2].second, "字符识别中，识别处理已经完成52.500%");
    EXPECT_DOUBLE_EQ(seen.back().first, 1.0);
    EXPECT_EQ(seen.back().second, "字符识别中，识别处理已经完成100.000%");
}

TEST_F(PageRecognizer, BlankPagesEmptyImagesAndMissingTemplates) {
    CDocOCR ocr;
    std::string text = "x";
    EXPECT_FALSE(ocr.Recognize(RenderPage({"天"}), &text, nullptr, false)) << "no engine";
    {
        // the terminal stays quiet: the text goes to the debug output
        const testsupport::DebugOutputCapture debug;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ocr.Initialize(folder_->File("missing.tpl").c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(debug.Text(), "[CDocOCR::Initialize] 初始化字符模板失败\n");
    }
    ASSERT_TRUE(ocr.Initialize(TemplatePath().c_str()));
    EXPECT_FALSE(ocr.Recognize(cv::Mat(300, 400, CV_8U, cv::Scalar(255)), &text, nullptr, false));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(ocr.Recognize(cv::Mat(), &text, nullptr, false));
    // Specks whose smeared boxes stay under 1024 pixels make no block.
    cv::Mat specks(300, 400, CV_8U, cv::Scalar(255));
    cv::rectangle(specks, {100, 100}, {104, 104}, 0, cv::FILLED);
    cv::rectangle(specks, {200, 150}, {202, 170}, 0, cv::FILLED);
    EXPECT_FALSE(ocr.Recognize(specks, &text, nullptr, false));
    // An already black-and-white page is used as it is: its one line is one block. (The template was
    // built from grey glyphs, so the hard-edged glyphs may read as spaces, which vanish.)
    cv::Mat bilevel;
    cv::threshold(RenderPage({"天地"}), bilevel, 128, 255, cv::THRESH_BINARY);
    text = "x";
    ASSERT_TRUE(ocr.Recognize(bilevel, &text, nullptr, true));
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // With a classifier that accepts every glyph, the bilevel page's glyphs come through.
    CDocOCR accepting;
    accepting.Adopt(EngineWith(new FixedDistanceClassifier(0.1)));
    text.clear();
    ASSERT_TRUE(accepting.Recognize(bilevel, &text, nullptr, true));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_not_of("AB"), std::string::npos) << text;
    EXPECT_EQ(text.size() % 2, 0u);
}

TEST(PageLayout, SeparatorsAndBlockOrder) {
    const struct {
        const char* name;
        std::vector<OcrTextBlock> blocks;
        std::string text;
    } cases[] = {
        {"two blocks on one line, then a new line",
         {{"C", 10, 200, 300, 40}, {"B", 400, 100, 200, 40}, {"A", 10, 102, 300, 40}},
         "A      B\r\nC"},
        {"lines top to bottom",
         {{"2", 10, 150, 100, 30}, {"1", 10, 50, 100, 30}, {"3", 10, 250, 100, 30}},
         "1\r\n2\r\n3"},
        {"a block whose centre lies above the previous bottom",
         {{"b", 200, 115, 100, 40}, {"a", 10, 100, 100, 40}},
         "a      b"},
        {"the same block to the left comes first",
         {{"b", 10, 115, 100, 40}, {"a", 200, 100, 100, 40}},
         "b      a"},
        {"a block starting at the previous bottom",
         {{"b", 10, 140, 100, 40}, {"a", 10, 100, 100, 40}},
         "a\r\nb"},
        {"one block", {{"only", 0, 0, 10, 10}}, "only"},
        {"an empty block keeps its separator",
         {{"", 10, 150, 100, 30}, {"x", 10, 50, 100, 30}, {"y", 10, 250, 100, 30}},
         "x\r\n\r\ny"},
    };
    for (const auto& c : cases) {
        std::vector<OcrTextBlock> blocks = c.blocks;
        EXPECT_EQ(JoinTextBlocks(blocks), c.text) << c.name;
    }
    // The merge sort, not a strict weak ordering: equal items keep their order.
    std::vector<int> items = {3, 1, 2, 1, 3};
    std::vector<int> order = {0, 1, 2, 3, 4};
    TopDownMergeSort(order, [&items](int a, int b) { return items[a] <= items[b]; });
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 0, 4}));
}

TEST(PageLattice, BestPathAndDeadEnds) {
    auto candidate = [](const char* label, int x, int width, double score) {
        GlyphCandidate c;
        c.alternatives.push_back({label, score});
        c.x = x;
        c.width = width;
        return c;
    };
    // Two narrow glyphs read well; their union reads worse.
    std::vector<GlyphCandidate> candidates = {candidate("ab", 0, 10, 9), candidate("AB", 0, 21, 5),
                                              candidate("cd", 11, 10, 9)};
    GlyphLattice lattice = CDocOCR::BuildGlyphLattice(candidates);
    ASSERT_EQ(lattice.groupCount, 2);
    ASSERT_EQ(lattice.nodes.size(), 5u);
    for (int g = 0; g < lattice.groupCount; ++g) CDocOCR::ScoreLatticeGroup(lattice, g);
    CDocOCR::ScoreLatticeGroup(lattice, -2);
    const std::vector<std::string> texts = CDocOCR::SearchBestPaths(lattice);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "abcd");
    EXPECT_EQ(texts[1], "AB");
    EXPECT_DOUBLE_EQ(lattice.nodes.back().bestMeanScore, 9.0 * 2 / 3);  // (L S + 0) / (L + 1), L = 2

    // Every path dead-ends: no text at all.
    GlyphLattice dead = CDocOCR::BuildGlyphLattice({candidate("ab", 0, 10, 9)});
    for (int e : dead.nodes.back().incoming) dead.edges[e].removed = true;
    dead.nodes.back().incoming.clear();
    EXPECT_TRUE(CDocOCR::SearchBestPaths(dead).empty());
    EXPECT_EQ(CDocOCR::StripSpaces(" a b  "), "ab");
}

TEST_F(PageRecognizer, GlyphsAtTheAcceptanceThresholdReadAsSpaces) {
    const cv::Mat page = RenderPage({"天地人"});
    const struct {
        double distance;
        bool empty;
    } cases[] = {{0.32, true}, {0.5, true}, {0.3199, false}, {-0.5, false}};
    for (auto c : cases) {
        auto* engine = new COCREngine;
        engine->Adopt(new FixedDistanceClassifier(c.distance));
        CDocOCR ocr;
        ocr.Adopt(engine);
        std::string text = "x";
        ASSERT_TRUE(ocr.Recognize(page, &text, nullptr, false)) << c.distance;
        EXPECT_EQ(text.empty(), c.empty) << c.distance;
        if (!c.empty) {
            EXPECT_EQ(text.size() % 2, 0u);
            EXPECT_EQ(text.substr(0, 2), "AB");
        }
    }
}

TEST(PageRecognizerFonts, ASansSerifPageReadsBackExactly) {
    TempFolder tmp;
    GlyphRenderer renderer(NotoSansCjkFontPath(), 36, 2);  // Noto Sans CJK SC
    ASSERT_TRUE(renderer.Ok());
    ASSERT_TRUE(BuildRenderedTemplate(tmp.File("sans.tpl"), renderer, kChars, GlyphRoad::Page));
    const std::u32string all = platform::Utf8ToUtf32(kChars);
    std::vector<std::u32string> lines = {all.substr(0, 25), all.substr(25, 25)};
    const cv::Mat page = renderer.Page(lines, 1100, 260, 50, 60, 100, 2);
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(tmp.File("sans.tpl").c_str()));
    std::string text;
    ASSERT_TRUE(ocr.Recognize(page, &text, nullptr, false));
    EXPECT_EQ(platform::GbkToUtf8(text),
              platform::Utf32ToUtf8(lines[0]) + "\r\n" + platform::Utf32ToUtf8(lines[1]));
}

namespace {

// The classifier as it sees print that differs only in size: every answer that is a small letter whose
// capital has its shape becomes the capital, every bar ("－", "ｌ", "１", "Ｉ") one reading, every full
// stop "。". Wraps a classifier it owns.
class SizeBlindClassifier : public COCRInterface {
public:
    explicit SizeBlindClassifier(COCRInterface* inner) : inner_(inner) {}
    ~SizeBlindClassifier() override { delete inner_; }
    bool Load(const char* path) override { return inner_->Load(path); }
    void Release() override { inner_->Release(); }
    bool Recognize(const unsigned char* image, int width, int height, char* labels, int count,
                   double* distances) override {
        if (!inner_->Recognize(image, width, height, labels, count, distances)) return false;
        static const std::map<std::string, std::string> same = {
            {Gbk("ｃ"), Gbk("Ｃ")}, {Gbk("ｏ"), Gbk("Ｏ")}, {Gbk("ｓ"), Gbk("Ｓ")},
            {Gbk("ｖ"), Gbk("Ｖ")}, {Gbk("ｘ"), Gbk("Ｘ")}, {Gbk("－"), Gbk("一")},
            {Gbk("．"), Gbk("。")}, {Gbk("ｌ"), Gbk("Ｉ")}, {Gbk("１"), Gbk("Ｉ")}};
        for (int k = 0; k < count && labels[2 * k]; ++k) {
            const auto it = same.find(std::string(labels + 2 * k, 2));
            if (it != same.end()) std::copy(it->second.begin(), it->second.end(), labels + 2 * k);
        }
        return true;
    }

private:
    COCRInterface* inner_;
};

}  // namespace

TEST(PageRecognizerFonts, DatesCodesAndAddressesReadBackInTheirOwnMarks) {
    // Lines of an everyday document in a face and at sizes the benchmark does not use, read by a classifier
    // that cannot tell apart the marks and letters that differ only in size: it calls every flat bar "一",
    // every full stop "。", the small c o s v x their capitals and every upright bar "Ｉ". The page
    // recogniser reads the hyphens, the Latin full stops, the small letters and the digit one by their size
    // and what stands beside them.
    const std::vector<std::u32string> lines = {U"1999-07-12 KX-270", U"No.8 3.14", U"Box Sax Vox",
                                               U"mac@axe.cn", U"中国1号 li1117"};
    const std::string expected =
        "１９９９－０７－１２ＫＸ－２７０\r\nＮｏ．８３．１４\r\nＢｏｘＳａｘＶｏｘ\r\nｍａｃ＠ａｘｅ．ｃｎ\r"
        "\n"
        "中国１号ｌｉ１１１７";
    for (const int pixels : {30, 54}) {
        SCOPED_TRACE(pixels);
        TempFolder tmp;
        GlyphRenderer renderer(MicroHeiFontPath(), pixels);
        ASSERT_TRUE(renderer.Ok());
        ASSERT_TRUE(BuildRenderedTemplate(
            tmp.File("everyday.tpl"), renderer,
            "一中国号０１２３４５６７８９ＢＣＩＫＮＯＳＶＸａｃｅｉｌｍｎｏｓｖｘ＠。．－", GlyphRoad::Page));
        auto* classifier = new COCRMQDF;
        ASSERT_TRUE(classifier->Load(tmp.File("everyday.tpl").c_str()));
        CDocOCR ocr;
        ocr.Adopt(EngineWith(new SizeBlindClassifier(classifier)));
        const cv::Mat page =
            renderer.Page(lines, 20 * pixels, 2 * pixels * static_cast<int>(lines.size()) + 4 * pixels,
                          2 * pixels, 2 * pixels, 2 * pixels);
        std::string text;
        ASSERT_TRUE(ocr.Recognize(page, &text, nullptr, false));
        EXPECT_EQ(platform::GbkToUtf8(text), expected);
    }
}

namespace {

// Accepts every glyph as "AB" at distance 0.1 and records the sizes of the glyphs handed to it (and the
// glyphs, when asked to keep them).
class RecordingClassifier : public COCRInterface {
public:
    bool Load(const char*) override { return true; }
    void Release() override {}
    bool Recognize(const unsigned char* image, int width, int height, char* labels, int count,
                   double* distances) override {
        sizes.emplace_back(width, height);
        if (keep) glyphs.push_back(cv::Mat(height, width, CV_8U, const_cast<unsigned char*>(image)).clone());
        labels[0] = 'A';
        labels[1] = 'B';
        labels[2] = '\0';
        labels[2 * count] = '\0';
        distances[0] = 0.1;
        return true;
    }
    std::vector<std::pair<int, int>> sizes;  // (width, height)
    bool keep = false;
    std::vector<cv::Mat> glyphs;
};

// A block image (ink 255) with filled boxes (x, y, width, height).
cv::Mat BlockWith(const std::vector<cv::Rect>& boxes, cv::Size size = {120, 60}) {
    cv::Mat b = cv::Mat::zeros(size, CV_8U);
    for (const cv::Rect& r : boxes) b(r).setTo(255);
    return b;
}

}  // namespace

TEST(PageRules, GlyphHeightIsTheEighthTallestColumnSegmentLeavingSpecksOut) {
    // n boxes in a row from x0, `pitch` columns apart (each its own column segment while pitch > width).
    auto boxes = [](int n, int width, int height, int x0, int y0 = 2, int pitch = 6) {
        std::vector<cv::Rect> r;
        for (int i = 0; i < n; ++i) r.push_back({x0 + i * pitch, y0, width, height});
        return r;
    };
    auto join = [](std::vector<cv::Rect> a, const std::vector<cv::Rect>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Glyphs made of three flat parts stacked in the same columns (6 high, 3 apart): 24 high in all.
    std::vector<cv::Rect> stacked;
    for (int y : {2, 11, 20}) stacked = join(stacked, boxes(8, 10, 6, 2, y, 14));
    const struct {
        const char* name;
        std::vector<cv::Rect> boxes;
        int height;
    } cases[] = {
        {"seven segments: the tallest", join(boxes(1, 4, 24, 2), boxes(6, 4, 12, 8)), 24},
        {"nine segments: the second tallest",
         join(boxes(1, 4, 24, 2), join(boxes(1, 4, 20, 8), boxes(7, 4, 12, 14))), 20},
        {"glyphs of stacked parts count at their whole height", stacked, 24},
        {"eight glyphs and 72 specks of 2 x 2", join(boxes(8, 4, 20, 2), boxes(72, 2, 2, 60, 40, 3)), 20},
        {"flat strokes (3 high) and dots (3 x 3) are specks too",
         join(boxes(8, 4, 14, 2), join(boxes(40, 5, 3, 60, 40, 7), boxes(40, 3, 3, 350, 50, 5))), 14},
        {"a 4 x 4 dot is a glyph part", join(boxes(1, 4, 14, 2), boxes(16, 4, 4, 8, 40)), 4},
        {"a block of specks only keeps its specks", boxes(5, 2, 2, 2), 2},
        {"no ink", {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDocOCR::EstimateGlyphHeight(BlockWith(c.boxes, {600, 110})), c.height) << c.name;
}

TEST(PageRules, CandidatesAreAtMostTruncatedOnePointTwoGlyphHeightsWide) {
    // Three glyphs 13 high (W = trunc(15.6) = 15) whose profile segments are 5 columns wide: the first
    // two together span 15 columns (offered), the last two 16 (not offered).
    const cv::Mat b = BlockWith({{2, 3, 6, 13}, {12, 3, 6, 13}, {23, 3, 6, 13}}, {40, 20});
    ASSERT_EQ(CDocOCR::EstimateGlyphHeight(b), 13);
    auto* recorder = new RecordingClassifier;
    CDocOCR ocr;
    ocr.Adopt(EngineWith(recorder));
    const std::vector<GlyphCandidate> candidates = ocr.SegmentBlock(b, b);
    std::vector<int> widths;
    for (const GlyphCandidate& c : candidates) widths.push_back(c.width);
    EXPECT_EQ(widths, (std::vector<int>{5, 15, 5, 5}));
    ASSERT_EQ(recorder->sizes.size(), 4u);
    EXPECT_EQ(recorder->sizes[1], std::make_pair(15, 13));
    EXPECT_EQ(candidates[1].x, 2);
    EXPECT_EQ(candidates[1].y, 3);
}

namespace {

// Answers by the size of the glyph handed to it (as many as asked for), and records the counts asked.
class SizeClassifier : public COCRInterface {
public:
    using Answers = std::vector<std::pair<std::string, double>>;
    explicit SizeClassifier(std::function<Answers(int width, int height, int count)> answers)
        : answers_(std::move(answers)) {}
    bool Load(const char*) override { return true; }
    void Release() override {}
    bool Recognize(const unsigned char*, int width, int height, char* labels, int count,
                   double* distances) override {
        counts.push_back(count);
        const Answers a = answers_(width, height, count);
        const int n = std::min(count, static_cast<int>(a.size()));
        for (int i = 0; i < n; ++i) {
            labels[2 * i] = a[i].first[0];
            labels[2 * i + 1] = a[i].first[1];
            distances[i] = a[i].second;
        }
        labels[2 * n] = '\0';
        labels[2 * count] = '\0';
        return true;
    }
    std::vector<int> counts;

private:
    std::function<Answers(int, int, int)> answers_;
};

// Gives the same answers, best first, for every glyph (as many as asked for) and records the counts asked.
class AnsweringClassifier : public SizeClassifier {
public:
    explicit AnsweringClassifier(Answers answers)
        : SizeClassifier([answers = std::move(answers)](int, int, int) { return answers; }) {}
};

// What the narrowest candidate at each left edge of a block reads as under the classifier (owned by the
// engine); each candidate has one alternative.
std::map<int, GlyphAlternative> ReadingsUnder(const cv::Mat& block, COCRInterface* classifier) {
    CDocOCR ocr;
    ocr.Adopt(EngineWith(classifier));
    std::map<int, GlyphAlternative> readings;
    for (const GlyphCandidate& candidate : ocr.SegmentBlock(block, block)) {
        EXPECT_EQ(candidate.alternatives.size(), 1u);
        readings.emplace(candidate.x, candidate.alternatives.at(0));  // one column segment comes first
    }
    return readings;
}

// The same under a classifier that gives these answers for every glyph.
std::map<int, GlyphAlternative> ReadingsOf(const cv::Mat& block,
                                           const std::vector<std::pair<std::string, double>>& answers) {
    return ReadingsUnder(block, new AnsweringClassifier(answers));
}

}  // namespace

TEST(PageRules, SmallGlyphsReadAsMarksThatCanBeThatSmall) {
    // Glyphs 20 x 30, then a comma-sized blot (6 x 8) at the foot of the line, then a dash (24 x 3),
    // flat but not small. The classifier sees shapes without their size: it calls them all "７" first.
    const cv::Mat b = BlockWith({{2, 2, 20, 30},
                                 {26, 2, 20, 30},
                                 {50, 2, 20, 30},
                                 {84, 24, 6, 8},
                                 {104, 2, 20, 30},
                                 {128, 15, 24, 3}},
                                {160, 36});
    ASSERT_EQ(CDocOCR::EstimateGlyphHeight(b), 30);
    const std::string seven = platform::Utf8ToGbk("７"), comma = platform::Utf8ToGbk("，");
    const std::string zhong = platform::Utf8ToGbk("中");
    const struct {
        const char* name;
        std::vector<std::pair<std::string, double>> answers;
        std::string small;  // the reading of the blot
        double score;
    } cases[] = {
        {"the first mark among the answers", {{seven, 0.10}, {zhong, 0.11}, {comma, 0.12}}, comma, 1 - 0.12},
        // Taller than wide at the foot: a comma's head and tail, which the classifier took for a digit.
        {"no small mark among the answers: a comma", {{seven, 0.10}, {zhong, 0.11}}, comma, 1 - 0.10},
        {"a mark beyond the acceptance distance: a space", {{seven, 0.10}, {comma, 0.40}}, " ", 1 - 0.32},
    };
    for (const auto& c : cases) {
        auto* classifier = new AnsweringClassifier(c.answers);
        CDocOCR ocr;
        ocr.Adopt(EngineWith(classifier));
        const std::vector<GlyphCandidate> candidates = ocr.SegmentBlock(b, b);
        ASSERT_EQ(candidates.size(), 6u) << c.name;  // no two neighbours fit in 1.2 glyph heights
        for (const GlyphCandidate& candidate : candidates) {
            ASSERT_EQ(candidate.alternatives.size(), 1u) << c.name;
            const bool blot = candidate.x == 84;
            EXPECT_EQ(candidate.alternatives[0].label, blot ? c.small : seven)
                << c.name << " " << candidate.x;
            EXPECT_DOUBLE_EQ(candidate.alternatives[0].score, blot ? c.score : 1 - 0.10) << c.name;
        }
        // Five answers are asked for every candidate (the rare classes are weighed among them); the
        // glyphs' readings above keep the first alone, the comma among them notwithstanding.
        EXPECT_EQ(classifier->counts, (std::vector<int>{5, 5, 5, 5, 5, 5})) << c.name;
    }
}

TEST(PageRules, RoundBlotsReadByWhereTheyStandInTheLine) {
    // Glyphs 20 x 30 standing on one foot (row 32), a blot 6 x 6 at the foot (x 60) and one in the middle
    // of the line (x 116). The classifier calls every round blot "．" or "·" first: blurred, "。" and "，"
    // lose their ring and tail. Once, every full stop and comma of a small camera page read as "．" and
    // every middle dot of a name as "．".
    const cv::Mat b = BlockWith(
        {{2, 2, 20, 30}, {26, 2, 20, 30}, {60, 26, 6, 6}, {80, 2, 20, 30}, {116, 12, 6, 6}, {136, 2, 20, 30}},
        {160, 36});
    const struct {
        const char* name;
        std::vector<std::pair<std::string, double>> answers;
        int foot, middle;  // the answers the two blots read as; -1: rejected (a space)
    } cases[] = {
        {"a Chinese stop among the answers",
         {{Gbk("．"), 0.02}, {Gbk("·"), 0.03}, {Gbk("。"), 0.05}, {Gbk("，"), 0.06}},
         2,
         1},
        {"a comma among the answers", {{Gbk("·"), 0.02}, {Gbk("．"), 0.03}, {Gbk("，"), 0.04}}, 2, 0},
        {"no Chinese stop or comma: the best", {{Gbk("．"), 0.02}, {Gbk("·"), 0.03}}, 0, 1},
        {"no middle dot: the best", {{Gbk("．"), 0.02}, {Gbk("、"), 0.03}}, 1, 0},
        // A comma stands at the foot; one high in the line is half of a closing quotation mark.
        {"a comma first stays at the foot only",
         {{Gbk("，"), 0.02}, {Gbk("．"), 0.03}, {Gbk("。"), 0.04}},
         0,
         -1},
    };
    for (const auto& c : cases) {
        const std::map<int, GlyphAlternative> readings = ReadingsOf(b, c.answers);
        ASSERT_EQ(readings.size(), 6u) << c.name;
        for (const auto& [x, answer] : {std::pair{60, c.foot}, std::pair{116, c.middle}}) {
            const std::string label = answer < 0 ? " " : c.answers[answer].first;
            const double distance = answer < 0 ? 0.32 : c.answers[answer].second;
            EXPECT_EQ(readings.at(x).label, label) << c.name << " " << x;
            EXPECT_DOUBLE_EQ(readings.at(x).score, 1 - distance) << c.name << " " << x;
        }
    }
}

TEST(PageRules, BlotsAtTheFootAreReadByTheirWidthBesideTheLinesCommasAndStops) {
    // Glyphs 20 x 30 on one foot (row 32) and a blot at the foot (x 80) that the classifier calls "．"
    // first. Beside it the line may hold a comma 3 x 8 whose tail still shows (x 50: "１" then "，") or a
    // full stop 7 x 7 read as one (x 130). Blurred small type loses the ring of "。" and the tail of "，",
    // and once nearly every full stop of such a page read as a comma, or every comma as "．".
    enum Beside { kNothing, kComma, kStop };
    const SizeClassifier::Answers commaOrStop = {{Gbk("．"), 0.02}, {Gbk("，"), 0.03}};
    const SizeClassifier::Answers dots = {{Gbk("．"), 0.02}, {Gbk("·"), 0.03}};
    const struct {
        const char* name;
        cv::Size blot;
        SizeClassifier::Answers answers;
        Beside beside;
        std::string reading;
        double distance;
    } cases[] = {
        {"wider than the comma: a full stop", {6, 6}, commaOrStop, kComma, Gbk("。"), 0.03},
        {"as wide as the comma: a comma", {3, 5}, commaOrStop, kComma, Gbk("，"), 0.03},
        {"nothing to measure by: the first comma or stop", {6, 6}, commaOrStop, kNothing, Gbk("，"), 0.03},
        {"narrower than the stop: a comma", {4, 5}, dots, kStop, Gbk("，"), 0.02},
        {"narrower than the stop but round (a Latin full stop): the best",
         {5, 5},
         dots,
         kStop,
         Gbk("．"),
         0.02},
        {"as wide as the stop: the best", {7, 6}, dots, kStop, Gbk("．"), 0.02},
        {"nothing to measure by: the best", {5, 5}, dots, kNothing, Gbk("．"), 0.02},
        // A comma's tail makes it taller than wide.
        {"taller than wide by two rows: a comma", {4, 6}, dots, kNothing, Gbk("，"), 0.02},
        {"taller than wide by one row: the best", {4, 5}, dots, kNothing, Gbk("．"), 0.02},
    };
    for (const auto& c : cases) {
        std::vector<cv::Rect> boxes = {
            {2, 2, 20, 30}, {80, 32 - c.blot.height, c.blot.width, c.blot.height}, {100, 2, 20, 30}};
        if (c.beside == kComma) boxes.push_back({50, 24, 3, 8});
        if (c.beside == kStop) boxes.push_back({130, 25, 7, 7});
        auto* classifier = new SizeClassifier([&c](int width, int height, int) -> SizeClassifier::Answers {
            if (width >= 10) return {{Gbk("中"), 0.05}};
            if (height == 8) return {{Gbk("１"), 0.04}, {Gbk("，"), 0.05}};
            if (height == 7) return {{Gbk("。"), 0.03}};
            return c.answers;
        });
        const std::map<int, GlyphAlternative> readings =
            ReadingsUnder(BlockWith(boxes, {150, 36}), classifier);
        ASSERT_TRUE(readings.count(80)) << c.name;
        EXPECT_EQ(readings.at(80).label, c.reading) << c.name;
        EXPECT_DOUBLE_EQ(readings.at(80).score, 1 - c.distance) << c.name;
        if (c.beside == kComma) {
            EXPECT_EQ(readings.at(50).label, Gbk("，")) << c.name;
        }
    }
}

TEST(PageRules, AFullStopIsReadAfterWhatItEnds) {
    // A digit 12 x 30 (x 2) and a glyph 14 x 30 on one foot around a blot, which the classifier calls "．"
    // and then "。". A blot as narrow as a Latin full stop after a digit is one (3.14, and "4." before the
    // text of a numbered item, which once read "４。"); a ring a third of a glyph wide is the Chinese stop
    // even after a digit (5678。下).
    const struct {
        const char* name;
        std::string right;  // what the glyph right of the blot reads as
        int blot;           // its width and height
        std::string reading;
    } cases[] = {
        {"between two digits: a decimal point", Gbk("１"), 4, Gbk("．")},
        {"a digit and a hanzi: the Latin stop", Gbk("元"), 4, Gbk("．")},
        {"a ring after a digit: the Chinese stop", Gbk("元"), 10, Gbk("。")},
    };
    for (const auto& c : cases) {
        const int right = 17 + c.blot + 3;
        const cv::Mat b = BlockWith(
            {{2, 2, 12, 30}, {17, 32 - c.blot, c.blot, c.blot}, {right, 2, 14, 30}, {right + 40, 2, 20, 30}},
            {right + 70, 36});
        auto* classifier = new SizeClassifier([&c](int width, int, int) -> SizeClassifier::Answers {
            if (width < 10) return {{Gbk("．"), 0.02}, {Gbk("。"), 0.03}};
            if (width == 11) return {{Gbk("３"), 0.05}};  // the profile counts pairs of columns
            if (width == 13) return {{c.right, 0.05}};
            return {{Gbk("中"), 0.05}};
        });
        const std::map<int, GlyphAlternative> readings = ReadingsUnder(b, classifier);
        ASSERT_TRUE(readings.count(17)) << c.name;
        EXPECT_EQ(readings.at(17).label, c.reading) << c.name;
    }
}

TEST(PageRules, SmallMarksReadOnlyAsMarksPrintedThatSmall) {
    // Glyphs 20 x 30 on one foot (row 32) and one small mark between them. The classifier sees the mark
    // scaled to its own size: a comma's head and tail look like "１" or "！", a colon's two dots like "：".
    const struct {
        const char* name;
        cv::Rect mark;
        SizeClassifier::Answers answers;
        std::string reading;
    } cases[] = {
        {"tall marks left out: the comma among them",
         {60, 24, 3, 8},
         {{Gbk("！"), 0.03}, {Gbk("；"), 0.04}, {Gbk("，"), 0.05}},
         Gbk("，")},
        {"none printed small, taller than wide: a comma",
         {60, 24, 3, 8},
         {{Gbk("！"), 0.03}, {Gbk("１"), 0.04}},
         Gbk("，")},
        {"none printed small, as wide as high: the best",
         {60, 26, 6, 6},
         {{Gbk("！"), 0.03}, {Gbk("１"), 0.04}},
         Gbk("！")},
        {"a colon a third of the glyph high",
         {60, 20, 4, 12},
         {{Gbk("："), 0.03}, {Gbk("，"), 0.04}},
         Gbk("：")},
        {"a colon less than a third high is not one",
         {60, 24, 4, 8},
         {{Gbk("："), 0.03}, {Gbk("，"), 0.04}},
         Gbk("，")},
    };
    for (const auto& c : cases) {
        const cv::Mat b = BlockWith({{2, 2, 20, 30}, c.mark, {100, 2, 20, 30}}, {130, 36});
        auto* classifier = new SizeClassifier([&c](int width, int, int) -> SizeClassifier::Answers {
            if (width < 10) return c.answers;
            return {{Gbk("中"), 0.05}};
        });
        const std::map<int, GlyphAlternative> readings = ReadingsUnder(b, classifier);
        ASSERT_TRUE(readings.count(60)) << c.name;
        EXPECT_EQ(readings.at(60).label, c.reading) << c.name;
    }
}

TEST(PageRules, AGlyphMatchedPoorlyIsAskedAgainAmongMoreClasses) {
    // The classifier weighs only the classes whose means lie nearest (twenty, or as many as answers are
    // asked for). A kai "之", its strokes apart, lies far from its class's mean and came out as "建" at
    // 0.27; weighed among 100 classes it is "之" at 0.06.
    const struct {
        const char* name;
        int width;                     // of the candidate, in a line 30 high
        double first;                  // the best distance among the nearest twenty
        SizeClassifier::Answers wide;  // among 100
        std::string reading;
        std::vector<int> counts;
    } cases[] = {
        {"poor: asked again, the nearer answer", 20, 0.27, {{Gbk("之"), 0.06}}, Gbk("之"), {5, 100}},
        {"poor: asked again, nothing nearer", 20, 0.27, {{Gbk("建"), 0.27}}, Gbk("建"), {5, 100}},
        {"poor: asked again, a rare class not clearly nearer", 20, 0.27, {{Gbk("荀"), 0.26}}, Gbk("建"),
         {5, 100}},
        {"good enough: asked once", 20, 0.15, {{Gbk("之"), 0.06}}, Gbk("建"), {5}},
        {"poor but narrower than 3/5 of a glyph (a part): asked once",
         12,
         0.27,
         {{Gbk("之"), 0.06}},
         Gbk("建"),
         {5}},
    };
    for (const auto& c : cases) {
        auto* classifier = new SizeClassifier([&c](int, int, int count) -> SizeClassifier::Answers {
            if (count >= 100) return c.wide;
            return {{Gbk("建"), c.first}};
        });
        CDocOCR ocr;
        ocr.Adopt(EngineWith(classifier));
        const cv::Mat b = BlockWith({{2, 2, c.width, 30}}, {30, 36});
        const std::vector<GlyphCandidate> candidates = ocr.SegmentBlock(b, b);
        ASSERT_EQ(candidates.size(), 1u) << c.name;
        EXPECT_EQ(candidates[0].alternatives.at(0).label, c.reading) << c.name;
        EXPECT_EQ(classifier->counts, c.counts) << c.name;
    }
}

TEST(PageRules, RareClassesReadOnlyWhenClearlyNearerThanACommonOne) {
    // A blurred common glyph lies about as near to a class that print seldom holds (level 2 of GB2312,
    // the numbered-item marks, the rarer brackets) as to its own: 来 came out as 耒, 00 as ㈨.
    const cv::Mat b = BlockWith({{2, 2, 20, 30}, {26, 2, 20, 30}}, {50, 36});
    const struct {
        const char* name;
        SizeClassifier::Answers answers;
        std::string reading;
        double score;
    } cases[] = {
        {"level 2 hanzi, hardly nearer", {{Gbk("耒"), 0.10}, {Gbk("来"), 0.11}}, Gbk("来"), 1 - 0.11},
        {"level 2 hanzi, clearly nearer", {{Gbk("荀"), 0.05}, {Gbk("苟"), 0.11}}, Gbk("荀"), 1 - 0.07},
        {"a rare answer behind common ones", {{Gbk("苟"), 0.08}, {Gbk("中"), 0.09}, {Gbk("荀"), 0.095}},
         Gbk("苟"), 1 - 0.08},
        {"the only answer, rare", {{Gbk("荀"), 0.10}}, Gbk("荀"), 1 - 0.12},
        {"a numbered-item mark", {{Gbk("㈨"), 0.10}, {Gbk("中"), 0.115}}, Gbk("中"), 1 - 0.115},
        {"a rarer bracket", {{Gbk("『"), 0.10}, {Gbk("中"), 0.11}}, Gbk("中"), 1 - 0.11},
        {"book-title marks are common", {{Gbk("《"), 0.10}, {Gbk("中"), 0.11}}, Gbk("《"), 1 - 0.10},
        {"the last level 1 hanzi is common", {{Gbk("座"), 0.10}, {Gbk("中"), 0.11}}, Gbk("座"), 1 - 0.10},
    };
    for (const auto& c : cases) {
        const std::map<int, GlyphAlternative> readings = ReadingsOf(b, c.answers);
        ASSERT_EQ(readings.size(), 2u) << c.name;
        for (const auto& [x, reading] : readings) {
            EXPECT_EQ(reading.label, c.reading) << c.name << " at " << x;
            EXPECT_NEAR(reading.score, c.score, 1e-9) << c.name << " at " << x;
        }
    }
}

TEST(PageRules, AFlatStrokeAloneReadsAsTheHanziOneNotADash) {
    // Glyphs 20 x 30, a flat stroke 22 x 4 alone between two of them (x 40), and a pair side by side (a
    // dash "——", x 118 and 144). The classifier calls the flat strokes dashes first; once, every "一" of a
    // page in a sans face read as "—".
    const cv::Mat b = BlockWith({{2, 2, 20, 30},
                                 {40, 15, 22, 4},
                                 {80, 2, 20, 30},
                                 {118, 15, 22, 4},
                                 {144, 15, 22, 4},
                                 {184, 2, 20, 30}},
                                {210, 36});
    const struct {
        const char* name;
        std::vector<std::pair<std::string, double>> answers;
        std::string alone, pair;  // the readings of the lone stroke and of each of the pair
    } cases[] = {
        {"an em dash first", {{Gbk("—"), 0.02}, {Gbk("一"), 0.03}}, Gbk("一"), Gbk("—")},
        {"a full-width hyphen first",
         {{Gbk("－"), 0.02}, {Gbk("二"), 0.03}, {Gbk("一"), 0.04}},
         Gbk("一"),
         Gbk("－")},
        {"no 一 among the answers", {{Gbk("—"), 0.02}, {Gbk("二"), 0.03}}, Gbk("—"), Gbk("—")},
        {"一 first stays", {{Gbk("一"), 0.02}, {Gbk("—"), 0.03}}, Gbk("一"), Gbk("一")},
    };
    for (const auto& c : cases) {
        const std::map<int, GlyphAlternative> readings = ReadingsOf(b, c.answers);
        ASSERT_EQ(readings.size(), 6u) << c.name;
        EXPECT_EQ(readings.at(40).label, c.alone) << c.name;
        EXPECT_EQ(readings.at(118).label, c.pair) << c.name;
        EXPECT_EQ(readings.at(144).label, c.pair) << c.name;
    }
}

TEST(PageRules, SegmentsOfTheWidestWidthOrMoreAreSplitAtTheirFirstWeakestColumn) {
    // One box 11 columns wide: a profile segment of 10 columns (2 to 11).
    const cv::Mat box = BlockWith({{2, 2, 11, 10}}, {20, 14});
    cv::Mat notched = box.clone();
    notched(cv::Rect(6, 2, 1, 4)).setTo(0);  // column pairs 5-6 and 6-7 hold 6 rows
    cv::Mat twoNotches = notched.clone();
    twoNotches(cv::Rect(9, 2, 1, 4)).setTo(0);  // and 8-9, 9-10
    using Segments = std::vector<std::pair<int, int>>;
    const struct {
        const char* name;
        cv::Mat block;
        int maxWidth;
        Segments segments;
    } cases[] = {
        {"narrower than the widest: kept", box, 11, {{2, 11}}},
        {"as wide as the widest: split at the first column", box, 10, {{3, 11}}},
        {"split at the weakest column", notched, 10, {{2, 4}, {6, 11}}},
        {"the first of equal weakest columns", twoNotches, 10, {{2, 4}, {6, 11}}},
        {"split again until all are narrower", box, 5, {{8, 11}}},
    };
    for (const auto& c : cases) EXPECT_EQ(CDocOCR::SegmentColumns(c.block, c.maxWidth), c.segments) << c.name;
}

TEST(PageRules, LinesAreSmearedThreeBoxWidthsAndBlocksNeedMoreThan1023Pixels) {
    // Ink 0 on paper 255, as the thresholds give.
    auto page = [](const std::vector<cv::Rect>& glyphs) {
        cv::Mat p(200, 400, CV_8U, cv::Scalar(255));
        for (const cv::Rect& r : glyphs) p(r).setTo(0);
        return p;
    };
    const struct {
        const char* name;
        std::vector<cv::Rect> glyphs;
        std::vector<cv::Rect> blocks;
    } cases[] = {
        // A glyph box (x, y, w, h) smears over x - w ... x + 2w, y ... y + h; the block grows by one.
        {"one glyph", {{100, 50, 10, 40}}, {{89, 49, 33, 43}}},
        {"a gap of 2w + 1 joins", {{100, 50, 10, 40}, {131, 50, 10, 40}}, {{89, 49, 64, 43}}},
        {"a gap of 2w + 2 parts",
         {{100, 50, 10, 40}, {132, 50, 10, 40}},
         {{121, 49, 33, 43}, {89, 49, 33, 43}}},
        {"smeared 16 x 64 = 1024 pixels: a block", {{100, 50, 5, 63}}, {{94, 49, 18, 66}}},
        {"smeared 31 x 33 = 1023 pixels: no block", {{100, 50, 10, 32}}, {}},
    };
    for (const auto& c : cases) {
        const cv::Mat p = page(c.glyphs);
        std::vector<cv::Mat> images;
        std::vector<cv::Rect> rects;
        CDocOCR::FindTextBlocks(p, p, &images, &rects);
        std::sort(rects.begin(), rects.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.x > b.x; });
        EXPECT_EQ(rects, c.blocks) << c.name;
    }
}

TEST(PageRules, ASoundLineOfNarrowGlyphsIsReadOnce) {
    // A grey page with one line of narrow glyph boxes 10 x 20, 14 apart (digits, Latin letters: two of them
    // fit in a candidate), matched closely. Such a line offers two candidates a glyph, and once was read a
    // second time from the faint stroke image for that alone.
    cv::Mat page(120, 400, CV_8U, cv::Scalar(240));
    for (int i = 0; i < 16; ++i) page(cv::Rect(40 + 14 * i, 50, 10, 20)).setTo(20);
    auto* counting = new CountingClassifier(new FixedDistanceClassifier(0.05));
    CDocOCR ocr;
    ocr.Adopt(EngineWith(counting));
    std::string text;
    ASSERT_TRUE(ocr.Recognize(page, &text, nullptr, false));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(counting->calls, 16 + 15) << "each glyph and each pair once";
}

TEST(PageRules, AMarkStandingAloneJoinsTheLineBesideIt) {
    // A line of glyph boxes 20 x 30 ending in a blot at its foot (a Chinese full stop, x 130), then a
    // closing quotation mark 8 x 8 at the top of the line (x 170) standing alone between the full stop's
    // wide gap and the gap before the next glyph (x 230). Smeared alone it is too small to be a block, and
    // every "”" after a full stop was lost.
    cv::Mat page(120, 300, CV_8U, cv::Scalar(255));
    for (int i = 0; i < 4; ++i) page(cv::Rect(20 + 26 * i, 40, 20, 30)).setTo(0);
    page(cv::Rect(130, 64, 6, 6)).setTo(0);
    page(cv::Rect(170, 40, 8, 8)).setTo(0);
    page(cv::Rect(230, 40, 20, 30)).setTo(0);
    auto* recorder = new RecordingClassifier;
    CDocOCR ocr;
    ocr.Adopt(EngineWith(recorder));
    std::string text;
    ASSERT_TRUE(ocr.Recognize(page, &text, nullptr, true));
    // (the profile counts pairs of columns: a box 8 wide is a candidate 7 wide)
    EXPECT_EQ(std::count(recorder->sizes.begin(), recorder->sizes.end(), std::make_pair(7, 8)), 1);
    // Specks (3 x 3) stay out.
    cv::Mat speck = page.clone();
    speck(cv::Rect(170, 40, 8, 8)).setTo(255);
    speck(cv::Rect(170, 40, 3, 3)).setTo(0);
    auto* second = new RecordingClassifier;
    CDocOCR other;
    other.Adopt(EngineWith(second));
    ASSERT_TRUE(other.Recognize(speck, &text, nullptr, true));
    EXPECT_EQ(std::count(second->sizes.begin(), second->sizes.end(), std::make_pair(2, 3)), 0);
}

TEST(PageRules, InkFarTallerThanTheTextTakesNoPartInBlocks) {
    // Two lines of glyph boxes (10 x 20) on a page lying on a desk: the paper's edge thresholds into a
    // ring of ink around all the text (bilevel 1), here a frame 6 pixels thick, and a picture 180 high.
    cv::Mat page(300, 400, CV_8U, cv::Scalar(255));
    cv::rectangle(page, {10, 10}, {389, 289}, 0, 6);
    for (int line = 0; line < 2; ++line)
        for (int i = 0; i < 8; ++i) page(cv::Rect(40 + 14 * i, 60 + 50 * line, 10, 20)).setTo(0);
    page(cv::Rect(250, 60, 100, 180)).setTo(0);
    std::vector<cv::Mat> images;
    std::vector<cv::Rect> rects;
    CDocOCR::FindTextBlocks(page, page, &images, &rects);
    std::sort(rects.begin(), rects.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.y < b.y; });
    // Each line smears from the first box's x - w to the last box's x + 2w, and grows by one.
    EXPECT_EQ(rects, (std::vector<cv::Rect>{{29, 59, 131, 23}, {29, 109, 131, 23}}));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(cv::countNonZero(images[0]), 8 * 200);
    EXPECT_EQ(cv::countNonZero(images[1]), 8 * 200);
}

TEST(PageRules, ABlockOfSpecksAloneIsNoText) {
    // A page cut from a frame keeps a strip of desk along its top edge: dashes 3 pixels high, which
    // smear into one block. Below, one line of six glyph boxes.
    cv::Mat page(200, 400, CV_8U, cv::Scalar(255));
    for (int x = 0; x < 400; x += 8) page(cv::Rect(x, 0, 6, 3)).setTo(0);
    for (int i = 0; i < 6; ++i) page(cv::Rect(40 + 30 * i, 80, 20, 30)).setTo(0);
    auto* recorder = new RecordingClassifier;
    CDocOCR ocr;
    ocr.Adopt(EngineWith(recorder));
    std::string text;
    ASSERT_TRUE(ocr.Recognize(page, &text, nullptr, true));
    EXPECT_EQ(text, "ABABABABABAB") << "the strip's block adds no empty line";
    EXPECT_EQ(recorder->sizes.size(), 6u) << "only the glyphs go to the classifier";
}

TEST(PageRules, TableRulesAreNoTextAndTheCellsAreReadRowByRow) {
    // A ruled table (rules 2 pixels wide) of three columns 200 wide and rows 40 high, each cell holding
    // three glyph boxes 10 x 20. Its vertical rules once went to the classifier as glyphs ("Ｉ", "【") and
    // its horizontal ones joined the whole table into one block.
    for (const int rows : {1, 2, 3}) {
        SCOPED_TRACE(rows);
        cv::Mat page(120 + 40 * rows, 720, CV_8U, cv::Scalar(255));
        const int left = 40, top = 40;
        for (int r = 0; r <= rows; ++r) page(cv::Rect(left, top + 40 * r, 602, 2)).setTo(0);
        for (int c = 0; c <= 3; ++c) page(cv::Rect(left + 200 * c, top, 2, 40 * rows + 2)).setTo(0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k)
                    page(cv::Rect(left + 200 * c + 20 + 16 * k, top + 40 * r + 11, 10, 20)).setTo(0);
        auto* recorder = new RecordingClassifier;
        CDocOCR ocr;
        ocr.Adopt(EngineWith(recorder));
        std::string text;
        ASSERT_TRUE(ocr.Recognize(page, &text, nullptr, true));
        std::string expected;
        for (int r = 0; r < rows; ++r)
            expected += (r ? "\r\n" : "") + std::string("ABABAB      ABABAB      ABABAB");
        EXPECT_EQ(text, expected);
        for (const auto& [width, height] : recorder->sizes) EXPECT_LE(height, 20) << width;
    }
}

TEST(PageRules, AHeadlineFourTimesTheBodySizeIsText) {
    // Body glyphs 10 x 20, half of them made of three parts 5 high (as many hanzi are), under a headline of
    // glyphs 40 x 80. Ink more than eight times as tall as the median part was dropped as no text, and the
    // headline with it.
    cv::Mat page(400, 700, CV_8U, cv::Scalar(255));
    for (int i = 0; i < 4; ++i) page(cv::Rect(60 + 60 * i, 30, 40, 80)).setTo(0);
    for (int line = 0; line < 4; ++line)
        for (int i = 0; i < 20; ++i) {
            const int x = 40 + 14 * i, y = 160 + 50 * line;
            if (i % 2)
                page(cv::Rect(x, y, 10, 20)).setTo(0);
            else
                for (int part = 0; part < 3; ++part) page(cv::Rect(x, y + 7 * part, 10, 5)).setTo(0);
        }
    auto* recorder = new RecordingClassifier;
    CDocOCR ocr;
    ocr.Adopt(EngineWith(recorder));
    std::string text;
    ASSERT_TRUE(ocr.Recognize(page, &text, nullptr, true));
    // (the profile counts pairs of columns: a box 40 wide is a candidate 39 wide)
    EXPECT_EQ(std::count(recorder->sizes.begin(), recorder->sizes.end(), std::make_pair(39, 80)), 4);
    EXPECT_EQ(text.substr(0, 10), "ABABABAB\r\n");
}

TEST(PageRules, AHighlighterBandIsThePaperOfTheLineItMarks) {
    // Three lines of glyphs 20 pixels high (bars 2 pixels wide in a box 16 x 20, as a blurred small hanzi
    // is drawn), on paper 240 with ink 40, the middle one under a highlighter band 1 to 2 glyph heights
    // tall multiplying the page by 0.6 to 0.9. Bands lower than 31 pixels were darker than the page closed
    // by a 31-pixel square everywhere: the whole band was ink. The glyphs on a band reached the classifier
    // on the band's shade. They read as the glyphs of the bare page: the same candidates, on paper.
    auto page = [](int bandHeight, double shade) {
        cv::Mat grey(200, 500, CV_8U, cv::Scalar(240));
        for (int line = 0; line < 3; ++line)
            for (int i = 0; i < 16; ++i) {
                const cv::Rect box(40 + 24 * i, 40 + 50 * line, 16, 20);
                grey(cv::Rect(box.x, box.y, 16, 2)).setTo(40);
                grey(cv::Rect(box.x, box.y + 9, 16, 2)).setTo(40);
                grey(cv::Rect(box.x + 7, box.y, 2, 20)).setTo(40);
                grey(cv::Rect(box.x + (i % 3) * 5, box.y + 18, 6, 2)).setTo(40);
            }
        if (bandHeight > 0) {
            cv::Mat band = grey(cv::Rect(30, 100 - bandHeight / 2, 400, bandHeight));
            band.convertTo(band, CV_8U, shade);
        }
        cv::GaussianBlur(grey, grey, cv::Size(), 0.7);
        return grey;
    };
    auto read = [](const cv::Mat& grey, std::string* text) {
        auto* keeper = new RecordingClassifier;
        keeper->keep = true;
        CDocOCR ocr;
        ocr.Adopt(EngineWith(keeper));
        EXPECT_TRUE(ocr.Recognize(grey, text, nullptr, false));
        std::vector<cv::Mat> glyphs = keeper->glyphs;
        ocr.Release();
        return glyphs;
    };
    std::string bareText;
    const std::vector<cv::Mat> bare = read(page(0, 1), &bareText);
    ASSERT_EQ(bareText,
              "ABABABABABABABABABABABABABABABAB\r\nABABABABABABABABABABABABABABABAB\r\n"
              "ABABABABABABABABABABABABABABABAB");
    for (const int height : {20, 26, 32, 40})
        for (const double shade : {0.6, 0.75, 0.9}) {
            SCOPED_TRACE(testing::Message() << "band " << height << " at " << shade);
            std::string text;
            const std::vector<cv::Mat> marked = read(page(height, shade), &text);
            EXPECT_EQ(text, bareText);
            ASSERT_EQ(marked.size(), bare.size());
            for (size_t i = 0; i < marked.size(); ++i) {
                ASSERT_EQ(marked[i].size(), bare[i].size()) << i;
                EXPECT_LT(cv::norm(marked[i], bare[i], cv::NORM_L1) / static_cast<double>(bare[i].total()),
                          8.0)
                    << i;
            }
        }
}

TEST(PageRules, AHeadlineUpToTenTimesTheBodySizeIsTextThePagesEdgeAndAPictureAreNot) {
    // A grey page (paper 235, ink 30) lying on a darker desk: six lines of body glyphs 10 x 20 under a
    // headline of three glyphs drawn with strokes an eighth of their size: a frame (口), a cross (十) and two
    // bars (二). Beside the lines a picture, a dark patch shaded from top to bottom, eleven glyph heights
    // tall. The headline's glyphs taller than six glyph heights were dropped as no text, and its strokes
    // longer than six glyph heights taken out as the rules of a table.
    for (const double times : {7.0, 8.5, 10.0}) {
        SCOPED_TRACE(times);
        const int size = static_cast<int>(times * 20), stroke = size / 8;
        cv::Mat page(size + 700, 1100, CV_8U, cv::Scalar(90));
        const cv::Rect paper(20, 20, page.cols - 40, page.rows - 40);
        page(paper).setTo(235);
        const int top = 60;
        cv::Mat frame = page(cv::Rect(60, top, size, size));
        frame.setTo(30);
        frame(cv::Rect(stroke, stroke, size - 2 * stroke, size - 2 * stroke)).setTo(235);
        const int cross = 60 + size + size / 4, bars = cross + size + size / 4;
        page(cv::Rect(cross, top + (size - stroke) / 2, size, stroke)).setTo(30);
        page(cv::Rect(cross + (size - stroke) / 2, top, stroke, size)).setTo(30);
        page(cv::Rect(bars, top, size, stroke)).setTo(30);
        page(cv::Rect(bars, top + size - stroke, size, stroke)).setTo(30);
        const int body = top + size + 60;
        for (int line = 0; line < 6; ++line)
            for (int i = 0; i < 30; ++i) page(cv::Rect(60 + 14 * i, body + 40 * line, 10, 20)).setTo(30);
        cv::Mat picture = page(cv::Rect(620, body, 220, 220));
        for (int r = 0; r < picture.rows; ++r) picture.row(r).setTo(40 + r * 80 / picture.rows);
        cv::GaussianBlur(page, page, cv::Size(), 1.0);
        auto* recorder = new RecordingClassifier;
        CDocOCR ocr;
        ocr.Adopt(EngineWith(recorder));
        std::string text;
        ASSERT_TRUE(ocr.Recognize(page, &text, nullptr, false));
        int headline = 0;
        for (const auto& [width, height] : recorder->sizes) {
            EXPECT_LE(height, size + 4) << "the picture and the page's edge are no text";
            if (height >= size - 4 && width >= size - 4) ++headline;
        }
        EXPECT_EQ(headline, 3) << "the three glyphs of the headline, whole";
        EXPECT_EQ(text.substr(0, 8), "ABABAB\r\n");
    }
}

TEST(PageRules, AShadedAreaIsPaperNotInk) {
    // A shaded band (grey 175 on paper 245, rows 60-119) with a stroke 3 x 20 in it. Compared with the
    // brightest pixel nearby (the paper beside the band), the band's rim 15 pixels deep came out as ink.
    cv::Mat grey(200, 400, CV_8U, cv::Scalar(245));
    grey(cv::Rect(40, 60, 320, 60)).setTo(175);
    grey(cv::Rect(200, 80, 3, 20)).setTo(30);
    cv::Mat bilevel1, bilevel2;
    ASSERT_TRUE(CDocOCR::PageBilevels(grey, 25, &bilevel1, &bilevel2));
    cv::Mat band = bilevel2(cv::Rect(40, 60, 320, 60)) == 0;
    band(cv::Rect(155, 15, 13, 30)).setTo(0);  // around the stroke
    for (const cv::Point corner : {cv::Point(0, 0), cv::Point(315, 0), cv::Point(0, 55), cv::Point(315, 55)})
        band(cv::Rect(corner, cv::Size(5, 5))).setTo(0);  // a corner is a speck of stroke
    EXPECT_EQ(cv::countNonZero(band), 0);
    EXPECT_EQ(bilevel2.at<uint8_t>(90, 201), 0) << "the stroke is ink";
}

TEST(PageRules, BoldStrokesStayWholeInTheBlockImage) {
    // A stroke 14 pixels wide: the stroke filter (radius 5) keeps only its rims; bilevel 1 fills it.
    cv::Mat grey(120, 120, CV_8U, cv::Scalar(240));
    grey(cv::Rect(50, 20, 14, 80)).setTo(30);
    cv::Mat bilevel1, bilevel2;
    ASSERT_TRUE(CDocOCR::PageBilevels(grey, 25, &bilevel1, &bilevel2));
    EXPECT_EQ(bilevel2.at<uint8_t>(60, 57), 0) << "the stroke's middle is ink";
    EXPECT_EQ(bilevel2.at<uint8_t>(60, 20), 255);
    EXPECT_EQ(cv::countNonZero(bilevel2(cv::Rect(50, 22, 14, 76)) == 0), 14 * 76);
    EXPECT_FALSE(CDocOCR::PageBilevels(cv::Mat(), 25, &bilevel1, &bilevel2));
    EXPECT_FALSE(CDocOCR::PageBilevels(cv::Mat(10, 10, CV_8UC3), 25, &bilevel1, &bilevel2));
}

TEST(PageRules, TheMaskIsTheBilevelCutDilatedOnce) {
    cv::Mat bilevel = cv::Mat::zeros(9, 9, CV_8U);
    bilevel.at<uint8_t>(4, 4) = 255;
    const cv::Mat grey(9, 9, CV_8U, cv::Scalar(200));
    cv::Mat expected = cv::Mat::zeros(9, 9, CV_8U);
    expected(cv::Rect(3, 3, 3, 3)).setTo(200);
    const cv::Mat masked = CDocOCR::MaskGlyph(bilevel, grey);
    EXPECT_EQ(cv::countNonZero(masked != expected), 0);
}

TEST(PageRules, APreviousGroupEndsLeftOfTheCandidateAndRightOfTheFirstLeftEdge) {
    auto candidate = [](int x, int width) {
        GlyphCandidate c;
        c.alternatives.push_back({"ab", 9});
        c.x = x;
        c.width = width;
        return c;
    };
    // Right edges: A 0, B 4, C 6, D and E 10, so the groups are A 0, B 1, C 2, D and E 3.
    const GlyphLattice lattice =
        CDocOCR::BuildGlyphLattice({candidate(5, 6) /* D */, candidate(0, 1) /* A */, candidate(7, 4) /* E */,
                                    candidate(2, 3) /* B */, candidate(5, 2) /* C */});
    ASSERT_EQ(lattice.groupCount, 4);
    ASSERT_EQ(lattice.nodes.size(), 7u);
    const struct {
        int x;
        int group;
        int previous;
    } expected[] = {
        {0, 0, -1},  // A starts at the smallest left edge: the start
        {2, 1, -1},  // B: only A ends left of it, at the smallest left edge itself: the start
        {5, 2, 1},   // C: B ends left of it
        {5, 3, 1},   // D: likewise
        {7, 3, 2},   // E: C ends nearest to its left
    };
    for (int i = 0; i < 5; ++i) {
        const LatticeNode& node = lattice.nodes[static_cast<size_t>(i) + 1];
        EXPECT_EQ(node.group, expected[i].group) << i;
        EXPECT_EQ(node.previousGroup, expected[i].previous) << i;
        ASSERT_EQ(node.incoming.size(), 1u) << i;
        const LatticeNode& source =
            lattice.nodes[static_cast<size_t>(lattice.edges[node.incoming[0]].source)];
        EXPECT_EQ(source.group, expected[i].previous) << i;
    }
    EXPECT_EQ(lattice.nodes.back().previousGroup, 3);
    EXPECT_EQ(lattice.nodes.back().incoming.size(), 2u);
}
