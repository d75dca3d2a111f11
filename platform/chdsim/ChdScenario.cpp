/*
 * Loads the scanner simulator's scenario from chdsim.ini in the executable folder into a
 * ChdScenario. The Scanner section gives result codes, per-group lists of frame sizes, a
 * resolution and seven-number control records. The Stream section gives frame files, frame
 * interval, parameter type and a poll script of single-letter steps. A missing or unreadable file
 * returns the default-built scenario, and malformed entries are skipped rather than failing the
 * load.
 */
#include "ChdScenario.h"

#include <cstdlib>
#include <optional>

#include "IniEngine.h"
#include "Paths.h"
#include "TextCodec.h"

namespace chdsim {

namespace {

// Longest poll script kept; a longer one is cut.
constexpr size_t kMaxPollTokens = 100000;

bool ToInt(const std::string& text, int* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // Base 0 takes decimal, 0x hex and leading-0 octal, so "0x3ED" gives 1005 and "010" gives 8.
    // Any trailing character or a value outside int is refused, and *out is then left unchanged.
    const long v = std::strtol(text.c_str(), &end, 0);
    if (end == nullptr || *end != '\0' || v < -2147483647L - 1 || v > 2147483647L) return false;
    *out = static_cast<int>(v);
    return true;
}

int IntOr(const std::optional<std::string>& text, int fallback) {
    int v = 0;
    return text && ToInt(*text, &v) ? v : fallback;
}

// Empty pieces are dropped, so "a,,b" gives a and b, and an empty string gives nothing.
std::vector<std::string> Split(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t end = text.find_first_of(separators, pos);
        const std::string part = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return parts;
}

bool ParseSize(const std::string& text, int* width, int* height) {
    // Takes the first x, X or *, so "640x480" gives 640 by 480; the outputs change only when both
    // sides are within 1 to 65535.
    const size_t x = text.find_first_of("xX*");
    if (x == std::string::npos) return false;
    int w = 0, h = 0;
    if (!ToInt(text.substr(0, x), &w) || !ToInt(text.substr(x + 1), &h)) return false;
    if (w < 1 || w > 65535 || h < 1 || h > 65535) return false;
    *width = w;
    *height = h;
    return true;
}

}  // namespace

std::string ScenarioPath() {
    return platform::JoinPath(platform::ExecutableDir(), "chdsim.ini");
}

std::vector<PollToken> ParsePollScript(const std::string& text) {
    std::vector<PollToken> script;
    for (const std::string& word : Split(text, " \t,")) {
        std::string name = word;
        int count = 1;
        const size_t star = word.find('*');
        if (star != std::string::npos) {
            name = word.substr(0, star);
            // "F*3" repeats a step three times, and "T*0" adds nothing. A bad or negative count
            // drops the whole word.
            if (!ToInt(word.substr(star + 1), &count) || count < 0) continue;
        }
        PollToken token;
        if (name == "T") {
            token.step = PollStep::Timeout;
        } else if (name == "F") {
            token.step = PollStep::Frame;
        } else if (name.rfind("F=", 0) == 0) {
            token.step = PollStep::Frame;
            // "F=512" marks a frame with a forced length of 512; a non-numeric length drops the
            // word.
            token.overrideLength = ToInt(name.substr(2), &token.length);
            if (!token.overrideLength) continue;
        } else if (name == "P") {
            token.step = PollStep::ParamChange;
        } else if (name == "PF" || name == "FP") {
            token.step = PollStep::FrameAndParam;
        } else if (name == "L") {
            token.step = PollStep::Lost;
        } else if (name == "O") {
            token.step = PollStep::Other;
        } else if (name == "X") {
            token.step = PollStep::RequestFails;
        } else if (name == "B") {
            token.step = PollStep::Block;
        } else {
            continue;
        }
        // The cap applies to the whole script, so later words add nothing once 100000 tokens are
        // stored.
        for (int i = 0; i < count && script.size() < kMaxPollTokens; ++i) script.push_back(token);
    }
    return script;
}

ChdScenario LoadChdScenario(const std::string& path) {
    ChdScenario sc;
    const std::optional<platform::IniDocument> doc = platform::IniLoad(path);
    // A missing or unreadable file yields the defaults from ChdScenario's own initializers.
    if (!doc) return sc;
    auto get = [&](const char* section, const std::string& key) { return doc->Get(section, key); };

    sc.foundOn = IntOr(get("Scanner", "FoundOn"), 0);
    sc.address = get("Scanner", "Address").value_or(std::string());
    sc.connectText = get("Scanner", "ConnectText").value_or(sc.connectText);
    sc.connectResult = IntOr(get("Scanner", "ConnectResult"), 0);
    sc.videoBeginResult = IntOr(get("Scanner", "VideoBeginResult"), 0);
    sc.abilityResult = IntOr(get("Scanner", "AbilityResult"), 0);
    for (int g = 0; g < kAbilityGroups; ++g) {
        const auto sizes = get("Scanner", "Group" + std::to_string(g));
        if (!sizes) continue;
        // A present key enables its group even when none of its sizes parse.
        sc.groupEnabled[g] = true;
        for (const std::string& item : Split(*sizes, " \t,")) {
            int w = 0, h = 0;
            // Invalid sizes are skipped; at most kAbilityEntries valid ones are kept.
            if (sc.groups[g].size() < kAbilityEntries && ParseSize(item, &w, &h))
                sc.groups[g].push_back({w, h});
        }
    }
    if (const auto size = get("Scanner", "Resolution"))
        ParseSize(*size, &sc.resolutionWidth, &sc.resolutionHeight);
    for (int id = 0; id < kControlIds; ++id) {
        const auto values = get("Scanner", "Control" + std::to_string(id));
        if (!values) continue;
        const std::vector<std::string> parts = Split(*values, " \t,");
        // A record needs exactly seven integers, and any that fails to parse discards it.
        if (parts.size() != 7) continue;
        ControlRecord rec;
        rec.present = true;
        for (size_t i = 0; i < 7 && rec.present; ++i) rec.present = ToInt(parts[i], &rec.values[i]);
        if (rec.present) sc.controls[id] = rec;
    }

    const size_t slash = path.find_last_of('/');
    // Relative frame names are resolved against the scenario's folder, or against "." when the
    // path has no slash.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    for (const std::string& file : Split(get("Stream", "Frames").value_or(std::string()), ",")) {
        const std::string name(platform::Trim(file));
        if (name.empty()) continue;
        sc.framePaths.push_back(name[0] == '/' ? name : platform::JoinPath(folder, name));
    }
    sc.frameMs = IntOr(get("Stream", "FrameMs"), sc.frameMs);
    // An interval of zero or below is raised to 1 millisecond.
    if (sc.frameMs < 1) sc.frameMs = 1;
    sc.paramType = IntOr(get("Stream", "ParamType"), 0);
    sc.polls = ParsePollScript(get("Stream", "Polls").value_or(std::string()));
    return sc;
}

}  // namespace chdsim
