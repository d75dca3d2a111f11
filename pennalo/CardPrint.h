#pragma once
// Printing of a bitmap file (as a rule a composed card face) as one page, at a position given in
// millimetres from the page's printable origin and at the physical size it has on a 96-dpi screen,
// optionally with a 40-pixel caption band. The card never runs off the printable area: one that would
// is moved in, and scaled down only when it is larger than the area (KeepInPrintableArea). These are the
// library's printing operations over a print back end; the exported C functions forward to them with a
// QtPrintBackend. Every job is called "printer". Captions are GBK, or UTF-8 when they are well-formed UTF-8;
// paths and printer names UTF-8.
//
// A bitmap that cannot be loaded gives false before any job starts; a failing page or submission gives
// false. Drawing a caption needs a QGuiApplication.
#include <QImage>
#include <string>

#include "PrintBackend.h"

namespace pennalo {

// The screen resolution the on-screen size is measured in.
inline constexpr int kScreenDpi = 96;
inline constexpr int kCaptionBandHeight = 40;
// Captions longer than this many bytes are broken onto a second line.
inline constexpr std::size_t kCaptionBreakBytes = 38;
// PrintCard3 breaks its caption only for images narrower than this.
inline constexpr int kCaptionBreakMaxWidth = 400;
// Size of the printer list buffer PrintCard2 and PrintCard3 search.
inline constexpr int kPrinterListBytes = 10240;

struct PrintPlacement {
    int left;
    int top;
    int width;
    int height;
};

// Where an imageWidth × imageHeight bitmap lands on a dpiX × dpiY device at (xMm, yMm): left = dpiX × x ×
// 10 / 254, top likewise, width = dpiX × W / 96 then × scalePercent / 100, height likewise, each step
// truncating (50 mm at 600 dpi -> 1181; 324 × 206 at 600 dpi -> 2025 × 1287, at 50 % 1012 × 643).
PrintPlacement PlaceOnPage(int dpiX, int dpiY, short xMm, short yMm, int imageWidth, int imageHeight,
                           int scalePercent = 100);

// placement kept inside a printable area of printable (device pixels from the printable origin), so no
// part of the card is cut off: larger than the area, it is scaled down to fit it, proportions kept; then
// it is moved in from every edge it crosses (a card at 50 mm whose right side would run off the page
// ends at the area's right edge instead). A placement inside the area stays as it is, and so does any
// placement when the area is empty (unknown).
PrintPlacement KeepInPrintableArea(const PrintPlacement& placement, QSize printable);

enum class CaptionStyle {
    Centred,     // centred, the default dialog font, broken when longer than 38 bytes
    LeftSongTi,  // left-aligned 10 pixels below the band's top, "宋体" 14 px, broken when longer than 38
                 // bytes and the image is narrower than 400 pixels
};

// image with a white 40-pixel band holding caption in black, below the image when below is true, above
// it otherwise. A caption break never splits a character.
QImage AddCaptionBand(const QImage& image, std::string_view caption, bool below, CaptionStyle style);

// Fills size bytes of buffer with zeros, then writes every printer name followed by "\r\n", whole names
// only, leaving room for the terminating NUL. False when buffer is null, size is below 1 or there is no
// printer.
bool GetPrintLst(PrintBackend& backend, char* buffer, int size);

// The whole bitmap on the default printer.
bool PrintCard(PrintBackend& backend, const std::string& bmpPath, short x, short y);
// face 1 only the upper half of the bitmap, face 2 only the lower half, any other value the whole.
bool PrintCardByFace(PrintBackend& backend, const std::string& bmpPath, short x, short y, short face);
// Prints on printer when it is not empty and occurs (as a substring) in the printer list, passing the name
// on unchanged; otherwise on the default printer. A non-null caption adds a band above the image
// (CaptionStyle::Centred).
bool PrintCard2(PrintBackend& backend, const std::string& printer, const std::string& bmpPath, short x,
                short y, const char* caption);
// As PrintCard2 with a CaptionStyle::LeftSongTi band below the image when captionBelow is 1, above it
// otherwise, and the printed size multiplied by scalePercent / 100.
bool PrintCard3(PrintBackend& backend, const std::string& printer, const std::string& bmpPath, short x,
                short y, const char* caption, int scalePercent, int captionBelow);

}  // namespace pennalo
