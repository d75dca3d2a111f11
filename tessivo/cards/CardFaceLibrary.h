#pragma once
// The card-face library Tessivo links: PennaloLibrary forwards the interface CardFaceLibrary (the two
// card-face functions Tessivo takes from Pennalo) to libpennalo.so's exports. GUI thread only (Pennalo
// draws with Qt).
#include <string>

#include "road/CardFaceLibrary.h"

class PennaloLibrary : public CardFaceLibrary {
public:
    bool SaveCardFaceData2Bmp(const CardTextRecord& card, const std::string& bmpPath, unsigned face) override;
    bool PrintCard3(const std::string& printer, const std::string& bmpPath, short x, short y,
                    const std::string& caption, int scalePercent, int captionBelow) override;
};
