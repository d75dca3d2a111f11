/*
 * Searches the wanted list line by line. FindDataFromFile reads the whole file, trims each line's
 * ID value and the number searched for and treats 'x' as 'X' before comparing them, copies the
 * first matching line into the caller's buffer and rewrites the details file. The compare reads
 * that file back with StrSplit, which this file also provides.
 */
#include "WantedList.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "FileWrites.h"
#include "files/ReadTextFile.h"
#include "TextCodec.h"

namespace {

std::string UpperX(std::string s) {
    for (char& c : s)
        if (c == 'x') c = 'X';
    return s;
}

// The values of one line: separated by ",", a final "," ending the last value.
std::vector<std::string> Values(const std::string& line) {
    std::vector<std::string> values = StrSplit(line);
    const auto last = line.rfind(',');
    const std::string tail = last == std::string::npos ? line : line.substr(last + 1);
    // StrSplit drops text after the last comma, so it is added here: "a,b,c" gives a, b, c, while
    // "a,b," gives a, b.
    if (!tail.empty()) values.push_back(tail);
    return values;
}

}  // namespace

std::vector<std::string> StrSplit(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts are kept: "a,,b," gives "a", "", "b".
    for (std::size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return parts;
}

bool FindDataFromFile(const std::string& listFile, const std::string& idNumber, char* buffer,
                      std::size_t size, const std::string& detailsFile) {
    if (buffer == nullptr || size == 0) return false;
    // The buffer is zeroed before any later exit, so a miss always leaves it empty.
    std::memset(buffer, 0, size);
    const std::string wanted = UpperX(std::string(platform::Trim(idNumber)));
    if (wanted.empty()) return false;
    const std::string list = ReadTextFile(listFile);
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t end = list.find('\n', pos);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(pos, end - pos);
        pos = end + 1;
        // Drops the CR of CRLF line endings so the last value compares cleanly.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // '#' is tested on the untrimmed line, so only a '#' in the very first column makes a
        // comment.
        if (platform::Trim(line).empty() || line[0] == '#') continue;
        const std::vector<std::string> values = Values(line);
        // A line needs more than kWantedIdValue values (at least 7) to be compared at all.
        if (values.size() <= kWantedIdValue ||
            UpperX(std::string(platform::Trim(values[kWantedIdValue]))) != wanted)
            continue;
        // At most size - 1 bytes are copied, so the zeroed last byte always ends the text.
        std::memcpy(buffer, line.data(), std::min(line.size(), size - 1));
        std::string details;
        // The details are rebuilt from the values, so each ends with "," even when the line had no
        // final comma.
        for (const auto& v : values) details += v + ",";
        // A failed write removes the file so a stale person cannot be read back; the match is
        // still reported.
        if (!platform::AtomicReplaceFile(detailsFile, details, platform::FileAccess::OwnerOnly)) {
            std::error_code ec;
            std::filesystem::remove(detailsFile, ec);
        }
        return true;
    }
    return false;
}
