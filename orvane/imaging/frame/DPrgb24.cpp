/*
 * Holds one packed 24-bit frame in a heap buffer whose rows are stored bottom row first. It fills
 * the buffer from caller pixels that are turned by quarter turns, subsampled or copied, and hands
 * parts of it out as cv::Mat or as BMP files. Reserve is the only place the buffer is allocated.
 * SetFrame and SetScaled refuse sources inside the buffer, since reallocating or writing would
 * destroy them. Crop, ToMat and WriteBmp undo the bottom-up order, while DetectDocumentCorners
 * works on the stored rows as they are.
 */
#include "frame/DPrgb24.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "DebugOutput.h"
#include "geometry/DocumentDetection.h"

namespace {

// Byte count of a width × height frame in size_t; with a row index as height it gives that row's
// offset, e.g. FrameBytes(640, 2) = 3840.
size_t FrameBytes(int width, int height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
}

void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Normalised multiple of 90 in 0..270, or -1.
int QuarterAngle(int angle) {
    // -90 gives (-90 + 360) % 360 = 270, 450 gives 90, and 45 is refused.
    if (angle % 90 != 0) return -1;
    return ((angle % 360) + 360) % 360;
}

}  // namespace

CDPrgb24::~CDPrgb24() {
    delete[] buffer_;
}

bool CDPrgb24::Reserve(int width, int height) {
    // With the same pixel count, e.g. 640 × 480 turned to 480 × 640, the buffer is kept and only
    // relabelled.
    if (buffer_ && static_cast<int64_t>(width) * height == static_cast<int64_t>(width_) * height_) {
        width_ = width;
        height_ = height;
        return true;
    }
    // The old buffer is freed before the new allocation, so a failed allocation leaves no frame:
    // null buffer, size 0.
    delete[] buffer_;
    buffer_ = new (std::nothrow) unsigned char[FrameBytes(width, height)];
    if (!buffer_) {
        width_ = height_ = 0;
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

bool CDPrgb24::InsideBuffer(const unsigned char* p) const {
    if (!buffer_ || !p) return false;
    const auto at = reinterpret_cast<uintptr_t>(p), begin = reinterpret_cast<uintptr_t>(buffer_);
    return at >= begin && at - begin < FrameBytes(width_, height_);
}

bool CDPrgb24::SetFrame(const unsigned char* src, int width, int height, int angle) {
    if (!src || width <= 0 || height <= 0) return false;
    const int quarter = QuarterAngle(angle);
    if (quarter < 0) return false;
    const bool swap = quarter == 90 || quarter == 270;
    if (InsideBuffer(src)) return false;  // turning in place would read what it already overwrote
    if (!Reserve(swap ? height : width, swap ? width : height)) return false;
    return Rotate(src, buffer_, width, height, angle);
}

bool CDPrgb24::Rotate(const unsigned char* src, unsigned char* dst, int width, int height, int angle) {
    if (!src || !dst || width <= 0 || height <= 0) return false;
    switch (QuarterAngle(angle)) {
        case 0:
            std::memmove(dst, src, FrameBytes(width, height));
            return true;
        case 180:
            imaging::ReverseRgbPixels(width, src, dst, height);
            return true;
        // For width 2 and height 3 the result is 3 × 2, and its pixel (0, 0) is source row 2,
        // column 0.
        case 90:
            // Clockwise: the turned frame is height wide; its row y holds source column y read upwards.
            for (int y = 0; y < width; ++y)
                for (int x = 0; x < height; ++x)
                    std::memcpy(dst + FrameBytes(height, y) + 3 * static_cast<size_t>(x),
                                src + FrameBytes(width, height - 1 - x) + 3 * static_cast<size_t>(y), 3);
            return true;
        case 270:
            // Counter-clockwise: row y is source column width - 1 - y read downwards; for width 2
            // and height 3, pixel (0, 0) is source row 0, column 1.
            for (int y = 0; y < width; ++y)
                for (int x = 0; x < height; ++x)
                    std::memcpy(dst + FrameBytes(height, y) + 3 * static_cast<size_t>(x),
                                src + FrameBytes(width, x) + 3 * static_cast<size_t>(width - 1 - y), 3);
            return true;
        default:
            return false;
    }
}

bool CDPrgb24::SetScaled(const unsigned char* src, int width, int height, int step) {
    if (!src || width <= 0 || height <= 0 || step < 1) return false;
    // Keeps every step-th pixel of every step-th row and drops the remainder: width 10 with step 3
    // gives 3 columns, taken from 0, 3 and 6.
    const int w = width / step;
    const int h = height / step;
    if (w <= 0 || h <= 0) return false;
    if (InsideBuffer(src)) return false;  // a new buffer would free the source before it is read
    if (!Reserve(w, h)) return false;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = src + FrameBytes(width, y * step);
        unsigned char* out = buffer_ + FrameBytes(w, y);
        for (int x = 0; x < w; ++x)
            std::memcpy(out + 3 * static_cast<size_t>(x), row + 3 * static_cast<size_t>(x) * step, 3);
    }
    return true;
}

bool CDPrgb24::SetFrameCopy(const unsigned char* src, int width, int height) {
    if (!src || width <= 0 || height <= 0) return false;
    if (src == buffer_) return static_cast<int64_t>(width) * height == static_cast<int64_t>(width_) * height_;
    if (!Reserve(width, height)) return false;
    std::memcpy(buffer_, src, FrameBytes(width, height));
    return true;
}

bool CDPrgb24::GetSize(int* width, int* height) {
    if (!buffer_) return false;
    if (width) *width = width_;
    if (height) *height = height_;
    return true;
}

bool CDPrgb24::ValidRect(const imaging::FrameRect& r) const {
    // right and bottom are exclusive, so a rectangle of zero width or height passes here.
    return buffer_ && r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom &&
           r.right <= width_ && r.bottom <= height_;
}

cv::Mat CDPrgb24::Crop(const imaging::FrameRect& rect) {
    if (!ValidRect(rect)) return {};
    try {
        cv::Mat out(rect.bottom - rect.top, rect.right - rect.left, CV_8UC3);
        for (int n = 0; n < out.rows; ++n) {
            // Picture row top + n is stored row height_ - 1 - (top + n), because the buffer keeps
            // the bottom row first.
            const int stored = height_ - 1 - (rect.top + n);
            std::memcpy(out.ptr(n), buffer_ + FrameBytes(width_, stored) + 3 * static_cast<size_t>(rect.left),
                        static_cast<size_t>(out.cols) * 3);
        }
        return out;
    } catch (const cv::Exception&) {
        return {};
    }
}

cv::Mat CDPrgb24::ToMat() {
    return Crop({0, 0, width_, height_});
}

bool CDPrgb24::WriteBmp(const std::string& path, const imaging::FrameRect& rect, int resolution) const {
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    // BMP rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes padded to 16, for a
    // file of 54 + 16 × h bytes, which must fit the 32-bit size field.
    const size_t padded = (rowBytes + 3) & ~static_cast<size_t>(3);
    const uint64_t fileSize = 54 + static_cast<uint64_t>(padded) * h;
    if (fileSize > 0xFFFFFFFFu) return false;

    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    PutLe32(header + 2, static_cast<uint32_t>(fileSize));
    // Pixels start after the 14-byte file header and the 40-byte info header; there is 1 plane at
    // 24 bits with compression 0, none.
    PutLe32(header + 10, 54);
    PutLe32(header + 14, 40);
    PutLe32(header + 18, static_cast<uint32_t>(w));
    // A positive height marks a bottom-up BMP, matching the order in which rows are written below.
    PutLe32(header + 22, static_cast<uint32_t>(h));
    PutLe16(header + 26, 1);
    PutLe16(header + 28, 24);
    PutLe32(header + 30, 0);
    PutLe32(header + 34, static_cast<uint32_t>(padded * h));
    // resolution goes unchanged into both fields, which BMP reads as pixels per metre.
    PutLe32(header + 38, static_cast<uint32_t>(resolution));
    PutLe32(header + 42, static_cast<uint32_t>(resolution));

    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = fwrite(header, 1, sizeof header, file) == sizeof header;
    std::vector<uint8_t> row(padded, 0);
    // The picture's bottom row of the rectangle comes first; picture row r is stored row height - 1 - r.
    for (int r = rect.bottom - 1; ok && r >= rect.top; --r) {
        std::memcpy(row.data(),
                    buffer_ + FrameBytes(width_, height_ - 1 - r) + 3 * static_cast<size_t>(rect.left),
                    rowBytes);
        ok = fwrite(row.data(), 1, padded, file) == padded;
    }
    if (fclose(file) != 0) ok = false;
    if (!ok) remove(path.c_str());
    return ok;
}

bool CDPrgb24::SaveBitmap(const std::string& path, const imaging::FrameRect& rect) {
    if (!ValidRect(rect) || rect.left == rect.right || rect.top == rect.bottom) return false;
    // Opening for append creates a missing file and leaves an existing one intact, so an
    // unwritable path is logged before WriteBmp truncates anything.
    FILE* probe = fopen(path.c_str(), "ab");
    if (!probe) {
        platform::DebugPrint("CDPrgb24::SaveBitmap() - hf = INVALID_HANDLE_VALUE!\n");
        return false;
    }
    fclose(probe);
    return WriteBmp(path, rect, 96);
}

bool CDPrgb24::SaveBitmap(const std::string& path) {
    if (!buffer_) return false;
    return WriteBmp(path, {0, 0, width_, height_}, 0);
}

cv::RotatedRect CDPrgb24::DetectDocumentCorners(cv::RotatedRect* rect, bool detect, float minArea,
                                                const cv::Scalar& colour) {
    if (!rect) return {};
    if (!buffer_) return *rect;
    try {
        // Wraps the stored buffer without copying, so detection sees the rows in stored order and
        // the lines below are drawn into the frame itself.
        cv::Mat frame(height_, width_, CV_8UC3, buffer_);
        if (detect) {
            // Frames of more than 5038848 pixels pass 0.1 to DetectDocument, the others 0.2.
            const float scale = static_cast<int64_t>(width_) * height_ > 5038848 ? 0.1f : 0.2f;
            // When detection fails, the rectangle becomes the whole frame, centred at (width_ / 2,
            // height_ / 2) in integer division, at angle 0.
            if (!imaging::DetectDocument(rect, 9, 3, scale, minArea, frame, 8.0))
                *rect = cv::RotatedRect(
                    cv::Point2f(static_cast<float>(width_ / 2), static_cast<float>(height_ / 2)),
                    cv::Size2f(static_cast<float>(width_), static_cast<float>(height_)), 0.0f);
        }
        const cv::RotatedRect r = *rect;
        const float hw = r.size.width / 2;
        const float hh = r.size.height / 2;
        // The corners of r before turning, clockwise from top-left in image coordinates; each is
        // then placed through RotatePointRounded with r.
        const cv::Point2f corners[4] = {{r.center.x - hw, r.center.y - hh},
                                        {r.center.x + hw, r.center.y - hh},
                                        {r.center.x + hw, r.center.y + hh},
                                        {r.center.x - hw, r.center.y + hh}};
        cv::Point turned[4];
        for (int i = 0; i < 4; ++i) imaging::RotatePointRounded(r, &turned[i], corners[i].x, corners[i].y);
        for (int i = 0; i < 4; ++i) cv::line(frame, turned[i], turned[(i + 1) % 4], colour, 9, cv::LINE_8);
    } catch (const cv::Exception&) {
    }
    return *rect;
}
