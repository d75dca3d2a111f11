/*
 * Turns still samples into BGR images. The sample's size against the stored frame size picks JPEG
 * decoding or YUY2 conversion, and RotateQuarterTurns then applies the rotation. BufferCB writes
 * still_ before it releases the done flag, and that ordering is how GetStill on the controlling
 * thread reads a complete image.
 */
#include "source/usb/SampleGrabberCallback.h"

#include <opencv2/imgproc.hpp>

#include "OrvaneMessages.h"
#include "files/ImageFiles.h"
#include "source/decode/Yuy2Conversion.h"

cv::Mat RotateQuarterTurns(const cv::Mat& image, int angle) {
    // The angle is checked before the modulo, so 45 is refused while -90 passes.
    if (image.empty() || angle % 90 != 0) return {};
    try {
        cv::Mat turned;
        // This normalises negative angles. For -90: -90 % 360 is -90, plus 360 is 270, so it takes
        // the default counter-clockwise branch.
        switch (((angle % 360) + 360) % 360) {
            case 0:
                return image.clone();
            case 90:
                cv::rotate(image, turned, cv::ROTATE_90_CLOCKWISE);
                break;
            case 180:
                cv::rotate(image, turned, cv::ROTATE_180);
                break;
            default:
                cv::rotate(image, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
                break;
        }
        return turned;
    } catch (const cv::Exception&) {
        return {};
    }
}

void CSampleGrabberCallback::SetFrameSize(int width, int height) {
    width_.store(width, std::memory_order_relaxed);
    height_.store(height, std::memory_order_relaxed);
}

HRESULT CSampleGrabberCallback::BufferCB(double, const unsigned char* data, size_t length) {
    if (IsDone()) {
        if (INotifyWindow* window = notify_.load(std::memory_order_acquire))
            window->Post(WM_SNAPSHOT_REQUEST, 0, 0);
        return E_NOTIMPL;
    }
    if (data == nullptr) return E_POINTER;

    const int width = width_.load(std::memory_order_relaxed);
    const int height = height_.load(std::memory_order_relaxed);
    // When the frame size is zero or negative, yuy2Size is 0, so every non-empty sample exceeds it
    // and is ignored.
    const size_t yuy2Size =
        (width > 0 && height > 0) ? static_cast<size_t>(width) * static_cast<size_t>(height) * 2 : 0;
    if (length > yuy2Size) return S_OK;

    cv::Mat picture;
    try {
        // For example, at 1920 x 1080 the YUY2 size is 4147200 bytes, so a 300000-byte sample is
        // decoded as JPEG.
        if (length < yuy2Size) {
            picture = imaging::DecodeJpegFromMemory(data, length);
            if (!picture.empty() && picture.channels() == 1)
                cv::cvtColor(picture, picture, cv::COLOR_GRAY2BGR);
        } else {
            picture.create(height, width, CV_8UC3);
            if (!Yuy2ToBgr(data, picture.data, width, height)) picture.release();
        }
    } catch (const cv::Exception&) {
        picture.release();
    }

    const int rotation = Rotation();
    // A failed decode or conversion leaves picture empty. It is still stored, so the wait ends
    // with an empty image.
    if (!picture.empty() && rotation % 360 != 0) picture = RotateQuarterTurns(picture, rotation);
    still_ = picture;
    // The flag is set last, with release, so the write to still_ above is visible once IsDone
    // reads true.
    done_.store(true, std::memory_order_release);
    return S_OK;
}

void CSampleGrabberCallback::GetStill(cv::Mat* image) const {
    if (image != nullptr) *image = still_.clone();
}
