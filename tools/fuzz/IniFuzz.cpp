// The INI engine over any bytes (GBK, UTF-8, mixed line ends): every section and key found is read
// back through Get, written again with a new value, and the written text is parsed again; then the bytes
// go through a file and the file-level read and write.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "IniEngine.h"

namespace {

// A value that survives trimming and unquoting unchanged.
std::string PlainValue(const std::string& from) {
    std::string v = "v";
    for (char c : from)
        if (c != '\r' && c != '\n' && c != '\0') v += c;
    return v + "v";
}

void CheckReadBack(const platform::IniDocument& doc, const std::string& section, const std::string& key,
                   const std::string& value) {
    FUZZ_CHECK(doc.Get(section, key) == value);
    const platform::IniDocument again(doc.Text());
    FUZZ_CHECK(again.Get(section, key) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string text(fuzz::Bytes(data, size));
    platform::IniDocument doc(text);
    FUZZ_CHECK(doc.Text() == text);  // every line, its ending included, is kept byte for byte

    const std::vector<std::string> sections = doc.Sections();
    size_t writes = 0;
    for (size_t s = 0; s < sections.size() && s < 8; ++s) {
        const auto entries = doc.Section(sections[s]);
        for (size_t e = 0; e < entries.size() && e < 8; ++e) {
            const auto& [key, value] = entries[e];
            FUZZ_CHECK(doc.Get(sections[s], key) == value);
            if (writes++ < 4) {
                const std::string newValue = PlainValue(value);
                if (doc.Set(sections[s], key, newValue)) CheckReadBack(doc, sections[s], key, newValue);
            }
        }
        // A key the section does not have yet, named from the section itself.
        const std::string fresh = "k" + PlainValue(sections[s]);
        if (doc.Set(sections[s], fresh, "1")) CheckReadBack(doc, sections[s], fresh, "1");
    }
    // A section and key taken from the input's first line, as a caller reading "any" names would.
    const std::string firstLine = text.substr(0, text.find('\n'));
    const std::string half = firstLine.substr(0, firstLine.size() / 2);
    const std::string rest = firstLine.substr(firstLine.size() / 2);
    if (doc.Set(half, rest, "x")) CheckReadBack(doc, half, rest, "x");
    (void)doc.Get(half, rest);
    (void)platform::IniNameEquals(half, rest);

    // The file-level functions: read, write one key, read it back.
    const std::string path = fuzz::WriteScratchFile("fuzz.ini", text);
    const std::string section = sections.empty() ? std::string("Sys") : sections.front();
    if (platform::IniWrite(path, section, "FuzzKey", "written")) {
        FUZZ_CHECK(platform::IniRead(path, section, "FuzzKey") == "written");
        const auto loaded = platform::IniLoad(path);
        FUZZ_CHECK(loaded.has_value());
    }
    return 0;
}
