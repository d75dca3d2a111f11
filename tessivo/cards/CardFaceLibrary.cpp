/*
 * Adapts the card-face interface to the library's C exports, passing strings as C strings and
 * turning nonzero results into true.
 */
#include "CardFaceLibrary.h"

#include "Pennalo.h"

bool PennaloLibrary::SaveCardFaceData2Bmp(const CardTextRecord& card, const std::string& bmpPath,
                                          unsigned face) {
    const CardTextRecord copy = card;  // the library takes a pointer: hand it a copy of its own
    return ::SaveCardFaceData2Bmp(&copy, bmpPath.c_str(), face) != 0;
}

bool PennaloLibrary::PrintCard3(const std::string& printer, const std::string& bmpPath, short x, short y,
                                const std::string& caption, int scalePercent, int captionBelow) {
    // Empty strings, such as an empty printer name or caption, go through as empty C strings, not
    // as null.
    return ::PrintCard3(printer.c_str(), bmpPath.c_str(), x, y, caption.c_str(), scalePercent,
                        captionBelow) != 0;
}
