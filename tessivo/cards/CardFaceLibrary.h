#pragma once
// The two card-face functions Tessivo takes from Pennalo, behind an interface so the windows can be
// tested with a fake. PennaloLibrary forwards to libpennalo.so's exports. GUI thread only (Pennalo draws
// with Qt).
#include <string>

#include "CardRecords.h"

class CardFaceLibrary {
public:
    virtual ~CardFaceLibrary() = default;

    // Composes face (0-3) with the photo read from bmpPath and writes it over bmpPath; false on failure.
    virtual bool SaveCardFaceData2Bmp(const CardTextRecord& card, const std::string& bmpPath,
                                      unsigned face) = 0;
    // Prints bmpPath at (x, y) mm with a caption band (GBK text; an empty caption still prints the band),
    // scaled by scalePercent / 100, the band below the image when captionBelow is 1. False when nothing
    // could be printed (no printer).
    virtual bool PrintCard3(const std::string& printer, const std::string& bmpPath, short x, short y,
                            const std::string& caption, int scalePercent, int captionBelow) = 0;
};

class PennaloLibrary : public CardFaceLibrary {
public:
    bool SaveCardFaceData2Bmp(const CardTextRecord& card, const std::string& bmpPath, unsigned face) override;
    bool PrintCard3(const std::string& printer, const std::string& bmpPath, short x, short y,
                    const std::string& caption, int scalePercent, int captionBelow) override;
};
