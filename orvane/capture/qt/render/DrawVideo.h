#pragma once
// The sample renderer's drawing: one 24-bit frame (packed B, G, R, bottom row first, no row padding) turned
// by a multiple of 90 degrees into the picture the renderer's window shows, with an optional overlay drawn
// into the frame and, with automatic cropping on, the outline of the document found in it.
//
// Automatic cropping finds the document (DetectDocument with a minimum area of 0.01 of the frame) only
// when the frame's tick differs from the tick of the last detection (or the turned frame's size changed),
// and otherwise draws the outline found then; the outline is blue (B 255, G 0, R 0), 9 pixels wide.
//
// Threads: Draw runs on the thread that delivers frames; the setters may be called from any thread. One
// lock guards the whole object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include <QImage>
#include <opencv2/core.hpp>

#include "OrvaneMessages.h"
#include "common/NotifyWindow.h"
#include "frame/DPrgb24.h"

// Something drawn into every frame before it is turned; it sees the picture top row first.
class IRenderOverlay {
public:
    virtual void Draw(cv::Mat& picture) = 0;

protected:
    ~IRenderOverlay() = default;
};

// A rectangle of the video (left, top, right, bottom), right and bottom exclusive.
struct RenderRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const RenderRect&, const RenderRect&) = default;
};

// The source rectangle r of a width x height video in the coordinates of the turned video: 180 (W - right,
// H - bottom, W - left, H - top); 90 (H - bottom, left, H - top, right); 270 (top, W - right, bottom,
// W - left); any other angle leaves r as it is.
RenderRect RotateSourceRect(const RenderRect& r, int angle, int width, int height);

class CDrawVideo {
public:
    CDrawVideo() = default;
    CDrawVideo(const CDrawVideo&) = delete;
    CDrawVideo& operator=(const CDrawVideo&) = delete;

    // 0, 90, 180 or 270; other angles are ignored.
    void SetRotation(int angle);
    int Rotation();
    // The overlay (not owned; null: none) and the window that gets WM_PREVIEW_SUBFRAME (0, 0), a sub-frame
    // notice without a frame, after each frame Draw draws (not owned).
    void SetOverlay(IRenderOverlay* overlay);
    void SetTarget(INotifyWindow* target);
    void SetAutoCrop(bool on);
    // Forgets the frame buffer and the last detection (a new media type).
    void ResetBuffer();

    // Draws a width x height frame of length bytes received at tick: the picture to show (Format_BGR888,
    // top row first, width and height swapped for 90 and 270). A null picture, and nothing posted, when
    // data is null, a side is not positive or length is below width x height x 3.
    QImage Draw(const unsigned char* data, size_t length, int width, int height, uint32_t tick);
    // The whole video's source rectangle turned by the rotation, as the last Draw used it.
    RenderRect SourceRect();

private:
    std::mutex lock_;
    std::unique_ptr<CDPrgb24> buffer_ = std::make_unique<CDPrgb24>();
    int rotation_ = 0;
    IRenderOverlay* overlay_ = nullptr;
    INotifyWindow* target_ = nullptr;
    bool autoCrop_ = false;
    bool detected_ = false;
    uint32_t detectTick_ = 0;
    int detectWidth_ = 0;  // the turned frame's size at the last detection
    int detectHeight_ = 0;
    cv::RotatedRect corners_;
    RenderRect sourceRect_;
};
