/*
 * Reads the simulated reader's scenario file into a CardScenario. The Reader section becomes port
 * numbers, timing and file-mode settings, and the numbered Card sections become the ordered queue.
 * Numbers go through ToInt, which falls back to a default on anything it cannot parse, and text
 * goes through Gbk, which converts valid UTF-8 and passes any other bytes on unchanged. A missing
 * or unreadable file returns the scenario with every default in place.
 */
#include "CardScenario.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "IniEngine.h"
#include "Paths.h"
#include "TextCodec.h"

namespace cardsim {

namespace {

// strtol with base 0 accepts decimal, "0x" hex and leading-zero octal, so "0644" gives 420 and
// "0x90" gives 144. Trailing characters (as in "12ms"), an empty value or a value outside
// -2147483647..2147483647 give fallback.
int ToInt(const std::optional<std::string>& text, int fallback) {
    if (!text || text->empty()) return fallback;
    char* end = nullptr;
    const long v = std::strtol(text->c_str(), &end, 0);
    if (end == nullptr || *end != '\0' || v < -2147483647L || v > 2147483647L) return fallback;
    return static_cast<int>(v);
}

// A missing key gives an empty string. Bytes that are not valid UTF-8, or that fail to convert,
// are returned as they stand.
std::string Gbk(const std::optional<std::string>& text) {
    if (!text) return {};
    std::string out;
    if (platform::IsValidUtf8(*text) && platform::Utf8ToGbk(*text, out)) return out;
    return *text;
}

}  // namespace

std::string ScenarioPath() {
    return platform::JoinPath(platform::ExecutableDir(), "cardsim.ini");
}

CardScenario LoadCardScenario(const std::string& path) {
    CardScenario sc;
    const std::optional<platform::IniDocument> doc = platform::IniLoad(path);
    if (!doc) return sc;
    sc.port = ToInt(doc->Get("Reader", "Port"), 0);
    sc.fatalPort = ToInt(doc->Get("Reader", "FatalPort"), 0);
    sc.samId = Gbk(doc->Get("Reader", "SamId"));
    sc.iinsndn = Gbk(doc->Get("Reader", "Iinsndn"));
    // A negative ReadMs is clamped to 0, meaning no delay.
    sc.readMs = std::max(0, ToInt(doc->Get("Reader", "ReadMs"), 0));
    sc.loop = ToInt(doc->Get("Reader", "Loop"), 0) != 0;
    // Only the permission bits are kept, so "0100644" becomes 0644.
    sc.photoFileMode = ToInt(doc->Get("Reader", "PhotoFileMode"), 0600) & 0777;

    // This folder is used to resolve a relative Photo path. A path with no slash resolves against
    // ".".
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    // Sections are looked for as Card1, Card2 and so on. The first number with no matching section
    // ends the queue, so with Card1 and Card3 only Card1 is loaded.
    for (int i = 1;; ++i) {
        const std::string section = "Card" + std::to_string(i);
        bool present = false;
        for (const auto& name : doc->Sections()) present = present || platform::IniNameEquals(name, section);
        if (!present) break;
        auto get = [&](const char* key) { return doc->Get(section, key); };
        ScenarioCard card;
        card.status = ToInt(get("Status"), 1);
        // Reads is at least 1, so each entry answers at least one read before the queue moves on.
        card.reads = std::max(1, ToInt(get("Reads"), 1));
        card.name = Gbk(get("Name"));
        card.sex = Gbk(get("Sex"));
        card.nation = Gbk(get("Nation"));
        card.birth = Gbk(get("Birth"));
        card.address = Gbk(get("Address"));
        card.idNumber = Gbk(get("IdNumber"));
        card.authority = Gbk(get("Authority"));
        card.validFrom = Gbk(get("ValidFrom"));
        card.validTo = Gbk(get("ValidTo"));
        card.reserve = Gbk(get("Reserve"));
        card.extraAddress = Gbk(get("ExtraAddress"));
        // Without an ExtraStatus key, the result is 0x90 when ExtraAddress is non-empty and 0x91
        // when it is empty.
        card.extraStatus = ToInt(get("ExtraStatus"), card.extraAddress.empty() ? 0x91 : 0x90);
        // The Photo path is not passed through Gbk, so its bytes reach the file system unchanged.
        const std::string photo = get("Photo").value_or(std::string());
        if (!photo.empty()) card.photoPath = photo[0] == '/' ? photo : platform::JoinPath(folder, photo);
        // A negative WltBytes is clamped to 0, which writes an empty "XP.wlt".
        card.wltBytes = std::max(0, ToInt(get("WltBytes"), 1024));
        card.photoFiles = ToInt(get("PhotoFiles"), 1) != 0;
        sc.cards.push_back(std::move(card));
    }
    return sc;
}

}  // namespace cardsim
