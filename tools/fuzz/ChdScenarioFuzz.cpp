// The network scanner simulator's scenario file (chdsim.ini) over any bytes: whatever it parses to stays
// within what the simulated library hands out (sizes of 1 to 65535, at most 12 per ability group, a bounded
// poll script, a frame interval of at least 1 ms, frame paths absolute); the Polls value alone goes
// through the poll-script reader too.
#include <cstdint>
#include <string>

#include "ChdScenario.h"
#include "FuzzSupport.h"
#include "IniEngine.h"

namespace {

bool SizeOk(int w, int h) {
    return w >= 1 && w <= 65535 && h >= 1 && h <= 65535;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string text(fuzz::Bytes(data, size));
    const std::string path = fuzz::WriteScratchFile("chdsim.ini", text);
    const chdsim::ChdScenario sc = chdsim::LoadChdScenario(path);

    for (int g = 0; g < chdsim::kAbilityGroups; ++g) {
        FUZZ_CHECK(sc.groups[g].size() <= static_cast<size_t>(chdsim::kAbilityEntries));
        if (!sc.groupEnabled[g]) FUZZ_CHECK(sc.groups[g].empty());
        for (const auto& [w, h] : sc.groups[g]) FUZZ_CHECK(SizeOk(w, h));
    }
    FUZZ_CHECK((sc.resolutionWidth == 0 && sc.resolutionHeight == 0) ||
               SizeOk(sc.resolutionWidth, sc.resolutionHeight));
    FUZZ_CHECK(sc.frameMs >= 1);
    FUZZ_CHECK(sc.polls.size() <= 100000);
    for (const std::string& frame : sc.framePaths) FUZZ_CHECK(!frame.empty() && frame.front() == '/');
    for (const chdsim::PollToken& token : sc.polls)
        FUZZ_CHECK(token.step >= chdsim::PollStep::Timeout && token.step <= chdsim::PollStep::Block);

    // the script as the file gives it, and the whole text taken as a script
    const platform::IniDocument doc(text);
    if (const auto polls = doc.Get("Stream", "Polls"))
        FUZZ_CHECK(chdsim::ParsePollScript(*polls).size() == sc.polls.size());
    FUZZ_CHECK(chdsim::ParsePollScript(text).size() <= 100000);
    return 0;
}
