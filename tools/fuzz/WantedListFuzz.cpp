// The wanted-persons list ("全国在逃人员信息库.txt") over any bytes: the input's first line is the ID number
// the card gave (as the compare passes its label text), the rest is the list file. The search runs with
// the compare's buffer and with small ones. A match leaves a NUL-terminated line in the buffer (which
// may itself start with a NUL byte, so only the search's answer tells a match) and a details file whose
// values hold the ID number searched for at its place; no match leaves the buffer zeroed and no details
// file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include "FuzzSupport.h"
#include "TextCodec.h"
#include "WantedList.h"
#include "files/ReadTextFile.h"

namespace {

std::string Canonical(std::string_view id) {
    std::string s(platform::Trim(id));
    std::replace(s.begin(), s.end(), 'x', 'X');
    return s;
}

void Search(const std::string& list, const std::string& id, size_t bufferSize) {
    const std::string details = fuzz::Scratch().File("data.txt");
    ::unlink(details.c_str());
    std::vector<char> buffer(bufferSize + 1, '\x5a');  // one guard byte past what the search may write
    const bool matched = FindDataFromFile(list, id, buffer.data(), bufferSize, details);
    FUZZ_CHECK(buffer[bufferSize] == '\x5a');
    FUZZ_CHECK(buffer[bufferSize - 1] == '\0');
    const bool exists = ::access(details.c_str(), F_OK) == 0;
    if (!matched) {
        FUZZ_CHECK(std::all_of(buffer.begin(), buffer.end() - 1, [](char c) { return c == '\0'; }));
        FUZZ_CHECK(!exists);
        return;
    }
    FUZZ_CHECK(!Canonical(id).empty());
    FUZZ_CHECK(exists);
    // the compare reads the person back from the details file
    const std::vector<std::string> values = StrSplit(ReadTextFile(details));
    FUZZ_CHECK(values.size() > kWantedIdValue);
    FUZZ_CHECK(Canonical(values[kWantedIdValue]) == Canonical(id));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    const std::string_view input = fuzz::Bytes(data, size);
    const size_t newline = input.find('\n');
    const std::string id(input.substr(0, newline));
    const std::string list = fuzz::WriteScratchFile(
        kWantedListFile, newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1));
    Search(list, id, kWantedResultBytes);
    Search(list, id, 19);
    Search(list, id, 1);
    return 0;
}
