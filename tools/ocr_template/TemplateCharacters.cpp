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
    {"，", ","}, {"。", ""},  {"、", ""},  {"；", ";"}, {"：", ":"}, {"？", "?"}, {"！", "!"}, {"“", ""},
    {"”", ""},   {"（", "("}, {"）", ")"}, {"《", ""},  {"》", ""},  {"【", "["}, {"】", "]"}, {"—", ""},
    {"…", ""},   {"·", ""},   {"．", "."}, {"－", "-"}, {"％", "%"}, {"＋", "+"}, {"＝", "="}, {"／", "/"},
};

}  // namespace

std::u32string DecodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) {
            ++i;
            continue;
        }
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::string EncodeUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::vector<TemplateCharacter> TemplateCharacters() {
    std::vector<TemplateCharacter> set;
    auto add = [&set](const std::string& gbk, const std::u32string& extra) {
        TemplateCharacter c;
        c.label = gbk;
        if (!platform::GbkToUtf8(gbk, c.utf8)) return;
        c.forms = DecodeUtf8(c.utf8);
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
    for (const Punctuation& p : kPunctuation) add(platform::Utf8ToGbk(p.label), DecodeUtf8(p.ascii));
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
    for (char32_t cp : DecodeUtf8(utf8Chars)) wanted.insert(EncodeUtf8(std::u32string(1, cp)));
    std::vector<TemplateCharacter> out;
    for (const TemplateCharacter& c : all)
        if (wanted.count(c.utf8)) out.push_back(c);
    return out;
}

}  // namespace ocrtpl
