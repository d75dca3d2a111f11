#pragma once
// Geometry of the composed card faces, in pixels of the background bitmaps. The background artwork
// places its printed labels beside these rectangles, so both the library and the artwork tool read them
// from here. Rectangles are (left, top, right, bottom) with right and bottom exclusive.
namespace pennalo {

struct FieldRect {
    int left;
    int top;
    int right;
    int bottom;
};

// Portrait background: card front (upper half) above card back (lower half).
inline constexpr int kPortraitWidth = 324;
inline constexpr int kPortraitHeight = 412;
// Landscape background: card front (left half) beside card back (right half).
inline constexpr int kLandscapeWidth = 648;
inline constexpr int kLandscapeHeight = 206;
// One card side.
inline constexpr int kSideWidth = 324;
inline constexpr int kSideHeight = 206;

// The backgrounds' resource ids: IDB_CARD_PORTRAIT is the Qt resource ":/pennalo/card_portrait.bmp",
// IDB_CARD_LANDSCAPE ":/pennalo/card_landscape.bmp".
inline constexpr int kPortraitResourceId = 101;   // IDB_CARD_PORTRAIT
inline constexpr int kLandscapeResourceId = 109;  // IDB_CARD_LANDSCAPE

// Top-left corner of the photo: SaveCardFaceData2Bmp and SaveCardDataMsg2Bmp use kPhotoLeft,
// SaveCardData2Bmp uses kPhotoLeftWide.
inline constexpr int kPhotoLeft = 201;
inline constexpr int kPhotoLeftWide = 206;
inline constexpr int kPhotoTop = 20;
// Size of the reader's decoded photo; the artwork frames this area, the photo itself is never scaled.
inline constexpr int kPhotoWidth = 102;
inline constexpr int kPhotoHeight = 126;

struct CardTextLayout {
    FieldRect message;  // only the message layout draws it
    FieldRect name;
    FieldRect sex;
    FieldRect nation;
    FieldRect birth;
    FieldRect address;
    FieldRect authority;
    FieldRect validity;
    FieldRect idNumber;
};

inline constexpr CardTextLayout kPortraitLayout{
    {0, 0, 0, 0},        {60, 28, 360, 48},    {59, 56, 360, 76},    {132, 56, 432, 76},   {60, 78, 360, 98},
    {60, 105, 360, 165}, {138, 352, 438, 372}, {138, 380, 438, 400}, {118, 170, 418, 190},
};

// The front half as in the portrait layout; the back fields move to the right half.
inline constexpr CardTextLayout kLandscapeLayout{
    {0, 0, 0, 0},        {60, 28, 360, 48},    {59, 56, 360, 76},    {132, 56, 432, 76},   {60, 78, 360, 98},
    {60, 105, 360, 165}, {462, 146, 762, 166}, {462, 174, 762, 194}, {118, 170, 418, 190},
};

inline constexpr CardTextLayout kMessageLayout{
    {20, 8, 320, 28},    {60, 28, 360, 48},    {60, 56, 360, 76},    {132, 56, 432, 76},   {60, 78, 360, 98},
    {60, 105, 360, 165}, {138, 355, 438, 375}, {138, 383, 438, 403}, {120, 169, 420, 189},
};

// Font pixel heights (character height) and weights of the fields.
inline constexpr int kNameFontPx = 14;
inline constexpr int kTextFontPx = 12;  // sex, nation, birth, address, authority, message
inline constexpr int kValidityFontPx = 12;
inline constexpr int kIdNumberFontPx = 13;
inline constexpr int kIdNumberWeight = 600;
inline constexpr int kNormalWeight = 400;

// Address lines are cut after this many bytes (never inside a two-byte character).
inline constexpr int kAddressLineBytes = 22;

}  // namespace pennalo
