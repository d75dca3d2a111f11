#pragma once
// What the main window does to preview one row of the record grid (showcardphoto): the row's card record,
// and its photo blob written to scratch files in the executable's folder, decoded where needed, so that
// Pennalo can compose the face over the photo file:
//   1024 bytes (the card's photo)  "tt.wlt", decoded by libWltRS.so to "tt.bmp"
//   other lengths below 20481      "tt.Jpg", converted to "tt.Jpg.bmp"
//   20481 bytes and more           "tt.bmp"
// Each photo file is removed before it is made again, so a failed decode or conversion can never leave
// the photo (or face) of an earlier row in its place. Main thread only.
#include <cstddef>
#include <string>

#include "CardRecords.h"
#include "records/SqlTable.h"

class CardPreview;
class WltDecoder;

inline constexpr const char* kPreviewWltFile = "tt.wlt";
inline constexpr const char* kPreviewBmpFile = "tt.bmp";
inline constexpr const char* kPreviewJpgFile = "tt.Jpg";

// The card record of row `row` of a ReadHistory table: name, sex, nation, address, ID number and
// authority as GBK text; birth and valid-from as "yyyymmdd" (empty when not a date); valid-to as
// "yyyymmdd" when it is a date, else its text. Each field is cut to its width less one byte without
// splitting a character. An out-of-range row gives an empty record.
CardTextRecord PreviewCardRecord(const SqlTable& table, std::size_t row);

// Writes photo to the scratch files in folder and returns the photo file to compose the face on; empty
// when there is no photo or it could not be written or decoded.
std::string PreparePreviewPhoto(const std::string& photo, const std::string& folder, WltDecoder& decoder);

// showcardphoto: previews row `row` (from 0) of table; the scratch folder is the executable's folder.
// False when nothing was shown (no photo, or the face could not be composed).
bool ShowCardPhoto(CardPreview& preview, WltDecoder& decoder, const SqlTable& table, std::size_t row);
