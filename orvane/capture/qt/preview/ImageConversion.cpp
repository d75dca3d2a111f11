/*
 * Each direction validates or converts its input, allocates a fresh 24-bit buffer and copies pixel
 * rows into it.
 */
#include "preview/ImageConversion.h"

#include <cstring>

bool MatToImage(const cv::Mat& mat, QImage& image) {
    // Cleared first, so every false return leaves image null.
    image = QImage();
    if (mat.empty() || mat.type() != CV_8UC3 || mat.dims != 2) return false;
    QImage out(mat.cols, mat.rows, QImage::Format_BGR888);
    if (out.isNull()) return false;
    // Copies only the pixel bytes of each row and skips QImage's padding.
    const size_t rowBytes = static_cast<size_t>(mat.cols) * 3;
    for (int y = 0; y < mat.rows; ++y) std::memcpy(out.scanLine(y), mat.ptr(y), rowBytes);
    image = std::move(out);
    return true;
}

bool ImageToMat(const QImage& image, cv::Mat& mat) {
    mat.release();
    if (image.isNull()) return false;
    // A BGR888 image is used as it is; any other format is converted first, and a failed
    // conversion gives false.
    const QImage bgr =
        image.format() == QImage::Format_BGR888 ? image : image.convertToFormat(QImage::Format_BGR888);
    if (bgr.isNull()) return false;
    try {
        mat.create(bgr.height(), bgr.width(), CV_8UC3);
    } catch (const cv::Exception&) {
        mat.release();
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(bgr.width()) * 3;
    for (int y = 0; y < bgr.height(); ++y) std::memcpy(mat.ptr(y), bgr.constScanLine(y), rowBytes);
    return true;
}
