/*
 * Converts text between UTF-8, UTF-16, UTF-32/wchar_t and GB18030, and offers byte-level helpers
 * for GBK fields, trimming, ASCII case and XML-safe text. Every UTF conversion goes through
 * AppendUtf8 and DecodeUtf8, so invalid input becomes U+FFFD the same way everywhere. GB18030
 * conversions go through Convert over glibc iconv, which opens and closes its own descriptor on
 * each call, so no state lasts between calls. GbkToUtf8Lossy falls back to converting one
 * GbkCharLength-sized piece at a time.
 */
#include "TextCodec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Picks 1 to 4 bytes by the range of cp, after out-of-range values and surrogates become U+FFFD,
// so the output is always well-formed; é (0xE9) gives 0xC0|(0xE9>>6)=C3 and 0x80|(0xE9&0x3F)=A9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one code point at text[i]; advances i. Returns false (and advances by one byte) when the
// sequence is malformed.
bool DecodeUtf8(std::string_view text, size_t& i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    int len = 0;
    char32_t min = 0;
    // Leads C0 and C1 could only start overlongs and F5 and above only values past U+10FFFF, so
    // they fall to the else branch along with stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return false;
    }
    // A sequence cut by the end consumes only its lead byte, so a text ending in a lone E4 gives
    // one U+FFFD.
    if (i + len > text.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        // Only the lead byte is consumed on a bad continuation byte, so a valid character that
        // starts there is decoded by the next call.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // min rejects overlongs that pass the lead check: E0 80 80 builds cp 0, below 0x800; F4 90 80
    // 80 builds 0x110000 and ED A0 80 builds the surrogate D800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += len;
    return true;
}

// Converts in with iconv, appending output chunk by chunk; on any failure out is cleared and false
// returned. Empty input succeeds without opening iconv.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), buf.size() - dstLeft);
        if (r == static_cast<size_t>(-1)) {
            // E2BIG means the buffer filled; its bytes are already appended, so the loop reuses
            // the buffer for the rest of the input.
            if (errno == E2BIG) continue;
            ok = false;  // EILSEQ or EINVAL (truncated)
            break;
        }
    }
    if (ok) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        // Input of nullptr asks iconv to write any output still pending at the end of the text.
        if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) ok = false;
        out.append(buf.data(), buf.size() - dstLeft);
    }
    iconv_close(cd);
    if (!ok) out.clear();
    return ok;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate pairs only with an immediately following low one; D83D DE00 gives
        // 0x10000 + (0x3D<<10) + 0x200 = 0x1F600. An unpaired surrogate reaches AppendUtf8, which
        // replaces it.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    // Each wchar_t is taken as a whole code point; surrogate values are not paired here.
    for (wchar_t w : text) AppendUtf8(out, static_cast<char32_t>(w));
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit (four bytes give two), so text.size() is an
    // upper bound.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp;
        if (!DecodeUtf8(text, i, cp)) cp = kReplacement;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::wstring Utf8ToWide(std::string_view text) {
    const std::u32string points = Utf8ToUtf32(text);  // wchar_t holds UTF-32 here
    return std::wstring(points.begin(), points.end());
}

char32_t NextUtf8CodePoint(std::string_view text, size_t& pos) {
    char32_t cp;
    // DecodeUtf8 advances pos on both paths, so a loop over the text always makes progress; pos
    // must be below text.size(), as text[pos] is read unchecked.
    return DecodeUtf8(text, pos, cp) ? cp : kReplacement;
}

std::u32string Utf8ToUtf32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp;
        if (!DecodeUtf8(text, i, cp)) cp = kReplacement;
        out.push_back(cp);
    }
    return out;
}

std::string Utf32ToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char32_t c : text) AppendUtf8(out, c);
    return out;
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp;
        if (!DecodeUtf8(text, i, cp)) return false;
    }
    return true;
}

bool GbkToUtf8(std::string_view gbk, std::string& out) {
    return Convert("UTF-8", "GB18030", gbk, out);
}

bool Utf8ToGbk(std::string_view utf8, std::string& out) {
    // Validation uses DecodeUtf8's rules, so what counts as invalid UTF-8 is the same as in
    // IsValidUtf8.
    if (!IsValidUtf8(utf8)) {
        out.clear();
        return false;
    }
    return Convert("GB18030", "UTF-8", utf8, out);
}

std::string Utf8OrGbkToGbk(std::string_view text) {
    std::string gbk;
    if (IsValidUtf8(text) && Utf8ToGbk(text, gbk)) return gbk;
    // Text that is not valid UTF-8, or that iconv cannot convert, is returned byte for byte.
    return std::string(text);
}

std::string GbkToUtf8Lossy(std::string_view gbk, bool* replaced) {
    if (replaced) *replaced = false;
    std::string out;
    // The whole text converts in one call when it can; only then is it split into characters.
    if (GbkToUtf8(gbk, out)) return out;
    out.clear();
    for (size_t pos = 0; pos < gbk.size();) {
        // Each piece is one GbkCharLength character; for "A\xFF" "B" the pieces are A, FF and B,
        // and only FF fails and becomes EF BF BD.
        const size_t len = std::min(GbkCharLength(gbk, pos), gbk.size() - pos);
        std::string piece;
        if (GbkToUtf8(gbk.substr(pos, len), piece)) {
            out += piece;
        } else {
            out += "\xEF\xBF\xBD";
            if (replaced) *replaced = true;
        }
        pos += len;
    }
    return out;
}

std::string GbkToUtf8(std::string_view gbk) {
    std::string out;
    GbkToUtf8(gbk, out);
    return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
    std::string out;
    Utf8ToGbk(utf8, out);
    return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view Trim(std::string_view text, std::string_view chars) {
    const size_t b = text.find_first_not_of(chars);
    // When every byte is in chars there is nothing to keep and the result is empty.
    if (b == std::string_view::npos) return {};
    return text.substr(b, text.find_last_not_of(chars) - b + 1);
}

size_t GbkCharLength(std::string_view text, size_t pos) {
    if (pos >= text.size()) return 0;
    const auto b0 = static_cast<unsigned char>(text[pos]);
    // Bytes below 0x81 and 0xFF start no multibyte character; a lead byte at the end of text also
    // counts as one byte.
    if (b0 < 0x81 || b0 == 0xFF) return 1;
    if (pos + 1 >= text.size()) return 1;
    const auto b1 = static_cast<unsigned char>(text[pos + 1]);
    if (b1 >= 0x30 && b1 <= 0x39) {
        // GB18030 four-byte form: lead, digit, lead, digit
        if (pos + 3 < text.size()) {
            const auto b2 = static_cast<unsigned char>(text[pos + 2]);
            const auto b3 = static_cast<unsigned char>(text[pos + 3]);
            if (b2 >= 0x81 && b2 <= 0xFE && b3 >= 0x30 && b3 <= 0x39) return 4;
        }
        return 1;
    }
    if (b1 >= 0x40 && b1 <= 0xFE && b1 != 0x7F) return 2;
    return 1;
}

std::string_view GbkPrefix(std::string_view text, size_t maxBytes) {
    size_t end = 0;
    while (end < text.size()) {
        size_t len = GbkCharLength(text, end);
        const auto b0 = static_cast<unsigned char>(text[end]);
        // A lead byte that GbkCharLength measured as one byte is checked for a character cut by
        // the end of text, which is left out rather than kept as a stray byte.
        if (len == 1 && b0 >= 0x81 && b0 != 0xFF) {
            // a lead byte: what follows it is either a stray byte or the rest of a character cut by the end
            const bool cutTwo = end + 1 == text.size();
            const auto b1 = cutTwo ? 0 : static_cast<unsigned char>(text[end + 1]);
            // A lead then a digit with fewer than four bytes left is a cut four-byte character:
            // "a\x81\x30\x81" gives "a". A lead followed by 0x20 is neither case and stays as one
            // byte.
            const bool cutFour = !cutTwo && b1 >= 0x30 && b1 <= 0x39 && end + 4 > text.size();
            if (cutTwo || cutFour) break;
        }
        // Stops before a character that would pass maxBytes: "ab" then D5 C5 with maxBytes 3 stops
        // at 2 and gives "ab".
        if (end + len > maxBytes) break;
        end += len;
    }
    return text.substr(0, end);
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string XmlText(std::string_view text) {
    // Invalid UTF-8 is sent through UTF-16 and back so each bad byte becomes U+FFFD; after this
    // every 0xEF starts a full three-byte character, so i += 2 skips it whole.
    const std::string utf8 = IsValidUtf8(text) ? std::string(text) : Utf16ToUtf8(Utf8ToUtf16(text));
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Bytes of 0x80 and above never fall below 0x20, so multibyte characters and 0x7F pass
        // through.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        if (c == 0xEF && utf8.compare(i, 3, "\xEF\xBF\xBE") == 0) {  // U+FFFE
            i += 2;
            continue;
        }
        if (c == 0xEF && utf8.compare(i, 3, "\xEF\xBF\xBF") == 0) {  // U+FFFF
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace platform

// Defined in the global namespace to match the declaration; the wchar_t form takes each unit as a
// code point, while the char16_t form pairs surrogates.
std::string WideToAnsi(std::wstring_view text) {
    return platform::WideToUtf8(text);
}
std::string WideToAnsi(std::u16string_view text) {
    return platform::Utf16ToUtf8(text);
}
