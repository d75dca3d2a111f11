/*
 * Builds synthetic everyday pages together with the exact text drawn on them. Words draws every
 * random value (dates, phones, codes, names, clauses cut from the given prose) from one shared
 * generator. RenderEverydayPage lays the page out from top to bottom: title, field lines, prose,
 * numbered items, an optional ruled table, then more fields and prose. It wraps lines through Wrap
 * and draws through Setter, which appends each drawn code point to the page's text and lines. Nfkc
 * normalises text for comparison.
 */
#include "EverydayPages.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "TemplateCharacters.h"
#include "TextCodec.h"

namespace everyday {

namespace {

using ocrtpl::FontFace;
using ocrtpl::RenderedPage;

std::u32string U(const char* utf8) {
    return platform::Utf8ToUtf32(utf8);
}

// The code points a page may hold: the template's characters in their printed forms, and the space.
const std::u32string& Allowed() {
    // Built once on first use from the space, '@' and every printed form of every template
    // character. It is sorted so that Keep can binary-search it; duplicates do not disturb the
    // search.
    static const std::u32string allowed = [] {
        std::u32string a = U" @";
        for (const ocrtpl::TemplateCharacter& c : ocrtpl::TemplateCharacters()) a += c.forms;
        std::sort(a.begin(), a.end());
        return a;
    }();
    return allowed;
}

// Drops each code point that is not in Allowed and keeps the order of the rest, so text holding a
// character outside the set comes back shorter by that character.
std::u32string Keep(const std::u32string& text) {
    std::u32string out;
    for (char32_t c : text)
        if (std::binary_search(Allowed().begin(), Allowed().end(), c)) out.push_back(c);
    return out;
}

// Generates random content. Every method draws from the referenced engine, so the order of calls
// fixes the page for a given seed. The engine is held by reference and must outlive the object.
class Words {
public:
    explicit Words(std::mt19937& rng) : rng_(rng) {}

    // Inclusive at both ends: Int(1, 12) can return 1 or 12.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    template <typename T>
    const T& Pick(const std::vector<T>& v) {
        // v must not be empty, because Int(0, -1) is not a valid range.
        return v[static_cast<size_t>(Int(0, static_cast<int>(v.size()) - 1))];
    }
    std::u32string PickU(const std::vector<const char*>& v) { return U(Pick(v)); }
    std::u32string Digits(int n) {
        std::u32string s;
        // The first digit is drawn from 1-9 so an n-digit run never starts with 0: Digits(3) gives
        // 100-999.
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char32_t>(U'0' + Int(i == 0 ? 1 : 0, 9)));
        return s;
    }
    std::u32string Num(int value) { return U(std::to_string(value).c_str()); }
    std::u32string Two(int value) {
        char b[8];
        // Pads to two places: 5 becomes "05". Values over 99 print in full.
        std::snprintf(b, sizeof b, "%02d", value);
        return U(b);
    }
    std::u32string Letters(int n, bool upper) {
        std::u32string s;
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char32_t>((upper ? U'A' : U'a') + Int(0, 25)));
        return s;
    }

    // A number in hanzi: the digits one by one (years: 二〇〇二), or a count of up to 31 (十二, 二十八).
    static constexpr char32_t kHanziDigits[] = U"〇一二三四五六七八九";
    static std::u32string HanziDigits(int value) {
        std::u32string s;
        // Each decimal digit maps to its hanzi by index, so 2002 becomes 二〇〇二.
        for (const char c : std::to_string(value)) s.push_back(kHanziDigits[c - '0']);
        return s;
    }
    static std::u32string HanziCount(int value) {
        std::u32string s;
        // Writes the tens digit only from 20 up, 十 from 10 up, and the units unless the value is a
        // non-zero multiple of ten: 28 gives 二十八, 12 gives 十二, 20 gives 二十 and 5 gives 五.
        if (value >= 20) s.push_back(kHanziDigits[value / 10]);
        if (value >= 10) s.push_back(U'十');
        if (value % 10 || value < 10) s.push_back(kHanziDigits[value % 10]);
        return s;
    }

    std::u32string Date() {
        // The day stops at 28 so that every month has it. Cases 5 and 6 write the year digit by
        // digit and the month and day as counts. The other cases use Arabic numerals, and the
        // default case gives only the year and month.
        const int y = Int(1985, 2030), m = Int(1, 12), d = Int(1, 28);
        switch (Int(0, 6)) {
            case 5:
                return HanziDigits(y) + U"年" + HanziCount(m) + U"月" + HanziCount(d) + U"日";
            case 6:
                return HanziDigits(y) + U"年" + HanziCount(m) + U"月";
            case 0:
                return Num(y) + U"-" + Two(m) + U"-" + Two(d);
            case 1:
                return Num(y) + U"年" + Num(m) + U"月" + Num(d) + U"日";
            case 2:
                return Num(y) + U"/" + Num(m) + U"/" + Num(d);
            case 3:
                return Num(y) + U"." + Two(m) + U"." + Two(d);
            default:
                return Num(y) + U"年" + Two(m) + U"月";
        }
    }
    // Hours run from 07 to 21 and minutes step by five from 00 to 55.
    std::u32string Time() { return Two(Int(7, 21)) + U":" + Two(Int(0, 11) * 5); }
    std::u32string Amount() {
        const int whole = Int(1, 999999);
        std::u32string s = Num(whole);
        // Inserts one comma three digits from the end, which is all a value below a million needs:
        // 123456 becomes 123,456.
        if (whole >= 1000 && Chance(0.7)) s.insert(s.size() - 3, 1, U',');
        if (Chance(0.7)) s += U"." + Two(Int(0, 99));
        if (Chance(0.5)) s += U(Chance(0.5) ? "元" : "万元");
        return s;
    }
    std::u32string Percent() {
        return (Chance(0.3) ? U(Chance(0.5) ? "+" : "-") : U"") + Num(Int(0, 99)) + U"." + Num(Int(0, 9)) +
               U"%";
    }
    std::u32string Phone() {
        static const std::vector<const char*> areas = {"010", "021", "020", "022", "023",  "0755", "0571",
                                                       "025", "027", "028", "029", "0531", "0411", "0592"};
        switch (Int(0, 4)) {
            case 0:
                return PickU(areas) + U"-" + Digits(8);
            case 1:
                // A mobile form: 1, two digits from 30 to 89, then two groups of four digits.
                return U"1" + Num(Int(30, 89)) + U" " + Digits(4) + U" " + Digits(4);
            case 2:
                return U"(" + PickU(areas) + U") " + Digits(4) + U" " + Digits(4);
            case 3:
                // Drops the area code's leading 0 after +86: 0755 becomes 755.
                return U"+86 " + PickU(areas).substr(1) + U" " + Digits(4) + U" " + Digits(4);
            default:
                return U"400-" + Digits(3) + U"-" + Digits(4);
        }
    }
    std::u32string Pinyin() {
        static const std::vector<const char*> syllables = {
            "zhang", "wang", "li",    "liu",  "chen", "yang", "huang", "zhao", "wu",    "zhou",
            "xu",    "sun",  "ma",    "zhu",  "hu",   "guo",  "he",    "gao",  "lin",   "luo",
            "song",  "tang", "han",   "feng", "deng", "cao",  "peng",  "wei",  "fang",  "na",
            "min",   "jing", "qiang", "lei",  "jun",  "yong", "yan",   "jie",  "juan",  "tao",
            "ming",  "chao", "xiu",   "xia",  "ping", "gang", "ying",  "hua",  "yu",    "lan",
            "hong",  "jian", "zhi",   "wen",  "hui",  "xin",  "kai",   "bo",   "cheng", "qi"};
        return PickU(syllables);
    }
    std::u32string Domain() {
        static const std::vector<const char*> words = {
            "example", "abc",  "tech",   "info",   "data", "cloud",  "office", "service",
            "mail",    "news", "shop",   "print",  "star", "soft",   "net",    "zhongxin",
            "huaxia",  "sino", "global", "oxford", "docs", "scan",   "cctv",   "xinhua",
            "future",  "sky",  "ocean",  "smart",  "link", "express"};
        std::u32string d = PickU(words);
        if (Chance(0.3)) d += U"-" + PickU(words);
        if (Chance(0.2)) d += Num(Int(1, 99));
        static const std::vector<const char*> tails = {".com",    ".cn",     ".com.cn", ".net",
                                                       ".org.cn", ".edu.cn", ".gov.cn"};
        return d + PickU(tails);
    }
    std::u32string Email() {
        std::u32string user = Pinyin();
        if (Chance(0.6)) user += U(Chance(0.5) ? "." : "") + Pinyin();
        if (Chance(0.4)) user += Num(Int(1, 2030));
        // The user part is one or two syllables, joined by a dot or by nothing, sometimes with a
        // number; the "mail." prefix before the domain is optional.
        return user + U"@" + std::u32string(Chance(0.3) ? U"mail." : U"") + Domain();
    }
    std::u32string Web() {
        std::u32string w = std::u32string(Chance(0.3) ? U"http://" : U"") + U"www." + Domain();
        if (Chance(0.3)) w += U"/" + Letters(Int(2, 6), false);
        return w;
    }
    std::u32string Code() {
        switch (Int(0, 7)) {
            case 0:
                return U"ISBN 978-7-" + Digits(Int(3, 4)) + U"-" + Digits(Int(4, 5)) + U"-" + Num(Int(0, 9));
            case 1:
                return Letters(2, true) + Digits(8) + U"-" + Digits(4);
            case 2:
                return Letters(Int(1, 3), true) + U"-" + Digits(3) + Letters(1, true);
            case 3:
                return U"No." + Num(Int(1, 9999));
            case 4:
                return U"V" + Num(Int(1, 9)) + U"." + Num(Int(0, 20)) +
                       (Chance(0.5) ? U"." + Num(Int(0, 99)) : U"");
            case 5:
                return U"GB/T " + Digits(4) + U"-" + Num(Int(1990, 2023));
            case 6:
                // Eighteen characters: six digits, a year, a two-digit month and day, three
                // digits, and finally X one time in five or otherwise one digit.
                return Digits(6) + Num(Int(1950, 2005)) + Two(Int(1, 12)) + Two(Int(1, 28)) + Digits(3) +
                       (Chance(0.2) ? U"X" : Digits(1));
            default: {
                // mixed case: the letters that differ only in size
                static const std::vector<const char*> parts = {"Ox", "Sc", "Co", "Pro", "Max", "Lite", "Cx",
                                                               "So", "Vo", "Wx", "Zip", "Kit", "Box",  "Sol"};
                // Two parts run together, a space, one or two capitals and a number.
                return PickU(parts) + PickU(parts) + U" " + Letters(Int(1, 2), true) + Num(Int(1, 999));
            }
        }
    }
    std::u32string Name() {
        static const std::vector<const char*> surnames = {
            "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭",
            "何", "高", "林", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹", "彭", "曾",
            "肖", "田", "董", "袁", "潘", "蒋", "蔡", "余", "杜", "叶", "程", "苏", "魏", "吕", "丁", "任",
            // level 2 of GB2312
            "荀", "岑", "邝", "阚", "郗", "亓", "缑", "眭", "瞿", "鄢", "逯", "闫", "晏", "昝", "佘", "臧",
            "郜", "濮", "宓", "芮"};
        static const std::vector<const char*> given = {
            "伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明",
            "超", "秀", "霞", "平", "刚", "英", "华", "玉", "兰", "萍", "红", "建", "国", "志", "文", "辉",
            "力", "永", "健", "广", "海", "云", "鹏", "飞", "宇", "浩", "然", "欣", "晨", "东", "春", "立",
            // level 2 of GB2312
            "琪", "琦", "瑾", "璐", "婧", "婕", "妍", "昊", "晗", "璇", "钰", "珂", "翊", "煜", "骞", "皓",
            "晟", "炜", "峥", "岚", "蕙"};
        // A surname and one given character, with a second given character six times in ten.
        std::u32string n = PickU(surnames) + PickU(given);
        if (Chance(0.6)) n += PickU(given);
        return n;
    }

    // A street address; places and streets whose names hold level-2 hanzi among them.
    std::u32string Address() {
        std::u32string a = PickU({"北京市", "上海市", "广州市", "南京市", "武汉市", "婺源县", "鄞州区",
                                  "濮阳市", "亳州市", "衢州市", "泸州市", "邳州市", "儋州市", "漯河市",
                                  "歙县",   "邯郸市", "睢宁县", "崂山区", "邗江区", "莒县"});
        return a +
               PickU({"海淀区", "中山路", "人民路", "解放路", "长江路", "岷山路", "淇水街", "郯城路",
                      "黟山巷", "珞瑜路", "浔阳街"}) +
               Num(Int(1, 999)) + U"号" + Num(Int(1, 30)) + U"层";
    }

    // A value and the labels it goes under.
    std::pair<std::u32string, std::u32string> Field() {
        // Chooses evenly among ten field kinds. Each kind pairs a label from its own list with a
        // value of the matching kind.
        switch (Int(0, 9)) {
            case 0:
                return {PickU({"日期", "签订日期", "出版日期", "发布日期", "截止日期"}), Date()};
            case 1:
                return {PickU({"时间", "会议时间", "开始时间"}), Date() + U" " + Time()};
            case 2:
                return {PickU({"电话", "联系电话", "手机", "传真", "服务热线"}), Phone()};
            case 3:
                return {PickU({"电子邮箱", "邮箱", "电子邮件", "E-mail"}), Email()};
            case 4:
                return {PickU({"网址", "网站", "主页"}), Web()};
            case 5:
                return {PickU({"金额", "合计", "总价", "单价", "应付金额"}), Amount()};
            case 6:
                return {PickU({"编号", "订单号", "合同号", "型号", "版本", "标准", "书号"}), Code()};
            case 7:
                return {PickU({"联系人", "负责人", "经办人", "收件人"}), Name()};
            case 8:
                return {PickU({"增长率", "占比", "完成率"}), Percent()};
            default:
                return {PickU({"地址", "通信地址"}), Address()};
        }
    }
    std::u32string Value() { return Field().second; }

    // A Chinese clause of about n characters cut from the prose, without its final mark.
    std::u32string Clause(const std::u32string& prose, int n) {
        // Prose too short to hold n characters with room after them gives a fixed fallback word.
        // Otherwise the start is drawn so the cut ends at least one character before the end.
        // Commas, full stops and enumeration commas are trimmed from both ends, so the result may
        // be shorter than n.
        if (prose.size() < static_cast<size_t>(n) + 2) return U"文件";
        const size_t at = static_cast<size_t>(Int(0, static_cast<int>(prose.size()) - n - 1));
        std::u32string s = prose.substr(at, static_cast<size_t>(n));
        while (!s.empty() && (s.back() == U'，' || s.back() == U'。' || s.back() == U'、')) s.pop_back();
        while (!s.empty() && (s.front() == U'，' || s.front() == U'。' || s.front() == U'、')) s.erase(0, 1);
        return s;
    }

private:
    // Referenced, not owned.
    std::mt19937& rng_;
};

// Draws text runs on a page and keeps the reference text.
class Setter {
public:
    // Keeps a pointer to the page, which must outlive the setter.
    Setter(const PageFonts& fonts, RenderedPage* page) : fonts_(fonts), page_(page) {}

    const FontFace& FaceFor(char32_t c) const {
        // Uses the main face whenever it holds the glyph or there is no Latin face; otherwise uses
        // the Latin face.
        if (fonts_.main->HasGlyph(c) || !fonts_.latin) return *fonts_.main;
        return *fonts_.latin;
    }
    int Advance(char32_t c, int pixels) const {
        // A space is a third of the size and at least one pixel wide: at 25 pixels it is 8.
        if (c == U' ') return std::max(1, pixels / 3);
        return FaceFor(c).Advance(c, pixels);
    }
    int Width(const std::u32string& s, int pixels) const {
        int w = 0;
        for (char32_t c : s) w += Advance(c, pixels);
        return w;
    }
    // Draws s with its pen at (x, baseline); the drawn code points join the reference, as a new line when
    // newLine.
    void Draw(const std::u32string& s, int pixels, int x, int baseline, bool newLine) {
        // Opens a reference line when asked to, or when none exists yet, so the first draw always
        // has a line to append to.
        if (newLine || page_->lines.empty()) page_->lines.emplace_back();
        for (char32_t c : s) {
            // Spaces move the pen but are never added to the reference text.
            if (c == U' ') {
                x += Advance(c, pixels);
                continue;
            }
            // A code point that neither face can draw is skipped without moving the pen and is
            // left out of the reference, so the reference holds only what was inked.
            if (!fonts_.main->HasGlyph(c) && !(fonts_.latin && fonts_.latin->HasGlyph(c))) continue;
            // The value returned by the face's Draw is added to x as the pen's advance.
            x += FaceFor(c).Draw(page_->grey, c, pixels, x, baseline);
            page_->text.push_back(c);
            page_->lines.back().push_back(c);
        }
    }

private:
    // A copy of the caller's struct; the faces it points to must outlive the setter.
    PageFonts fonts_;
    RenderedPage* page_;
};

// Breaks text into lines no wider than width: between hanzi anywhere, a run of ASCII only at its spaces
// (or anywhere when it is wider than a line).
std::vector<std::u32string> Wrap(const Setter& setter, const std::u32string& text, int pixels, int width) {
    // First splits the text into units: each non-ASCII code point alone, each space alone, and
    // each maximal run of non-space ASCII together, so words and numbers stay whole.
    std::vector<std::u32string> units;
    for (size_t i = 0; i < text.size();) {
        size_t j = i + 1;
        if (text[i] < 0x80 && text[i] != U' ')
            while (j < text.size() && text[j] < 0x80 && text[j] != U' ') ++j;
        units.push_back(text.substr(i, j - i));
        i = j;
    }
    // Starts with one empty line; w is the current line's width in pixels.
    std::vector<std::u32string> lines(1);
    int w = 0;
    for (const std::u32string& u : units) {
        const int uw = setter.Width(u, pixels);
        // Breaks before a unit that would overflow, unless the line is still empty. A space that
        // caused the break is dropped, so no line starts with it.
        if (w + uw > width && w > 0) {
            lines.emplace_back();
            w = 0;
            if (u == U" ") continue;
        }
        // Cuts the unit code point by code point, breaking wherever the next one would overflow:
        // at width 100 with 30-pixel glyphs, seven characters split into lines of 3, 3 and 1.
        if (uw > width) {  // a run wider than the line: cut it
            for (char32_t c : u) {
                const int cw = setter.Advance(c, pixels);
                if (w + cw > width && w > 0) {
                    lines.emplace_back();
                    w = 0;
                }
                lines.back().push_back(c);
                w += cw;
            }
            continue;
        }
        // Any other unit joins the current line whole.
        lines.back() += u;
        w += uw;
    }
    return lines;
}

// Highlighter bands over some of the body's lines, as a reader marks a page: each band one to two glyph
// heights tall, 60-90% of the paper's brightness, over the whole line or a run of it, a little past its
// ends; ink under a band stays as dark as it was (the band multiplies the page).
void MarkLines(cv::Mat& grey, const std::vector<cv::Rect>& lines, int pixels, std::mt19937& rng) {
    if (lines.empty()) return;
    std::uniform_real_distribution<double> u(0, 1);
    // Shuffles the line indices so that the marked lines fall at random over the body.
    std::vector<size_t> order(lines.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    // 3 + 4u with u below 1 truncates to 3-6 bands, or fewer when the body has fewer lines.
    const size_t marked = std::min(order.size(), static_cast<size_t>(3 + 4 * u(rng)));
    for (size_t n = 0; n < marked; ++n) {
        const cv::Rect& l = lines[order[n]];
        const int h = static_cast<int>(pixels * (1.0 + u(rng)));
        const double brightness = 0.6 + 0.3 * u(rng);
        // Half the bands start at the line's left end and the rest start up to halfway in. Half
        // run to the right end, and the rest cover 30-100% of what lies after the start.
        const double from = u(rng) < 0.5 ? 0 : 0.5 * u(rng),
                     to = u(rng) < 0.5 ? 1 : from + (1 - from) * (0.3 + 0.7 * u(rng));
        const int over = static_cast<int>(pixels * 0.3 * u(rng));
        // Both ends reach past the chosen run by up to 0.3 glyph heights.
        const int x0 = l.x + static_cast<int>(from * l.width) - over,
                  x1 = l.x + static_cast<int>(to * l.width) + over;
        // Centred on the line's em box, moved up or down by up to a twentieth of a glyph height.
        const int y0 = l.y + l.height / 2 - h / 2 + static_cast<int>(pixels * 0.1 * (u(rng) - 0.5));
        // Clipped to the page; a band that lies wholly off the page has no area and is skipped.
        const cv::Rect band = cv::Rect(x0, y0, x1 - x0, h) & cv::Rect(0, 0, grey.cols, grey.rows);
        if (band.area() <= 0) continue;
        cv::Mat region = grey(band);
        // Scales the band's pixels in place through the ROI view, so the page itself darkens:
        // paper at 255 with brightness 0.8 becomes 204, while black ink stays 0.
        region.convertTo(region, CV_8U, brightness);
    }
}

}  // namespace

const char* KindName(PageKind kind) {
    switch (kind) {
        case PageKind::Headline:
            return "headline";
        case PageKind::Table:
            return "table";
        case PageKind::ShadedTable:
            return "shaded table";
        case PageKind::LargeHeadline:
            return "large headline";
        case PageKind::Marked:
            return "marked";
        // Plain, and any value not listed above, maps to "plain".
        default:
            return "plain";
    }
}

RenderedPage RenderEverydayPage(const PageFonts& fonts, PageKind kind, int width, int height, int pixels,
                                const std::u32string& prose, std::mt19937& rng) {
    RenderedPage page;
    // A white 8-bit grey page; everything is drawn onto it in dark ink.
    page.grey = cv::Mat(height, width, CV_8U, cv::Scalar(255));
    Setter setter(fonts, &page);
    Words words(rng);
    const int margin = 2 * pixels;
    const int textWidth = width - 2 * margin;
    int top = margin;  // the top of the next line's em box
    // A line of the given height fits when its box ends above the bottom margin.
    auto fits = [&](int lineHeight) { return top + lineHeight <= height - margin; };
    std::vector<cv::Rect> bodyLines;  // the em boxes of the body's lines
    // One line of text at size px, left at x (centred when x < 0); false when the page is full.
    auto line = [&](const std::u32string& text, int px, int x) {
        if (!fits(px)) return false;
        const int w = setter.Width(text, px);
        const int left = x >= 0 ? x : margin + std::max(0, (textWidth - w) / 2);
        // Only lines at body size that have some width are recorded for highlighting. Table cells
        // are drawn outside this lambda and are never recorded.
        if (px == pixels && w > 0) bodyLines.emplace_back(left, top, w, px);
        // The baseline sits 22/25 of the size below the box top, and the pitch is 8/5 of the size:
        // at 25 pixels the baseline is 22 below top and the next line starts 40 further down.
        setter.Draw(text, px, left, top + px * 22 / 25, true);
        top += px * 8 / 5;
        return true;
    };
    auto paragraph = [&](const std::u32string& text, int indent) {
        // Filters the text with Keep before wrapping. The paragraph stops at the first line that
        // does not fit, leaving the lines already drawn, and returns false so that callers stop
        // adding content.
        for (const std::u32string& l : Wrap(setter, Keep(text), pixels, textWidth - indent))
            if (!line(l, pixels, margin + indent)) return false;
        return true;
    };

    // Title: a headline four times the body size, six to ten times, or one and a half times.
    const int titleSize = kind == PageKind::Headline        ? 4 * pixels
                          : kind == PageKind::LargeHeadline ? words.Int(6, 10) * pixels
                                                            : pixels * 3 / 2;
    // The title is 5-10 characters long, but no longer than what the line holds minus one, and at
    // least 4. With width 1000 and body size 25 the text width is 900; a 100-pixel headline fits 9
    // characters, so the title has at most 8.
    const int titleLength = std::max(4, std::min(words.Int(5, 10), textWidth / titleSize - 1));
    // An x of -1 centres the title within the text width.
    line(Keep(words.Clause(prose, titleLength)), titleSize, -1);
    // Adds half a body size of space below the title.
    top += pixels / 2;

    // Reference fields, two to a line.
    for (int i = 0, n = words.Int(1, 2); i < n; ++i) {
        const auto a = words.Field(), b = words.Field();
        // Joins two label-value pairs with four spaces, where Wrap may break the line.
        paragraph(a.first + U"：" + a.second + U"    " + b.first + U"：" + b.second, 0);
    }
    // A sentence cut from the prose and closed with a full stop.
    auto prosePara = [&](int characters) { return paragraph(words.Clause(prose, characters) + U"。", 0); };
    prosePara(words.Int(30, 90));

    // Numbered items: a clause with a value in it.
    auto items = [&](int n) {
        // One numbering style serves the whole list: "1. ", "(1) ", "1、" or "第1条 ".
        const int style = words.Int(0, 3);
        for (int i = 1; i <= n; ++i) {
            std::u32string mark;
            switch (style) {
                case 0:
                    mark = words.Num(i) + U". ";
                    break;
                case 1:
                    mark = U"(" + words.Num(i) + U") ";
                    break;
                case 2:
                    mark = words.Num(i) + U"、";
                    break;
                default:
                    mark = U"第" + words.Num(i) + U"条 ";
                    break;
            }
            const auto f = words.Field();
            // Each item is a clause, a labelled field and sometimes a second clause, ended with a
            // full stop.
            std::u32string body = words.Clause(prose, words.Int(6, 24)) + U"，" + f.first + U"：" + f.second;
            if (words.Chance(0.5)) body += U"，" + words.Clause(prose, words.Int(4, 12));
            body += U"。";
            // Stops the list and returns false once an item no longer fits.
            if (!paragraph(mark + body, 0)) return false;
        }
        return true;
    };
    items(words.Int(3, 5));

    if (kind == PageKind::Table || kind == PageKind::ShadedTable) {
        top += pixels / 2;
        // Columns: a number, then fields whose values fit a cell.
        struct Column {
            std::u32string header;
            std::function<std::u32string()> value;
        };
        std::vector<Column> all = {
            {U"姓名", [&] { return words.Name(); }},
            {U"日期", [&] { return words.Date(); }},
            {U"电话", [&] { return words.Phone(); }},
            {U"金额", [&] { return words.Amount(); }},
            {U"编号", [&] { return words.Code(); }},
            {U"邮箱", [&] { return words.Email(); }},
            {U"占比", [&] { return words.Percent(); }},
            {U"时间", [&] { return words.Time(); }},
            {U"备注", [&] { return words.Clause(prose, words.Int(2, 6)); }},
        };
        std::shuffle(all.begin(), all.end(), rng);
        // The first column numbers the rows: it has no value function, so row r shows r.
        std::vector<Column> columns = {{U"序号", nullptr}};
        // Because of the shuffle, the 3-5 columns taken here are a random choice from the nine.
        for (int i = 0, n = words.Int(3, 5); i < n; ++i) columns.push_back(all[static_cast<size_t>(i)]);
        const int rows = words.Int(3, 7);
        // Row 0 holds the headers, and rows 1 to rows hold the values, each filtered by Keep.
        std::vector<std::vector<std::u32string>> cells(static_cast<size_t>(rows) + 1);
        for (const Column& c : columns) cells[0].push_back(c.header);
        for (int r = 1; r <= rows; ++r)
            for (const Column& c : columns)
                cells[static_cast<size_t>(r)].push_back(c.value ? Keep(c.value()) : words.Num(r));
        const int pad = pixels / 2;
        std::vector<int> widths(columns.size(), 0);
        for (const auto& row : cells)
            for (size_t c = 0; c < row.size(); ++c)
                widths[c] = std::max(widths[c], setter.Width(row[c], pixels) + 2 * pad);
        int total = 0;
        size_t used = 0;
        while (used < widths.size() && total + widths[used] <= textWidth) total += widths[used++];
        const int rowHeight = pixels * 9 / 5;
        const int rule = std::max(1, pixels / 24) + words.Int(0, 1);
        int shownRows = static_cast<int>(cells.size());
        while (shownRows > 1 && !fits(shownRows * rowHeight)) --shownRows;
        // A table needs at least two columns, and the header plus at least one row. Otherwise none
        // of it is drawn and layout continues below.
        if (used >= 2 && shownRows >= 2) {
            const int left = margin;
            if (kind == PageKind::ShadedTable)
                page.grey(cv::Rect(left, top, total, rowHeight)).setTo(words.Int(185, 225));
            for (int r = 0; r < shownRows; ++r) {
                int x = left;
                for (size_t c = 0; c < used; ++c) {
                    // The first cell of each row opens a new reference line, so the reference
                    // reads row by row and cell by cell with no separators. The text is centred
                    // vertically within the row.
                    setter.Draw(cells[static_cast<size_t>(r)][c], pixels, x + pad,
                                top + r * rowHeight + (rowHeight - pixels) / 2 + pixels * 22 / 25, c == 0);
                    x += widths[c];
                }
            }
            for (int r = 0; r <= shownRows; ++r)
                page.grey(cv::Rect(left, top + r * rowHeight, total + rule, rule)).setTo(0);
            int x = left;
            for (size_t c = 0; c <= used; ++c) {
                // Draws a vertical rule at each column boundary, used + 1 in all, each reaching
                // one rule thickness below the last row.
                page.grey(cv::Rect(x, top, rule, shownRows * rowHeight + rule)).setTo(0);
                if (c < used) x += widths[c];
            }
            // Layout continues one body size below the table.
            top += shownRows * rowHeight + pixels;
        }
    }

    // Contact fields, then prose and items until the page is full.
    for (int i = 0, n = words.Int(2, 4); i < n; ++i) {
        const auto f = words.Field();
        // A field that no longer fits ends the page at once, returning what has been drawn so far.
        if (!paragraph(f.first + U"：" + f.second, 0)) return page;
    }
    // Runs at most 20 rounds of a prose paragraph followed by a short list, and ends as soon as
    // either one fails to fit.
    for (int round = 0; round < 20; ++round) {
        if (!prosePara(words.Int(40, 140))) break;
        if (!items(words.Int(2, 4))) break;
    }
    // The bands are laid last, over the finished ink, so the multiplication darkens the paper and
    // leaves the ink as drawn.
    if (kind == PageKind::Marked) MarkLines(page.grey, bodyLines, pixels, rng);
    return page;
}

std::u32string Nfkc(const std::u32string& text) {
    // Converts to UTF-8 and back because ICU's normaliser works on its own UnicodeString.
    const std::string utf8 = platform::Utf32ToUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    std::u32string out;
    // If ICU cannot supply or run the normaliser, the input comes back unchanged, whitespace
    // included.
    if (U_FAILURE(status)) return text;
    const icu::UnicodeString normal = nfkc->normalize(icu::UnicodeString::fromUTF8(utf8), status);
    if (U_FAILURE(status)) return text;
    std::string back;
    normal.toUTF8String(back);
    for (char32_t c : platform::Utf8ToUtf32(back))
        if (c != U' ' && c != U'\t' && c != U'\r' && c != U'\n') out.push_back(c);
    return out;
}

}  // namespace everyday
