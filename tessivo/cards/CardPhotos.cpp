/*
 * Classifies photo blobs by length for export and preview, vets ID numbers used as file names, and
 * converts between JPEG and bitmap files by encoding a QImage into an in-memory buffer.
 */
#include "CardPhotos.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <filesystem>
#include <system_error>

#include "FileWrites.h"

namespace {

QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool Encode(const QImage& image, const char* format, int quality, std::string& out) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Quality -1 leaves the choice to Qt; out is assigned only after encoding succeeds, so a
    // failure leaves it untouched.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format, quality)) return false;
    out.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

}  // namespace

PhotoKind ExportPhotoKind(std::size_t length) {
    if (length == 0) return PhotoKind::None;
    if (length == kCardPhotoBytes) return PhotoKind::CardPhoto;
    if (length < kCardPhotoBytes) return PhotoKind::Unknown;
    return length <= kExportJpegMaxBytes ? PhotoKind::Jpeg : PhotoKind::Bitmap;
}

PhotoKind PreviewPhotoKind(std::size_t length) {
    if (length == 0) return PhotoKind::None;
    if (length == kCardPhotoBytes) return PhotoKind::CardPhoto;
    // Example: 15000 bytes counts as a JPEG here but as a bitmap to ExportPhotoKind.
    return length < kPreviewBitmapMinBytes ? PhotoKind::Jpeg : PhotoKind::Bitmap;
}

bool IsSafeIdNumber(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || c == 'X' || c == 'x')) return false;
    return true;
}

bool JpegFileToBmp(const std::string& path) {
    const std::string bmp = path + ".bmp";
    QImage image;
    std::string bytes;
    if (image.load(FromUtf8(path), "JPEG") &&
        Encode(image.convertToFormat(QImage::Format_RGB32), "BMP", -1, bytes) &&
        platform::AtomicReplaceFile(bmp, bytes, platform::FileAccess::OwnerOnly))
        return true;
    // Reached when loading, encoding or writing fails; the error code absorbs a removal failure,
    // since the bitmap may not exist yet.
    std::error_code ec;
    std::filesystem::remove(bmp, ec);
    return false;
}

bool BmpFileToJpeg(const std::string& bmpPath, std::string& jpeg) {
    QImage image;
    return image.load(FromUtf8(bmpPath), "BMP") &&
           Encode(image.convertToFormat(QImage::Format_RGB32), "JPEG", 90, jpeg);
}
