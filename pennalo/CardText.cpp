/*
 * Text helpers over GBK byte strings for the card faces and captions: line wrapping, splitting on
 * a delimiter, and the layout of birth dates, names and validity periods. WrapDoubleByteText finds
 * character boundaries with a local lead-byte test, while NameText and BreakCaption use
 * platform::GbkCharLength and GbkPrefix. Every function builds and returns a new string.
 */
#include "CardText.h"

#include "TextCodec.h"

namespace pennalo {

namespace {

// Length of the double-byte-rule character at text[pos]: two for a lead byte above 0x80, else one.
std::size_t DoubleByteLength(std::string_view text, std::size_t pos) {
    // Byte 0x80 itself counts as single. A lead byte in the last position still returns 2, which
    // can carry the caller's index past text.size(); the >= tests in WrapDoubleByteText handle
    // that.
    return static_cast<unsigned char>(text[pos]) > 0x80 ? 2 : 1;
}

}  // namespace

std::string WrapDoubleByteText(std::string_view text, std::size_t n) {
    std::string out;
    while (!text.empty()) {
        std::size_t i = 0;
        // Example with n = 4 and text "a", double-byte X, double-byte Y, "b": i goes 1, 3, 5 and
        // stops at 5, so the first line is "aXY" (n + 1 bytes) and "b" remains.
        while (i < text.size()) {
            i += DoubleByteLength(text, i);
            if (i >= n) break;
        }
        // The walk reached the end, so the rest is appended whole with no trailing line break.
        if (i >= text.size()) {
            out.append(text);
            break;
        }
        out.append(text.substr(0, i));
        out.append("\r\n");
        text.remove_prefix(i);
    }
    return out;
}

// Example: "a||b|" split on "|" gives "a", "", "b", "".
bool SplitByDelimiter(const char* text, std::string_view delimiter, std::vector<std::string>& out) {
    if (text == nullptr || delimiter.empty()) return false;
    std::vector<std::string> pieces;
    std::string_view rest(text);
    for (std::size_t pos = rest.find(delimiter); pos != std::string_view::npos; pos = rest.find(delimiter)) {
        pieces.emplace_back(rest.substr(0, pos));
        rest.remove_prefix(pos + delimiter.size());
    }
    pieces.emplace_back(rest);
    // out is replaced only here, once every piece is built.
    out = std::move(pieces);
    return true;
}

std::string BirthText(std::string_view birth) {
    // Only the first 8 bytes are read; anything after them is dropped.
    if (birth.size() < 8) return std::string(birth);
    std::string out(birth.substr(0, 4));
    const bool monthTensZero = birth[4] == '0';
    const bool dayTensZero = birth[6] == '0';
    // Six spaces only when both tens digits are zero; a single dropped zero gets five, so
    // "19800131" gives "1980     1   31".
    out.append(monthTensZero && dayTensZero ? 6 : 5, ' ');
    if (monthTensZero)
        out.push_back(birth[5]);
    else
        out.append(birth.substr(4, 2));
    out.append(3, ' ');
    if (dayTensZero)
        out.push_back(birth[7]);
    else
        out.append(birth.substr(6, 2));
    return out;
}

std::string NameText(std::string_view name) {
    // Both halves must be double-byte by GbkCharLength; four single-byte characters or a mixed
    // pair stay unspaced.
    if (name.size() == 4 && platform::GbkCharLength(name, 0) == 2 && platform::GbkCharLength(name, 2) == 2) {
        std::string out(name.substr(0, 2));
        out.push_back(' ');
        out.append(name.substr(2, 2));
        return out;
    }
    return std::string(name);
}

namespace {

std::string DottedDate(std::string_view date) {
    // Only exactly 8 bytes are dotted, so "2020010" stays as stored.
    if (date.size() != 8) return std::string(date);
    std::string out(date.substr(0, 4));
    out.push_back('.');
    out.append(date.substr(4, 2));
    out.push_back('.');
    out.append(date.substr(6, 2));
    return out;
}

}  // namespace

std::string ValidityText(std::string_view from, std::string_view to) {
    return DottedDate(from) + "-" + DottedDate(to);
}

std::string BreakCaption(std::string_view caption, std::size_t breakAt) {
    if (caption.size() <= breakAt) return std::string(caption);
    // GbkPrefix chooses the cut and the tail starts right after what it kept, so no byte is lost
    // or repeated. Only one break is inserted, however long the tail is.
    std::string out(platform::GbkPrefix(caption, breakAt));
    const std::size_t head = out.size();
    out.append("\r\n");
    out.append(caption.substr(head));
    return out;
}

}  // namespace pennalo
