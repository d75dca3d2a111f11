// The card-reader simulator's scenario file (cardsim.ini) over any bytes: whatever it parses to stays
// within the ranges the simulated reader relies on.
#include <cstdint>
#include <string>

#include "CardScenario.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string path = fuzz::WriteScratchFile("cardsim.ini", fuzz::Bytes(data, size));
    const cardsim::CardScenario scenario = cardsim::LoadCardScenario(path);
    FUZZ_CHECK(scenario.readMs >= 0);
    for (const cardsim::ScenarioCard& card : scenario.cards) {
        FUZZ_CHECK(card.reads >= 1 && card.wltBytes >= 0);
        // a photo path is absolute, or empty when the card names none
        FUZZ_CHECK(card.photoPath.empty() || card.photoPath.front() == '/');
    }
    return 0;
}
