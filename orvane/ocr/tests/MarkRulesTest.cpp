#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page/MarkRules.h"
#include "TextCodec.h"

using namespace ocr;

namespace {

// A line 30 pixels high standing on row 40 (its glyphs reach from row 10 to row 40).
constexpr int kGlyph = 30;
constexpr int kFoot = 40;

std::string Gbk(const char* utf8) {
    return platform::Utf8ToGbk(utf8);
}

// A candidate of the box whose answers (UTF-8 labels, best first) all lie at distances 0.02, 0.03, ...
MarkReading Candidate(cv::Rect box, const std::vector<const char*>& answers) {
    MarkReading r;
    r.box = box;
    double d = 0.02;
    for (const char* a : answers) {
        r.labels.push_back(Gbk(a));
        r.distances.push_back(d);
        d += 0.01;
    }
    return r;
}

// A glyph standing on the foot at x, w wide, h high.
MarkReading Glyph(int x, int w, int h, const std::vector<const char*>& answers) {
    return Candidate({x, kFoot - h, w, h}, answers);
}

std::string ReadingOf(const MarkReading& r) {
    return r.distances[static_cast<size_t>(r.chosen)] >= 0.32
               ? std::string("(none)")
               : platform::GbkToUtf8(r.labels[static_cast<size_t>(r.chosen)]);
}

// Reads the line and gives every candidate's reading.
std::vector<std::string> Read(std::vector<MarkReading> line, int foot = kFoot) {
    MarkLine metrics;
    metrics.glyphHeight = kGlyph;
    metrics.foot = foot;
    MarkRules::Read(line, metrics);
    std::vector<std::string> out;
    for (const MarkReading& r : line) out.push_back(ReadingOf(r));
    return out;
}

}  // namespace

TEST(MarkRules, AShortFlatStrokeBesideDigitsOrLettersIsAHyphen) {
    // A flat stroke 12 x 3 (x 24) between two glyphs; the classifier calls it "一" first. "1999-07-12" once
    // read "１９９９一０７一１２", and every ISBN and model number with it.
    const struct {
        const char* name;
        const char* left;
        const char* right;
        int width;
        const char* reading;
    } cases[] = {
        {"between digits", "９", "０", 12, "－"},
        {"between letters (E-mail)", "Ｅ", "ｍ", 12, "－"},
        {"a letter and a digit (XK-200)", "Ｋ", "２", 12, "－"},
        {"between hanzi", "第", "条", 26, "一"},
        {"a digit and a hanzi", "３", "个", 26, "一"},
        {"as long as the glyph height beside digits", "９", "０", 30, "一"},
    };
    for (const auto& c : cases) {
        const int gap = 3;
        std::vector<MarkReading> line = {Glyph(2, 18, 30, {c.left}),
                                         Candidate({20 + gap, 24, c.width, 3}, {"一", "—", "－"}),
                                         Glyph(20 + 2 * gap + c.width, 18, 30, {c.right})};
        EXPECT_EQ(Read(line)[1], c.reading) << c.name;
    }
    // A bar at most two fifths of a glyph wide is a hyphen wherever it stands: "一" and the dashes are
    // printed about a glyph wide.
    EXPECT_EQ(Read({Glyph(2, 22, 30, {"中"}), Candidate({28, 24, 10, 3}, {"一", "—"}),
                    Glyph(42, 22, 30, {"国"})})[1],
              "－");
}

TEST(MarkRules, AFullStopAfterADigitOrLetterIsTheLatinStop) {
    // A blot at the foot between two glyphs (3 pixels from each). After a hanzi the classifier's blot is
    // the Chinese stop; after a digit or Latin letter a blot as narrow as a Latin full stop is "．" ("4."
    // once read "４。", "No.89" "ＮＯ。８９", "example.com.cn" "…。ＣＯｍ。Ｃｎ").
    const struct {
        const char* name;
        const char* left;
        const char* right;
        cv::Size blot;
        std::vector<const char*> answers;
        const char* reading;
    } cases[] = {
        {"after a digit, before a hanzi (4. 会议)", "４", "会", {5, 5}, {"．", "。"}, "．"},
        {"between letters (example.com)", "ｅ", "ｃ", {5, 5}, {"．", "。"}, "．"},
        {"a Chinese stop narrow as a dot after a letter", "Ｏ", "８", {4, 4}, {"。", "．"}, "．"},
        {"after a hanzi", "会", "日", {5, 5}, {"．", "。"}, "。"},
        {"a ring a third of a glyph wide after a digit (5678。)", "８", "下", {10, 10}, {"。", "．"}, "。"},
        {"a blot wider than a quarter after a digit: the Chinese rules",
         "８",
         "下",
         {9, 9},
         {"．", "。"},
         "。"},
        {"a comma after a digit stays (1,234)", "１", "２", {4, 8}, {"，", "．"}, "，"},
        {"nothing before it, a digit after", nullptr, "８", {5, 5}, {"．", "。"}, "．"},
    };
    for (const auto& c : cases) {
        std::vector<MarkReading> line;
        if (c.left) line.push_back(Glyph(2, 20, 30, {c.left}));
        line.push_back(Candidate({25, kFoot - c.blot.height, c.blot.width, c.blot.height}, c.answers));
        line.push_back(Glyph(28 + c.blot.width, 20, 30, {c.right}));
        EXPECT_EQ(Read(line)[c.left ? 1 : 0], c.reading) << c.name;
    }
}

TEST(MarkRules, ABlotHighAboveTheFootIsNoMark) {
    // The dot of an "i" cut apart from its stem (x 26, its bottom 20 rows above the foot) is no middle dot;
    // a blot 13 rows above the foot is.
    const std::vector<std::string> r =
        Read({Glyph(2, 20, 30, {"中"}), Candidate({26, 15, 5, 5}, {"．", "·"}),
              Candidate({50, 22, 5, 5}, {"．", "·"}), Glyph(60, 20, 30, {"国"})});
    EXPECT_EQ(r[1], "(none)");
    EXPECT_EQ(r[2], "·");
}

TEST(MarkRules, LettersThatDifferOnlyInSizeAreToldByTheirHeight) {
    // Capitals and digits reach 22 rows above the foot, small letters 15; the classifier sees "c" and "C"
    // alike and answered the capital for each (about 100 letters of a page of addresses once).
    const struct {
        const char* name;
        std::vector<MarkReading> line;
        std::vector<std::string> reading;
    } cases[] = {
        {"beside capitals and small letters",
         {Glyph(2, 14, 22, {"Ｅ"}), Glyph(20, 14, 15, {"Ｃ"}), Glyph(38, 14, 22, {"Ｃ"}),
          Glyph(56, 14, 15, {"ａ"}), Glyph(74, 14, 15, {"Ｘ"}), Glyph(92, 14, 22, {"ｏ"})},
         {"Ｅ", "ｃ", "Ｃ", "ａ", "ｘ", "Ｏ"}},
        {"beside digits alone",
         {Glyph(2, 14, 22, {"２"}), Glyph(20, 14, 15, {"Ｓ"}), Glyph(38, 14, 22, {"ｓ"})},
         {"２", "ｓ", "Ｓ"}},
        {"beside small letters alone",
         {Glyph(2, 14, 15, {"ｎ"}), Glyph(20, 14, 15, {"Ｗ"}), Glyph(38, 18, 22, {"ｗ"})},
         {"ｎ", "ｗ", "Ｗ"}},
        {"beside hanzi alone",
         {Glyph(2, 28, 28, {"中"}), Glyph(34, 14, 15, {"Ｖ"}), Glyph(52, 14, 22, {"ｚ"})},
         {"中", "ｖ", "Ｚ"}},
        {"nothing to measure by: as read",
         {Glyph(2, 14, 15, {"Ｖ"}), Glyph(20, 14, 22, {"ｚ"})},
         {"Ｖ", "ｚ"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Read(c.line), c.reading) << c.name;
    }
    // Tails below the foot: "g" beside "9", "j" beside "J", "p" beside "P".
    std::vector<MarkReading> tails = {Glyph(2, 14, 22, {"Ｈ"}),
                                      Glyph(20, 14, 15, {"ａ"}),
                                      Candidate({38, kFoot - 15, 14, 21}, {"９"}),
                                      Glyph(56, 14, 22, {"ｇ"}),
                                      Candidate({74, kFoot - 22, 10, 28}, {"Ｊ"}),
                                      Glyph(90, 10, 22, {"ｊ"}),
                                      Candidate({106, kFoot - 15, 14, 21}, {"Ｐ"}),
                                      Glyph(124, 14, 22, {"ｐ"})};
    EXPECT_EQ(Read(tails), (std::vector<std::string>{"Ｈ", "ａ", "ｇ", "９", "ｊ", "Ｊ", "ｐ", "Ｐ"}));
}

TEST(MarkRules, UprightBarsAreReadByWhatStandsBesideThem) {
    // A bar 4 pixels wide (x 20) that the classifier may call "１", "Ｉ", "ｌ" or "【", between two glyphs
    // of sideHeight; elsewhere in the line a capital 22 high and a small letter 15 high.
    const struct {
        const char* name;
        const char* left;
        const char* right;
        int sideHeight;
        const char* answer;
        bool dot;
        int height;
        const char* reading;
    } cases[] = {
        {"between digits", "９", "０", 22, "ｌ", false, 22, "１"},
        {"a letter on one side, a digit on the other (li1117)", "ｉ", "１", 22, "ｌ", false, 22, "１"},
        {"between small letters", "ａ", "ｅ", 15, "１", false, 22, "ｌ"},
        {"between capitals", "Ｂ", "Ｍ", 22, "１", false, 22, "Ｉ"},
        {"between hanzi (1号)", "年", "月", 28, "ｌ", false, 22, "１"},
        {"a bracket between hanzi stays", "年", "月", 28, "【", false, 22, "【"},
        {"a bracket beside a digit", "９", "０", 22, "】", false, 22, "１"},
        {"a dot above the stem", "ａ", "ｎ", 15, "ｌ", true, 22, "ｉ"},
        {"only as high as the small letters", "ａ", "ｎ", 15, "ｌ", false, 15, "ｉ"},
    };
    for (const auto& c : cases) {
        MarkReading bar = Glyph(20, 4, c.height, {c.answer});
        bar.dotAbove = c.dot;
        const std::vector<MarkReading> line = {Glyph(100, 14, 22, {"Ｈ"}), Glyph(118, 14, 15, {"ａ"}),
                                               Glyph(2, 14, c.sideHeight, {c.left}), bar,
                                               Glyph(28, 14, c.sideHeight, {c.right})};
        EXPECT_EQ(Read(line)[3], c.reading) << c.name;
    }
}
