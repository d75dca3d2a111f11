// The real template on pages as people hand them over: lines marked with a highlighter, a large headline.
// Set in Droid Sans Fallback with DejaVu Sans for Latin letters and digits (neither shares its design with
// a training or validation font) at sizes the benchmark does not use.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "page/CDocOCR.h"
#include "FontFace.h"
#include "HeldOutFace.h"
#include "PageSynthesis.h"
#include "TemplateFonts.h"
#include "TextCodec.h"

using namespace ocrtpl;

namespace {

// Sets lines in the held-out faces, each line's em box pitch apart from top, left at 2 ems.
class Setter {
public:
    Setter() : main_(HeldOutFont()), latin_(TestLatinFont()) {}
    bool Ok() const { return main_.Ok() && latin_.Ok(); }
    void Line(cv::Mat& page, const std::string& utf8, int pixels, int left, int top) const {
        int x = left;
        for (const char32_t c : platform::Utf8ToUtf32(utf8)) {
            const FontFace& face = c < 128 || !main_.HasGlyph(c) ? latin_ : main_;
            x += face.Draw(page, c, pixels, x, top + pixels * 22 / 25);
        }
    }

private:
    FontFace main_, latin_;
};

std::string Read(const cv::Mat& page) {
    ocr::CDocOCR ocr;
    EXPECT_TRUE(ocr.Initialize(TemplatePath().c_str()));
    std::string gbk;
    EXPECT_TRUE(ocr.Recognize(page, &gbk, nullptr, false));
    return platform::GbkToUtf8(gbk);
}

double ErrorRate(const std::string& reading, const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l;
    return CharacterErrorRate(platform::Utf8ToUtf32(reading), platform::Utf8ToUtf32(all));
}

// Lines at pixels per em, 2 ems apart, with a highlighter band over each line (bandHeight ems tall,
// multiplying the page by shade; none for 0), blurred as a camera gives them.
cv::Mat MarkedLines(const Setter& setter, const std::vector<std::string>& lines, int pixels,
                    double bandHeight, double shade) {
    const int pitch = 2 * pixels;
    cv::Mat page(pitch * static_cast<int>(lines.size()) + 3 * pixels, 30 * pixels, CV_8U, cv::Scalar(245));
    for (size_t i = 0; i < lines.size(); ++i) {
        const int top = 2 * pixels + pitch * static_cast<int>(i);
        setter.Line(page, lines[i], pixels, 2 * pixels, top);
        if (bandHeight <= 0) continue;
        // The band covers the line from a third of an em before it to its end, centred on the em box.
        const int height = static_cast<int>(bandHeight * pixels);
        cv::Mat band =
            page(cv::Rect(2 * pixels - pixels / 3, top + pixels / 2 - height / 2, 27 * pixels, height));
        band.convertTo(band, CV_8U, shade);
    }
    cv::GaussianBlur(page, page, cv::Size(), 0.8);
    return page;
}

}  // namespace

TEST(MarkedPages, LinesUnderAHighlighterReadAsWithout) {
    // Bands shorter than 31 pixels were darker everywhere than the page closed by a 31-pixel square, which
    // served as their paper: the whole line was ink and read as debris. Taller bands read, but their ends
    // came out as marks around the line ("：…：").
    Setter setter;
    ASSERT_TRUE(setter.Ok());
    const std::vector<std::string> lines = {"我们在这里学习中国的历史和文化，今天天气很好",
                                            "大家都去公园散步了，孩子们在草地上玩耍",
                                            "会议定于2023年5月18日上午9:30召开"};
    for (const int pixels : {22, 28}) {
        SCOPED_TRACE(pixels);
        const std::string bare = Read(MarkedLines(setter, lines, pixels, 0, 1));
        EXPECT_LT(ErrorRate(bare, lines), 0.05) << bare;
        for (const double height : {1.0, 1.4, 2.0})
            for (const double shade : {0.6, 0.75, 0.9}) {
                SCOPED_TRACE(testing::Message() << "band " << height << " ems at " << shade);
                const std::string marked = Read(MarkedLines(setter, lines, pixels, height, shade));
                EXPECT_LE(ErrorRate(marked, lines), ErrorRate(bare, lines) + 0.02) << marked;
            }
    }
}

TEST(MarkedPages, DigitsOnAMarkedLineAreAllRead) {
    // Small, blurred digits under a band reached the classifier on the band's shade and were lost or
    // merged ("人民币88,556.84元" as "人民币．５．元").
    Setter setter;
    ASSERT_TRUE(setter.Ok());
    const std::vector<std::string> lines = {"人民币88,556.84元", "1997-06-22", "0841-48715512"};
    auto digits = [](const std::string& utf8) {
        std::u32string d;
        for (const char32_t c : ComparableText(platform::Utf8ToUtf32(utf8)))
            if (c >= U'0' && c <= U'9') d += c;
        return d;
    };
    std::string all;
    for (const std::string& l : lines) all += l;
    for (const int pixels : {20, 22}) {
        SCOPED_TRACE(pixels);
        for (const double height : {1.2, 1.6})
            for (const double shade : {0.6, 0.75, 0.9}) {
                SCOPED_TRACE(testing::Message() << "band " << height << " ems at " << shade);
                const std::string marked = Read(MarkedLines(setter, lines, pixels, height, shade));
                EXPECT_EQ(platform::Utf32ToUtf8(digits(marked)), platform::Utf32ToUtf8(digits(all)))
                    << marked;
            }
    }
}

TEST(MarkedPages, AHeadlineUpToTenTimesTheBodySizeReads) {
    // Glyphs more than six body glyph heights tall were dropped as no text and their long strokes taken
    // out as the rules of a table: the headline came out garbled or not at all.
    Setter setter;
    ASSERT_TRUE(setter.Ok());
    const std::vector<std::string> body = {
        "我们在这里学习中国的历史和文化",   "今天天气很好，大家都去公园散步了",
        "孩子们在草地上玩耍，老人坐在树下", "会议定于上午九点在三楼召开",
        "请各部门负责人准时参加",           "联系电话0841-48715512"};
    const int pixels = 22;
    for (const double times : {7.0, 8.5, 10.0}) {
        SCOPED_TRACE(times);
        const int headline = static_cast<int>(times * pixels);
        cv::Mat page(headline * 2 + 2 * pixels * static_cast<int>(body.size()) + 4 * pixels,
                     std::max(30 * pixels, 5 * headline), CV_8U, cv::Scalar(245));
        setter.Line(page, "空眉国际", headline, 2 * pixels, 2 * pixels);
        for (size_t i = 0; i < body.size(); ++i)
            setter.Line(page, body[i], pixels, 2 * pixels,
                        2 * pixels + headline * 3 / 2 + 2 * pixels * static_cast<int>(i));
        const std::string reading = Read(page);
        EXPECT_EQ(reading.substr(0, reading.find('\r')), "空眉国际") << reading;
        std::vector<std::string> all = {"空眉国际"};
        all.insert(all.end(), body.begin(), body.end());
        EXPECT_LT(ErrorRate(reading, all), 0.03) << reading;
    }
}
