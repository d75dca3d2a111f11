#pragma once
// The two functions of the card-face library Pennalo that Tessivo uses, behind an interface so tests can
// stand in for the library (the real one is PennaloLibrary of the card windows). Card text and caption
// are GBK, paths UTF-8. Main thread only.
#include <string>

#include "CardRecords.h"

class CardFaceLibrary {
public:
    virtual ~CardFaceLibrary() = default;
    // Composes face (0-3) of the card with the photo read from bmpPath and writes it over bmpPath; false
    // on failure.
    virtual bool SaveCardFaceData2Bmp(const CardTextRecord& card, const std::string& bmpPath,
                                      unsigned face) = 0;
    // Prints bmpPath at (x, y) millimetres with a caption band (an empty caption still prints the band),
    // below the image when captionBelow is 1, scaled by scalePercent / 100; printer empty: the default
    // printer. False when nothing could be printed (no printer).
    virtual bool PrintCard3(const std::string& printer, const std::string& bmpPath, short x, short y,
                            const std::string& caption, int scalePercent, int captionBelow) = 0;
};
