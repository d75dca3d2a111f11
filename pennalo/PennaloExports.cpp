/*
 * Exports the library's C interface. Each function rejects null required pointers and hands the
 * work to the matching pennalo function, mapping its bool to 1 or 0. Each printing function also
 * checks for a QGuiApplication and builds a fresh QtPrintBackend on the stack, which ends, with
 * any job it started, when the function returns. The composition functions make no application
 * check here.
 */
#include "Pennalo.h"

#include "CardFace.h"
#include "CardPrint.h"
#include "QtPrintBackend.h"

// Default visibility keeps these symbols exported even when the rest of the library is built with
// hidden visibility.
#define PENNALO_EXPORT __attribute__((visibility("default")))

extern "C" {

PENNALO_EXPORT unsigned char SaveCardFaceData2Bmp(const CardTextRecord* card, const char* bmpPath,
                                                  unsigned face) {
    if (card == nullptr || bmpPath == nullptr) return 0;
    // card is dereferenced only after the null check.
    return pennalo::SaveCardFaceData2Bmp(*card, bmpPath, face) ? 1 : 0;
}

PENNALO_EXPORT unsigned char SaveCardData2Bmp(const CardTextRecord* card, const char* bmpPath) {
    if (card == nullptr || bmpPath == nullptr) return 0;
    return pennalo::SaveCardData2Bmp(*card, bmpPath) ? 1 : 0;
}

PENNALO_EXPORT unsigned char SaveCardData2Bmp2(const char* text, const char* bmpPath) {
    if (text == nullptr || bmpPath == nullptr) return 0;
    return pennalo::SaveCardData2Bmp2(text, bmpPath) ? 1 : 0;
}

PENNALO_EXPORT unsigned char SaveCardDataMsg2Bmp(const CardTextRecord* card, const char* bmpPath,
                                                 const char* message) {
    // message is required here, unlike caption in the print functions, where null means no band.
    if (card == nullptr || bmpPath == nullptr || message == nullptr) return 0;
    return pennalo::SaveCardDataMsg2Bmp(*card, bmpPath, message) ? 1 : 0;
}

PENNALO_EXPORT unsigned char GetPrintLst(char* buffer, int size) {
    // The QGuiApplication check comes before the backend is built, since the Qt printer classes
    // need one.
    if (buffer == nullptr || size < 1 || !pennalo::HaveGuiApplication()) return 0;
    // The default constructor makes CUPS the print system.
    pennalo::QtPrintBackend backend;
    return pennalo::GetPrintLst(backend, buffer, size) ? 1 : 0;
}

PENNALO_EXPORT unsigned char PrintCard2(const char* printer, const char* bmpPath, short x, short y,
                                        const char* caption) {
    // caption is not checked: null means no band.
    if (printer == nullptr || bmpPath == nullptr || !pennalo::HaveGuiApplication()) return 0;
    pennalo::QtPrintBackend backend;
    return pennalo::PrintCard2(backend, printer, bmpPath, x, y, caption) ? 1 : 0;
}

PENNALO_EXPORT unsigned char PrintCard3(const char* printer, const char* bmpPath, short x, short y,
                                        const char* caption, int scalePercent, int captionBelow) {
    if (printer == nullptr || bmpPath == nullptr || !pennalo::HaveGuiApplication()) return 0;
    pennalo::QtPrintBackend backend;
    // scalePercent and captionBelow are passed on without checks.
    return pennalo::PrintCard3(backend, printer, bmpPath, x, y, caption, scalePercent, captionBelow) ? 1 : 0;
}

PENNALO_EXPORT unsigned char PrintCard(const char* bmpPath, short x, short y) {
    if (bmpPath == nullptr || !pennalo::HaveGuiApplication()) return 0;
    pennalo::QtPrintBackend backend;
    return pennalo::PrintCard(backend, bmpPath, x, y) ? 1 : 0;
}

PENNALO_EXPORT unsigned char PrintCardByFace(const char* bmpPath, short x, short y, short face) {
    if (bmpPath == nullptr || !pennalo::HaveGuiApplication()) return 0;
    pennalo::QtPrintBackend backend;
    return pennalo::PrintCardByFace(backend, bmpPath, x, y, face) ? 1 : 0;
}

}  // extern "C"
