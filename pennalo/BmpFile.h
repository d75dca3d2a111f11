#pragma once
// Reading and writing the BMP files the card faces travel in.
#include <QImage>
#include <string>

namespace pennalo {

// Loads a BMP file at its own size (no scaling), as Format_RGB32. Only BMP content is accepted, whatever
// the file is called. A null image when the file is missing or not a readable BMP.
QImage LoadBmpFile(const std::string& path);

// Writes image as an uncompressed 24-bit bottom-up BMP: 14-byte file header, 40-byte info header (size
// 40, image size and resolutions 0), no colour table, rows padded to four bytes, so the file holds
// exactly 54 + rowSize × height bytes. An existing file at path is replaced atomically: the bytes go to a
// temporary file in the same folder that is renamed onto path only once it is complete, so a failed
// write leaves the old file as it was. A card face is personal data: the file is readable by its owner
// only (0600), a replaced one included. False when the image is null or the file cannot be written.
bool SaveBitmapToBmpFile(const QImage& image, const std::string& path);

}  // namespace pennalo
