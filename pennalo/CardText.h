#pragma once
// Text rules of the card faces and print captions. All text is GBK bytes (the card records' encoding);
// a byte above 0x80 starts a double-byte character. Nothing here splits a character: a cut or a line break
// that would fall inside one moves to before it. Pure functions, safe from any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pennalo {

// Breaks text into lines of n or n + 1 bytes joined by "\r\n": bytes are walked from the start, a lead
// byte skipping two, and once n or more bytes are taken while bytes remain the line ends there. A text of
// at most n bytes comes back unchanged; the result never ends with a line break. A lead byte cut by the
// end of the text stays as it is.
std::string WrapDoubleByteText(std::string_view text, std::size_t n);

// Splits text at every occurrence of delimiter (which must not be empty): the pieces before each
// occurrence, then the rest after the last one (possibly empty). An empty text gives one empty piece.
// A null text gives false and leaves out untouched.
bool SplitByDelimiter(const char* text, std::string_view delimiter, std::vector<std::string>& out);

// The birth date "yyyymmdd" laid out to fall between the background's 年, 月 and 日 labels: the year,
// then the month and day with a leading zero dropped, padded with spaces so the digits end where the
// labels expect them ("19800101" -> "1980      1   1", "19801231" -> "1980     12   31"). Texts of
// fewer than 8 bytes are returned as they are.
std::string BirthText(std::string_view birth);

// A name of exactly two double-byte characters gets one space between them; any other name is returned
// as it is.
std::string NameText(std::string_view name);

// "from-to" with each side rewritten as "yyyy.mm.dd" when it is exactly 8 bytes long, else as stored.
std::string ValidityText(std::string_view from, std::string_view to);

// A caption longer than breakAt bytes with "\r\n" inserted after byte breakAt, or before the character
// that byte would split. Shorter captions come back unchanged.
std::string BreakCaption(std::string_view caption, std::size_t breakAt);

}  // namespace pennalo
