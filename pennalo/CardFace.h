#pragma once
// Composition of identity-card faces: the card's text and photo drawn on one of the two built-in
// backgrounds (portrait: front above back, 324 × 412; landscape: front beside back, 648 × 206), written as
// a 24-bit BMP file. These are the library's composing operations; the exported C functions forward to
// them. Text arguments are GBK; paths are UTF-8.
//
// Drawing text needs a QGuiApplication; without one every operation returns false and touches nothing.
// Each call creates and releases its own drawing objects, so calls may come from any thread.
#include <QImage>
#include <string>
#include <string_view>

#include "CardRecords.h"

class QPainter;

namespace pennalo {

// Face selector: 0 both sides on the portrait background, 1 front only (upper half), 2 back only (lower
// half), 3 both sides on the landscape background. Values above 3 behave as 0.
enum CardFace : unsigned { kFaceBoth = 0, kFaceFront = 1, kFaceBack = 2, kFaceLandscape = 3 };

enum class CardBackground { Portrait, Landscape };

// True when the process has a QGuiApplication (fonts can be used).
bool HaveGuiApplication();

// The background artwork as Format_RGB32; null when the resource cannot be loaded.
QImage LoadCardBackground(CardBackground background);

// Copies photo onto canvas with its top-left corner at (left, top), unscaled, leaving out every pixel of
// the photo's own (0, 0) colour wherever it occurs, so the background shows through there. Parts outside
// the canvas are dropped.
void PasteKeyedPhoto(QImage& canvas, const QImage& photo, int left, int top);

// The text layouts, drawn onto a painter already open on the background. The reserve and extra-address
// fields are never drawn.
void DrawCardTextPortrait(QPainter& painter, const CardTextRecord& card);
void DrawCardTextLandscape(QPainter& painter, const CardTextRecord& card);
void DrawCardTextWithMessage(QPainter& painter, const CardTextRecord& card, std::string_view message);

// The face chosen by face, composed with the photo read from bmpPath (photo at (201, 20)), written over
// bmpPath. False, with bmpPath untouched, when the background or the photo cannot be loaded or the file
// cannot be written.
bool SaveCardFaceData2Bmp(const CardTextRecord& card, const std::string& bmpPath, unsigned face);
// The whole portrait image, photo at (206, 20), written over bmpPath.
bool SaveCardData2Bmp(const CardTextRecord& card, const std::string& bmpPath);
// text holds at least nine "|"-separated GBK fields: name, sex, nation, birth, address, ID number,
// authority, valid-from, valid-to. The first nine fill an empty record, each cut to its field's width less
// one byte without splitting a character, and SaveCardData2Bmp runs on it. A null text or fewer pieces
// give false.
bool SaveCardData2Bmp2(const char* text, const std::string& bmpPath);
// The whole portrait image with the message layout, photo at (201, 20), written over bmpPath.
bool SaveCardDataMsg2Bmp(const CardTextRecord& card, const std::string& bmpPath, std::string_view message);

}  // namespace pennalo
