#pragma once
// Text helpers of the capture save road: the barcode JSON file, code-page conversion, and turning
// barcode data into file and folder names.
//
// Barcode data are 8-bit strings in the encoding they were written in (GB18030/GBK, UTF-8 or
// ISO8859-1). Every character test and escape here works on whole characters: a string that is valid
// UTF-8 is walked as UTF-8, anything else as GB18030, whose second bytes may be 0x5C "\" or 0x7C "|".
// Stateless; thread-safe; nothing throws.
#include <string>
#include <string_view>
#include <vector>

namespace imaging {

// Code pages understood by ConvertToAnsi. The ANSI code page of this platform is UTF-8.
constexpr unsigned kAnsiCodePage = 0;
constexpr unsigned kUtf8CodePage = 65001;
constexpr unsigned kGbkCodePage = 936;
constexpr unsigned kGb18030CodePage = 54936;

// Longest file or folder name, in bytes, that barcode data may become.
constexpr size_t kMaxBarcodeNameBytes = 200;

// The barcode text file: {"Code":[{"type":"data"},{"type":"data"}]} for the type/data pairs of
// pairs (a trailing unpaired string is ignored), no byte-order mark, no line break. The bytes of type
// and data are kept; '"', '\' and control characters (below 0x20) are escaped as in JSON, only where they
// stand as whole characters. text->size() is 10 plus, per pair, the escaped type and data lengths plus 8.
// False, *text unchanged, for a null text or a list without a pair.
bool BuildBarcodeJson(const std::vector<std::string>& pairs, std::string* text);

// Converts text from codePage to the ANSI code page (UTF-8) into *out. The ANSI and UTF-8 code pages pass
// the bytes through unchanged (what the barcode JSON file needs); 936 and 54936 decode GB18030. False,
// *out cleared, for a null text or out, an unknown code page, or text that does not decode from GB18030.
bool ConvertToAnsi(const char* text, std::string* out, unsigned codePage);

// The file or folder name made from barcode data: data that are valid UTF-8 as they are, anything else
// decoded from GB18030; empty when the data are valid in neither.
std::string BarcodeName(std::string_view data);

// Whether name can be used as one file or folder name inside the storage folder: a name the free-name
// check accepts (CheckFreeFileName: not empty, no \ / : * ? < > |, not starting with '.', which would hide
// the file), at most kMaxBarcodeNameBytes bytes, valid UTF-8 without control characters (U+0000..U+001F,
// U+007F..U+009F).
bool IsUsableName(std::string_view name);

// Why IsUsableName refuses a name, the first of: it holds '/' or '\\' (it would make a path), it starts
// with '.' (a hidden file), it is longer than kMaxBarcodeNameBytes, anything else (other characters no file
// name may hold, control characters, broken UTF-8, an empty name). None when it is usable.
enum class BarcodeNameFault { None, Path, Hidden, TooLong, Characters };
BarcodeNameFault CheckBarcodeName(std::string_view name);

// Length in bytes of the character of text at pos: UTF-8 sequences when utf8 is set, else GB18030
// characters (1, 2 or 4 bytes); 1 for a stray byte.
size_t CodeCharLength(std::string_view text, size_t pos, bool utf8);

// stem (a path without extension) when no file of its folder is named "stem.*" or "stem_NN.*" (two or
// more digits); otherwise the first of stem + "-2", "-3", ... that is free.
std::string FreeOutputName(const std::string& stem);

}  // namespace imaging
