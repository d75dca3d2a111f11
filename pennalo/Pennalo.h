#pragma once
// The C interface of libpennalo.so: card-face composition and card printing. Every function returns a
// one-byte boolean, 1 on success and 0 on failure; a null pointer argument (other than the optional
// caption) gives 0. Card text and messages are GBK; captions GBK, or UTF-8 when they are well-formed UTF-8;
// paths and printer names are UTF-8. A printed card never runs off the printable area: one that would at
// its position is moved in from that edge, and scaled down only when it is larger than the area.
//
// The library keeps no state between calls. It draws with Qt: the calling process must own a
// QGuiApplication, and without one every function returns 0. Call from the GUI thread.
#include <cstddef>

#include "CardRecords.h"

extern "C" {

// Composes the chosen face (0 both sides on the portrait background, 1 front only, 2 back only, 3 both
// sides on the landscape background; above 3 as 0) with the photo read from bmpPath and writes the result
// as a 24-bit BMP over bmpPath. A failure leaves bmpPath as it was.
unsigned char SaveCardFaceData2Bmp(const CardTextRecord* card, const char* bmpPath, unsigned face);
// The whole portrait image, photo at (206, 20), written over bmpPath.
unsigned char SaveCardData2Bmp(const CardTextRecord* card, const char* bmpPath);
// text: nine "|"-separated fields (name, sex, nation, birth, address, ID number, authority, valid-from,
// valid-to) filling an empty record for SaveCardData2Bmp; 0 with fewer than nine.
unsigned char SaveCardData2Bmp2(const char* text, const char* bmpPath);
// The whole portrait image with message drawn above the fields, photo at (201, 20), written over bmpPath.
unsigned char SaveCardDataMsg2Bmp(const CardTextRecord* card, const char* bmpPath, const char* message);

// Every printer name followed by "\r\n" into buffer (size bytes, zero-filled first, whole names only, NUL
// kept). 0 with a null buffer, a size below 1 or no printer.
unsigned char GetPrintLst(char* buffer, int size);
// Prints bmpPath at (x, y) millimetres from the printable origin at its 96-dpi screen size, on printer when
// that name occurs in the printer list, else on the default printer; a non-null caption adds a 40-pixel
// band centred above the image.
unsigned char PrintCard2(const char* printer, const char* bmpPath, short x, short y, const char* caption);
// As PrintCard2, the caption left-aligned in "宋体" 14 px, below the image when captionBelow is 1, and the
// size scaled by scalePercent / 100.
unsigned char PrintCard3(const char* printer, const char* bmpPath, short x, short y, const char* caption,
                         int scalePercent, int captionBelow);
// The whole bitmap on the default printer.
unsigned char PrintCard(const char* bmpPath, short x, short y);
// face 1 the upper half, face 2 the lower half, any other value the whole bitmap, on the default printer.
unsigned char PrintCardByFace(const char* bmpPath, short x, short y, short face);

}  // extern "C"

namespace pennalo {

// The export ordinals the library's interface was defined with. ELF has no ordinals; the table keeps
// them, and lists exactly the functions the shared library exports.
struct ExportOrdinal {
    const char* name;
    int ordinal;
};

inline constexpr ExportOrdinal kExportOrdinals[] = {
    {"GetPrintLst", 1},      {"PrintCard2", 2},          {"PrintCard3", 3},
    {"PrintCard", 4},        {"PrintCardByFace", 5},     {"SaveCardData2Bmp2", 6},
    {"SaveCardData2Bmp", 7}, {"SaveCardDataMsg2Bmp", 8}, {"SaveCardFaceData2Bmp", 9},
};

}  // namespace pennalo
