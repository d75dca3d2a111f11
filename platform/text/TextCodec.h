#pragma once
// Text conversions of the platform layer.
//
// On Linux the ANSI code page is UTF-8: the programs keep their text in UTF-8 std::string, and the
// wide-to-ANSI conversion of the capture program is a lossless UTF-8 encoding. GBK/GB18030 appears
// only where a stored 8-bit format holds it (card records, branding strings, OCR labels, barcode data),
// and converts through glibc iconv. Every function is thread-safe and reports failure by its result.
#include <string>
#include <string_view>

namespace platform {

// UTF-16 / UTF-32 (wchar_t) to UTF-8. Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::string WideToUtf8(std::wstring_view text);
// UTF-8 to UTF-16 / wchar_t / UTF-32 code points. Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::wstring Utf8ToWide(std::string_view text);
std::u32string Utf8ToUtf32(std::string_view text);
// The code point at text[pos] (pos < text.size()), moving pos past it; a malformed sequence gives U+FFFD
// and takes one byte. For walking a UTF-8 text while keeping each character's byte offsets.
char32_t NextUtf8CodePoint(std::string_view text, size_t& pos);
// UTF-32 code points to UTF-8. Surrogates and values above U+10FFFF become U+FFFD.
std::string Utf32ToUtf8(std::u32string_view text);

// True when text is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// GB18030 (a superset of GBK) to UTF-8. False, with out cleared, on an invalid or truncated sequence.
bool GbkToUtf8(std::string_view gbk, std::string& out);
// UTF-8 to GBK (GB18030 for characters outside GBK). False, with out cleared, on invalid UTF-8.
bool Utf8ToGbk(std::string_view utf8, std::string& out);

// GB18030 to UTF-8 that always gives text: each character that does not convert becomes U+FFFD, and
// *replaced (when given) is set to whether any did.
std::string GbkToUtf8Lossy(std::string_view gbk, bool* replaced = nullptr);

// A stored 8-bit text that a Windows program writes in GBK and a Linux editor in UTF-8, as GBK: text that
// is well-formed UTF-8 is converted (GB18030 for characters outside GBK), any other text is taken as GBK
// and returned as it stands. Plain ASCII is the same in both. (A GBK text that happens to be well-formed
// UTF-8 as well is read as UTF-8; Chinese GBK text rarely is.)
std::string Utf8OrGbkToGbk(std::string_view text);

// Convenience forms that return an empty string on failure.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// True when a and b are equal once the bytes of ASCII letters are folded to one case; every other byte
// compares exactly (in UTF-8 only ASCII letters fold; in GBK a second byte in A-Z folds too).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Length in bytes of the GBK/GB18030 character starting at text[pos]: 1 for ASCII, 2 for a double-byte
// character, 4 for a GB18030 four-byte sequence; 1 for a stray byte or a character cut by the end.
size_t GbkCharLength(std::string_view text, size_t pos);

// The longest prefix of text of at most maxBytes bytes that splits no character (by GbkCharLength's
// rule); a lead byte whose character the end of text cuts is left out as well. For fixed-width fields.
std::string_view GbkPrefix(std::string_view text, size_t maxBytes);

// text without the characters of `chars` (blanks and tabs unless told) at either end.
std::string_view Trim(std::string_view text, std::string_view chars = " \t");

// text with the ASCII letters a-z upper-cased and every other byte as it is (whatever the locale).
std::string AsciiUpper(std::string_view text);

// Text an XML 1.0 document can carry, for values written into XML files: broken UTF-8 becomes U+FFFD,
// control characters other than tab, line feed and carriage return are dropped, as are U+FFFE and U+FFFF.
std::string XmlText(std::string_view text);

}  // namespace platform

// The one conversion of wide paths to the ANSI code page before they reach the image, TIFF, JPEG and
// PDF libraries. Lossless: the ANSI code page is UTF-8 here.
std::string WideToAnsi(std::wstring_view text);
std::string WideToAnsi(std::u16string_view text);
