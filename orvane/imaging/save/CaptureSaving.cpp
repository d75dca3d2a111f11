/*
 * Walks barcode strings character by character, as UTF-8 when the whole string is valid UTF-8 and
 * as GB18030 otherwise, so that escapes and checks never split a multibyte character. EscapeJson
 * feeds BuildBarcodeJson; Utf8SequenceLength and Utf8CodePoint serve IsUsableName, which
 * CheckBarcodeName consults after its own ordered tests. ConvertToAnsi and BarcodeName turn bytes
 * into UTF-8 through the platform's GB18030 decoder. FreeOutputName asks a TakenNames of the
 * target folder for a name no file there uses yet.
 */
#include "save/CaptureSaving.h"

#include <climits>
#include <cstdio>

#include "OutputNames.h"
#include "TakenNames.h"
#include "TextCodec.h"

namespace imaging {

namespace {

// text with '"', '\' and control characters escaped where they stand as whole characters.
std::string EscapeJson(const std::string& text) {
    // The encoding is chosen once for the whole string, so a GB18030 second byte of 0x5C or 0x22
    // is copied as part of its character and never escaped.
    const bool utf8 = platform::IsValidUtf8(text);
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t len = CodeCharLength(text, pos, utf8);
        const unsigned char ch = static_cast<unsigned char>(text[pos]);
        if (len == 1 && (ch == '"' || ch == '\\')) {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (len == 1 && ch < 0x20) {
            static const char kShort[] = "btn\0fr";  // escapes of 0x08..0x0D, NUL where there is none
            if (ch >= 0x08 && ch <= 0x0D && kShort[ch - 0x08] != '\0') {
                out += '\\';
                out += kShort[ch - 0x08];
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", ch);
                out += buf;
            }
        } else {
            out.append(text, pos, len);
        }
        pos += len;
    }
    return out;
}

// Length of the UTF-8 sequence at pos, from its lead byte; a stray lead byte, a sequence running
// past the end or a missing 10xxxxxx continuation byte all give 1, so callers always advance.
size_t Utf8SequenceLength(std::string_view text, size_t pos) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    size_t len = lead < 0x80             ? 1
                 : (lead & 0xE0) == 0xC0 ? 2
                 : (lead & 0xF0) == 0xE0 ? 3
                 : (lead & 0xF8) == 0xF0 ? 4
                                         : 1;
    if (pos + len > text.size()) return 1;
    for (size_t i = 1; i < len; ++i)
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
    return len;
}

// The Unicode code point of a valid UTF-8 sequence of len bytes at pos.
char32_t Utf8CodePoint(std::string_view text, size_t pos, size_t len) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (len == 1) return lead;
    // The lead byte keeps 0x7F >> len of its bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For example C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
    char32_t cp = lead & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    return cp;
}

}  // namespace

size_t CodeCharLength(std::string_view text, size_t pos, bool utf8) {
    // A position at or past the end counts as one byte, so a loop that adds the result always
    // moves on.
    if (pos >= text.size()) return 1;
    return utf8 ? Utf8SequenceLength(text, pos) : platform::GbkCharLength(text, pos);
}

bool BuildBarcodeJson(const std::vector<std::string>& pairs, std::string* text) {
    // Needs at least one type/data pair; text is left as it was on refusal.
    if (!text || pairs.size() < 2) return false;
    std::string json = "{\"Code\":[";
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        json += "{\"";
        json += EscapeJson(pairs[i]);
        json += "\":\"";
        json += EscapeJson(pairs[i + 1]);
        json += "\"},";
    }
    // The last pair leaves a trailing comma, and at least one pair is always written, so this
    // turns it into the closing bracket.
    json.back() = ']';
    json += '}';
    *text = std::move(json);
    return true;
}

bool ConvertToAnsi(const char* text, std::string* out, unsigned codePage) {
    if (!out) return false;
    // Cleared before any test, so every false return leaves *out empty.
    out->clear();
    if (!text) return false;
    const std::string_view in(text);
    switch (codePage) {
        case kAnsiCodePage:
        case kUtf8CodePage:
            // UTF-8 is this platform's ANSI code page, so both are plain copies.
            out->assign(in);
            return true;
        case kGbkCodePage:
        case kGb18030CodePage:
            return platform::GbkToUtf8(in, *out);
        default:
            return false;
    }
}

std::string BarcodeName(std::string_view data) {
    // Valid UTF-8 is kept as it is; otherwise the data must decode from GB18030, or the name is
    // empty, which IsUsableName refuses.
    if (platform::IsValidUtf8(data)) return std::string(data);
    std::string name;
    if (!platform::GbkToUtf8(data, name)) return {};
    return name;
}

BarcodeNameFault CheckBarcodeName(std::string_view name) {
    // The first fault found is reported, in this order: path separator, leading dot, length, then
    // anything IsUsableName refuses.
    if (name.find_first_of("/\\") != std::string_view::npos) return BarcodeNameFault::Path;
    if (!name.empty() && name.front() == '.') return BarcodeNameFault::Hidden;
    if (name.size() > kMaxBarcodeNameBytes) return BarcodeNameFault::TooLong;
    return IsUsableName(name) ? BarcodeNameFault::None : BarcodeNameFault::Characters;
}

bool IsUsableName(std::string_view name) {
    // refused as a free name would be (a hidden name among them), and shorter still
    if (CheckFreeFileName(name) != FreeNameCheck::Ok || name.size() > kMaxBarcodeNameBytes) return false;
    // Checked before the loop, so every sequence it walks is whole and Utf8CodePoint gets a valid
    // length.
    if (!platform::IsValidUtf8(name)) return false;
    for (size_t pos = 0; pos < name.size();) {
        const size_t len = Utf8SequenceLength(name, pos);
        const char32_t cp = Utf8CodePoint(name, pos, len);
        // C0 controls, DEL and the C1 controls U+0080..U+009F are refused.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
        // Reserved file name characters are looked for only among single bytes, since UTF-8 never
        // uses ASCII bytes inside a longer sequence.
        if (len == 1 && std::string_view("\\/:*?<>|").find(static_cast<char>(cp)) != std::string_view::npos)
            return false;
        pos += len;
    }
    return true;
}

std::string FreeOutputName(const std::string& stemPath) {
    // A stem at the root, such as "/doc", keeps "/" as its folder; a stem without a slash searches
    // the working folder, named by an empty string.
    const size_t slash = stemPath.rfind('/');
    const std::string folder = slash == std::string::npos
                                   ? std::string()
                                   : (slash == 0 ? std::string("/") : stemPath.substr(0, slash));
    const std::string stem = slash == std::string::npos ? stemPath : stemPath.substr(slash + 1);
    // head is everything before the stem, trailing slash included: "/scan/doc" gives folder
    // "/scan", stem "doc" and head "/scan/", so a taken "doc" returns "/scan/doc-2" or the first
    // higher number that is free.
    const std::string head = stemPath.substr(0, stemPath.size() - stem.size());
    const TakenNames taken(folder);
    if (!taken.Taken(stem)) return stemPath;
    for (int n = 2; n < INT_MAX; ++n) {
        std::string candidate = stem + "-" + std::to_string(n);
        if (!taken.Taken(candidate)) return head + candidate;
    }
    // Reached only when every number up to INT_MAX is taken.
    return stemPath;
}

}  // namespace imaging
