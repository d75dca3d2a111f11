#pragma once
// The character set of the shipped template: the 6,763 hanzi of GB2312 (level 1 and level 2), the hanzi
// zero 〇, Chinese punctuation (without the single quotes, which the size-free normaliser cannot tell from
// a comma), the brackets and signs of GB2312's rows 1-3 that documents print (×÷±～℃‰№￥①-⑩ ㈠-㈩ and the
// like), the at sign of e-mail addresses, digits and Latin letters. Every label is exactly two GBK bytes;
// digits and Latin letters carry their full-width GBK codes (A3B0-A3B9, A3C1-A3DA, A3E1-A3FA), and are
// trained on both their ASCII and their full-width glyphs, so printed ASCII text reads back as full-width
// characters (the ASCII marks with a full-width form likewise).
#include <string>
#include <vector>

namespace ocrtpl {

struct TemplateCharacter {
    std::string label;     // two GBK bytes
    std::string utf8;      // the label as UTF-8
    std::u32string forms;  // code points whose glyphs train this class (first: the label itself)
};

// The whole set: hanzi in label order, 〇, punctuation and signs, digits, upper-case, lower-case letters.
std::vector<TemplateCharacter> TemplateCharacters();

// The subset whose label is in utf8Chars (unknown characters ignored), in the set's order.
std::vector<TemplateCharacter> SelectCharacters(const std::vector<TemplateCharacter>& all,
                                                const std::string& utf8Chars);

}  // namespace ocrtpl
