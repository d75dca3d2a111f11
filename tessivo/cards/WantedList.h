#pragma once
// The wanted-persons list and its search (in place of the outside search library).
//
// The list file "全国在逃人员信息库.txt" beside the executable is GBK text, one person a line (LF or CRLF),
// holding that person's values in BlackData column order (在逃人员编号, 姓名, 别名绰号, 性别, ...,
// 联系方式; 26 values), separated by ",", a final "," allowed. Blank lines and lines starting with '#'
// are skipped. A person matches when the seventh value (身份证号) equals the ID number searched for,
// blanks around it ignored and 'x' equal to 'X'; the first matching line wins.
// Pure file functions, safe from any thread (two searches must not share one details file).
#include <cstddef>
#include <string>
#include <vector>

inline constexpr const char* kWantedListFile = "全国在逃人员信息库.txt";
inline constexpr const char* kWantedDetailsFile = "data.txt";
inline constexpr std::size_t kWantedResultBytes = 10240;
// Where the ID number stands among a person's values.
inline constexpr std::size_t kWantedIdValue = 6;

// Searches listFile for idNumber. buffer (size bytes, size >= 1) is zero-filled first; on a match it
// receives the matched line (cut to size - 1 bytes) and detailsFile is replaced by the person's values,
// each followed by "," (an owner-only file, 0600: it holds personal data); when detailsFile cannot be written
// it is removed, so no earlier person's details can be read for this match. Nothing matches an empty ID
// number or a missing list. True on a match.
bool FindDataFromFile(const std::string& listFile, const std::string& idNumber, char* buffer,
                      std::size_t size, const std::string& detailsFile);

// StrSplit: the parts of text before each ","; a part after the last "," is not taken.
std::vector<std::string> StrSplit(const std::string& text);
