#pragma once
// The photo column 照片信息 of the records holds one of three things, told apart by its length alone:
// the card's 1024-byte compressed photo (decoded by libWltRS.so), a JPEG file or a bitmap file. The
// photo export and the card preview draw the line between JPEG and bitmap at different lengths.
// Image conversions use QImage (no QGuiApplication needed); they report failure by their result.
#include <cstddef>
#include <string>
#include <string_view>

enum class PhotoKind {
    None,       // empty: no photo
    CardPhoto,  // the card's compressed photo
    Jpeg,
    Bitmap,
    Unknown,  // a length no rule covers: not exported
};

inline constexpr std::size_t kCardPhotoBytes = 1024;
// The photo export writes a JPEG up to this length and a bitmap above it.
inline constexpr std::size_t kExportJpegMaxBytes = 10240;
// The card preview decodes a JPEG below this length and a bitmap from it on.
inline constexpr std::size_t kPreviewBitmapMinBytes = 20481;

// Photo export: 0 None, 1024 CardPhoto, 1025-10240 Jpeg, above 10240 Bitmap, 1-1023 Unknown.
// A photo of exactly 10240 bytes counts as a JPEG, as the preview treats it.
PhotoKind ExportPhotoKind(std::size_t length);
// Card preview: 0 None, 1024 CardPhoto, any other length below 20481 Jpeg, 20481 and above Bitmap.
PhotoKind PreviewPhotoKind(std::size_t length);

// True when id is not empty and holds only the digits and 'X' or 'x': an ID number of that form can be
// used as a file name. Anything else (a '/', "..", blanks, letters) is refused.
bool IsSafeIdNumber(std::string_view id);

// Loads path as a JPEG and writes it as a 24-bit bitmap to path + ".bmp" (replacing it), readable by its
// owner only. False on any error, with path + ".bmp" removed, so an older bitmap can never be taken for
// this photo.
bool JpegFileToBmp(const std::string& path);
// The bitmap file at bmpPath encoded as a JPEG (quality 90) into jpeg. False when it cannot be read.
bool BmpFileToJpeg(const std::string& bmpPath, std::string& jpeg);
