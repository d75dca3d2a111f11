#include "TemplateCharacters.h"

#include <set>

#include "TextCodec.h"

namespace ocrtpl {

namespace {

// Chinese punctuation, the signs of GB2312's rows 1-3 that documents print, and the ASCII forms printed in
// their place. Left out: the single quotes (the normaliser scales every glyph to the same box, and a lone
// quote then looks exactly like a comma), the degree sign and the solid dot and square (a small ring or
// blot, which the box makes one with 。 and ．), the sign ∶ (the colon's shape), 〈 〉 (the shapes of ＜ ＞),
// and the numbers of row 2 built of a digit and a mark or of Roman letters (⒈ ⑴ Ⅰ ⅰ: l, I and 1 again).
// In the set's order.
constexpr const char* kSigns[] = {
    "，。、；：？！“”（）《》【】—…·．－％＋＝／＠",  // punctuation
    "［］｛｝〔〕「」『』〖〗",                       // brackets
    "～±×÷≈≠≤≥＜＞℃‰§№＃＆＊＄￥",                    // amounts, measures and references
    "①②③④⑤⑥⑦⑧⑨⑩㈠㈡㈢㈣㈤㈥㈦㈧㈨㈩",                 // numbered items
};

// Signs trained on the ASCII (or Latin-1) glyph printed in their place as well: pairs of sign and form.
constexpr char32_t kPrintedForms[] =
    U"，,；;：:？?！!（(）)．.－-％%＋+＝=／/＠@［[］]｛{｝}～~＜<＞>＃#＆&＊*＄$￥\u00A5";

}  // namespace

std::vector<TemplateCharacter> TemplateCharacters() {
    std::vector<TemplateCharacter> set;
    auto add = [&set](const std::string& gbk, const std::u32string& extra) {
        TemplateCharacter c;
        c.label = gbk;
        if (!platform::GbkToUtf8(gbk, c.utf8)) return;
        c.forms = platform::Utf8ToUtf32(c.utf8);
        if (c.forms.size() != 1) return;
        c.forms += extra;
        set.push_back(std::move(c));
    };
    // Level 1 (rows 16-55, row 55 ending at D7F9) and level 2 (rows 56-87) of GB2312.
    for (int hi = 0xB0; hi <= 0xF7; ++hi)
        for (int lo = 0xA1; lo <= 0xFE; ++lo) {
            if (hi == 0xD7 && lo > 0xF9) continue;
            add(std::string{static_cast<char>(hi), static_cast<char>(lo)}, U"");
        }
    // The hanzi zero of dates and numbers written in hanzi (GBK A996, outside GB2312's rows).
    add(platform::Utf8ToGbk("〇"), U"");
    for (const char* group : kSigns)
        for (const char32_t sign : platform::Utf8ToUtf32(group)) {
            std::u32string printed;
            for (size_t i = 0; kPrintedForms[i] && kPrintedForms[i + 1]; i += 2)
                if (kPrintedForms[i] == sign) printed.push_back(kPrintedForms[i + 1]);
            add(platform::Utf8ToGbk(platform::Utf32ToUtf8(std::u32string(1, sign))), printed);
        }
    for (char32_t c = U'0'; c <= U'9'; ++c)
        add(std::string{'\xA3', static_cast<char>(0xB0 + (c - U'0'))}, {c});
    for (char32_t c = U'A'; c <= U'Z'; ++c)
        add(std::string{'\xA3', static_cast<char>(0xC1 + (c - U'A'))}, {c});
    for (char32_t c = U'a'; c <= U'z'; ++c)
        add(std::string{'\xA3', static_cast<char>(0xE1 + (c - U'a'))}, {c});
    return set;
}

std::vector<TemplateCharacter> SelectCharacters(const std::vector<TemplateCharacter>& all,
                                                const std::string& utf8Chars) {
    std::set<std::string> wanted;
    for (char32_t cp : platform::Utf8ToUtf32(utf8Chars))
        wanted.insert(platform::Utf32ToUtf8(std::u32string(1, cp)));
    std::vector<TemplateCharacter> out;
    for (const TemplateCharacter& c : all)
        if (wanted.count(c.utf8)) out.push_back(c);
    return out;
}

}  // namespace ocrtpl
