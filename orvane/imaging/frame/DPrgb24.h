#pragma once
// Owner of one packed 24-bit frame: 3 bytes per pixel in B, G, R order, rows bottom-up as in a
// device-independent bitmap (the first stored row is the picture's bottom row), no row padding.
// Not thread-safe: the owner serialises calls. Throws nothing.
#include "frame/BasePR.h"

class CDPrgb24 : public CBasePR {
public:
    CDPrgb24() = default;
    ~CDPrgb24() override;
    CDPrgb24(const CDPrgb24&) = delete;
    CDPrgb24& operator=(const CDPrgb24&) = delete;

    // The set operations keep the buffer when width·height is unchanged, else reallocate; a failed
    // allocation leaves no buffer, size 0 × 0, and false. A null source or a size that is not positive
    // gives false and changes nothing.

    // Stores src turned by Rotate (width and height swap for 90 and 270). False for a source inside the
    // frame's own buffer.
    bool SetFrame(const unsigned char* src, int width, int height, int angle) override;
    // Turns a width × height frame from src into dst (which holds width·height·3 bytes) by a multiple of
    // 90 degrees: 0 copy, 180 ReverseRgbPixels, 90 clockwise and 270 counter-clockwise as the rows lie in
    // memory. False for null pointers or other angles.
    bool Rotate(const unsigned char* src, unsigned char* dst, int width, int height, int angle) override;
    // Stores every step-th pixel of every step-th row: (width / step) × (height / step) pixels. False
    // for a step below 1, a result without pixels, or a source inside the frame's own buffer.
    bool SetScaled(const unsigned char* src, int width, int height, int step) override;
    // Copies width·height·3 bytes.
    bool SetFrameCopy(const unsigned char* src, int width, int height);

    // Writes the picture rectangle (0 ≤ left < right ≤ width, 0 ≤ top < bottom ≤ height, else false) as a
    // 24-bit BMP (54-byte header, resolution fields 96, rows bottom to top padded to 4 bytes), replacing
    // path. When the file cannot be created the message "CDPrgb24::SaveBitmap() - hf =
    // INVALID_HANDLE_VALUE!" goes to the debug output and the result is false.
    bool SaveBitmap(const std::string& path, const imaging::FrameRect& rect) override;
    // Writes the whole frame in the same layout with resolution fields 0; false without a buffer or when
    // the file cannot be written.
    bool SaveBitmap(const std::string& path) override;

    unsigned char* GetBuffer() override { return buffer_; }
    unsigned char** GetBufferField() override { return &buffer_; }
    // False without a buffer.
    bool GetSize(int* width, int* height) override;
    // The whole picture, top row first, as a new 8-bit three-channel image.
    cv::Mat ToMat() override;
    // A new 8-bit three-channel image of the picture rectangle, top row first; empty unless the buffer
    // exists and 0 ≤ left ≤ right ≤ width, 0 ≤ top ≤ bottom ≤ height.
    cv::Mat Crop(const imaging::FrameRect& rect) override;

    // Outlines a document in the frame itself. The buffer is taken as an image whose row 0 is the first
    // stored row, so rect and the outline are in stored-row coordinates. With detect set, rect becomes the
    // document found (apertures 9 and 3, sensitivity 8, the given minimum area, scale 0.2, or 0.1 above
    // 5,038,848 pixels), or the whole frame when none is found; without it rect is used as given. Its
    // four sides are drawn in colour at thickness 9. Returns rect (unchanged without a buffer).
    cv::RotatedRect DetectDocumentCorners(cv::RotatedRect* rect, bool detect, float minArea,
                                          const cv::Scalar& colour);

private:
    bool Reserve(int width, int height);
    // True when p points into the current buffer.
    bool InsideBuffer(const unsigned char* p) const;
    bool ValidRect(const imaging::FrameRect& rect) const;
    bool WriteBmp(const std::string& path, const imaging::FrameRect& rect, int resolution) const;

    unsigned char* buffer_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};
