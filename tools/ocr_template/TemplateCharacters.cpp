#include "TemplateCharacters.h"

#include <set>

#include "TextCodec.h"

namespace ocrtpl {

namespace {

// Chinese punctuation and the ASCII forms printed in their place. The single quotes are left out: the
// normaliser scales every glyph to the same box, and a lone quote then looks exactly like a comma.
struct Punctuation {
    const char* label;
    const char* ascii;
};
constexpr Punctuation kPunctuation[] = {
    {"，", ","}, {"。", ""},  {"、", ""},  {"；", ";"}, {"：", ":"}, {"？", "?"}, {"！", "!"},
    {"“", ""},   {"”", ""},   {"（", "("}, {"）", ")"}, {"《", ""},  {"》", ""},  {"【", "["},
    {"】", "]"}, {"—", ""},   {"…", ""},   {"·", ""},   {"．", "."}, {"－", "-"}, {"％", "%"},
    {"＋", "+"}, {"＝", "="}, {"／", "/"}, {"＠", "@"},
};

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
    // Level 1: rows 16-55 of GB2312, row 55 ending at D7F9.
    for (int hi = 0xB0; hi <= 0xD7; ++hi)
        for (int lo = 0xA1; lo <= 0xFE; ++lo) {
            if (hi == 0xD7 && lo > 0xF9) break;
            add(std::string{static_cast<char>(hi), static_cast<char>(lo)}, U"");
        }
    for (const Punctuation& p : kPunctuation)
        add(platform::Utf8ToGbk(p.label), platform::Utf8ToUtf32(p.ascii));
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
