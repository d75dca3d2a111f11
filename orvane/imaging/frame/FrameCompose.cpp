/*
 * Resizes camera pictures and their crop boxes to the capture sizes from the settings, and lays
 * several pictures onto one white canvas. Every resize goes through ResizeByFactors, which skips
 * factors within 0.999 .. 1.001 and turns an OpenCV error into an empty image. Before copying, the
 * canvases pass every piece through AsType so that all pieces share one 8-bit type. A camera
 * picture with no more columns than rows is taken as turned by a quarter, and its two factors are
 * then swapped.
 */
#include "frame/FrameCompose.h"

#include <opencv2/imgproc.hpp>

#include "ImageBuffers.h"
#include "ImagingCommon.h"

namespace imaging {

namespace {

// image with the channel count of type (shared pixels when it has it already); empty when it cannot be.
cv::Mat AsType(const cv::Mat& image, int type) {
    // Anything but 8-bit depth is refused here, so a caller's empty check also covers depth.
    if (image.empty() || image.depth() != CV_8U) return {};
    if (image.type() == type) return image;
    if (type == CV_8UC1) return ToGrey(image);
    cv::Mat colour = platform::EmptyImage();
    if (image.channels() == 1) {
        cv::cvtColor(image, colour, cv::COLOR_GRAY2BGR);
    } else if (image.channels() == 4) {
        cv::cvtColor(image, colour, cv::COLOR_BGRA2BGR);
    } else {
        // Reached for CV_8UC3 when the input has a channel count other than 1, 3 or 4.
        return {};
    }
    return colour;
}

bool SupportedType(int type) {
    return type == CV_8UC1 || type == CV_8UC3;
}

}  // namespace

bool FactorDiffers(double factor) {
    return factor > 1.001 || factor < 0.999;
}

cv::Mat ResizeByFactors(const cv::Mat& image, double fx, double fy) {
    // The negated comparisons also refuse NaN factors. cv::Size() lets resize derive the output
    // size from the factors, e.g. 640 columns at 0.5 give 320.
    if (image.empty() || !(fx > 0) || !(fy > 0) || (!FactorDiffers(fx) && !FactorDiffers(fy))) return image;
    try {
        cv::Mat out = platform::EmptyImage();
        cv::resize(image, out, cv::Size(), fx, fy, cv::INTER_LINEAR);
        return out;
    } catch (const cv::Exception&) {
        return {};
    }
}

FrameRect ScaleRect(const FrameRect& rect, double yFactor, double xFactor) {
    return FrameRect{static_cast<int>(rect.left * xFactor), static_cast<int>(rect.top * yFactor),
                     static_cast<int>(rect.right * xFactor), static_cast<int>(rect.bottom * yFactor)};
}

void ScaleDocumentFrame(cv::Mat& frame, FrameRect& box, int docWidth, int cameraWidth, bool still) {
    if (frame.empty() || docWidth <= 0) return;
    // A cameraWidth that is not positive makes g exactly 1, so the box keeps its values and a live
    // frame is left alone.
    const double g = cameraWidth > 0 ? static_cast<double>(docWidth) / cameraWidth : 1.0;
    if (still) {
        // Example: a 4000 × 3000 still with docWidth 2000 gives f = 0.5, so the frame becomes 2000
        // × 1500, while the box uses g instead.
        const double f = static_cast<double>(docWidth) / std::max(frame.rows, frame.cols);
        if (FactorDiffers(f)) frame = ResizeByFactors(frame, f, f);
        box = ScaleRect(box, g, g);
    } else if (FactorDiffers(g)) {
        frame = ResizeByFactors(frame, g, g);
        box = ScaleRect(box, g, g);
    }
}

cv::Mat ScaleCameraPicture(const cv::Mat& picture, int width, int height, int cameraWidth, int cameraHeight) {
    if (picture.empty() || width <= 0 || height <= 0 || cameraWidth <= 0 || cameraHeight <= 0) return picture;
    const double x = static_cast<double>(width) / cameraWidth;
    const double y = static_cast<double>(height) / cameraHeight;
    if (!FactorDiffers(x) && !FactorDiffers(y)) return picture;
    // Example: a 1280 × 720 camera configured as 640 × 480 gives x = 0.5 and y = 0.667; a wide
    // picture gets 0.5 across, while a portrait 720 × 1280 one gets 0.667 across and 0.5 down.
    return picture.cols > picture.rows ? ResizeByFactors(picture, x, y) : ResizeByFactors(picture, y, x);
}

cv::Mat ScaleUniformly(const cv::Mat& picture, int width, int cameraWidth) {
    if (picture.empty() || width <= 0 || cameraWidth <= 0) return picture;
    const double f = static_cast<double>(width) / cameraWidth;
    return ResizeByFactors(picture, f, f);
}

void ScaleInsetPictures(cv::Mat& frame, cv::Mat& display, FrameRect& box, int docWidth, int docHeight,
                        int cameraWidth, int cameraHeight) {
    if (frame.empty() || docWidth <= 0 || docHeight <= 0 || cameraWidth <= 0 || cameraHeight <= 0) return;
    const double sx = static_cast<double>(docWidth) / cameraWidth;
    const double sy = static_cast<double>(docHeight) / cameraHeight;
    if (!FactorDiffers(sx) && !FactorDiffers(sy)) return;
    // a tall frame comes from a camera turned by a quarter: its columns are the camera's rows
    const bool wide = frame.cols > frame.rows;
    const double across = wide ? sx : sy;
    const double down = wide ? sy : sx;
    frame = ResizeByFactors(frame, across, down);
    display = ResizeByFactors(display, across, down);
    // ScaleRect takes the y factor first, so the box is scaled by down vertically and across
    // horizontally, matching the frame.
    box = ScaleRect(box, down, across);
}

cv::Mat StackImages(const cv::Mat& first, const cv::Mat& second, int type) {
    if (first.empty() || second.empty() || !SupportedType(type)) return {};
    try {
        const cv::Mat a = AsType(first, type);
        const cv::Mat b = AsType(second, type);
        if (a.empty() || b.empty()) return {};
        cv::Mat out = platform::NewImage(cv::Size(std::max(a.cols, b.cols), a.rows + b.rows), type);
        // The white fill shows wherever the narrower input leaves columns uncovered.
        out.setTo(cv::Scalar::all(255));
        b.copyTo(out(cv::Rect(0, 0, b.cols, b.rows)));
        // second occupies the top b.rows rows, and first follows directly beneath it.
        a.copyTo(out(cv::Rect(0, b.rows, a.cols, a.rows)));
        return out;
    } catch (const cv::Exception&) {
        return {};
    }
}

cv::Mat ComposeThreeImages(const cv::Mat& bottom, const cv::Mat& left, const cv::Mat& right, int type) {
    if (bottom.empty() || left.empty() || right.empty() || !SupportedType(type)) return {};
    try {
        const cv::Mat b = AsType(bottom, type);
        const cv::Mat l = AsType(left, type);
        const cv::Mat r = AsType(right, type);
        if (b.empty() || l.empty() || r.empty()) return {};
        const int band = std::max(l.rows, r.rows);
        cv::Mat out = platform::NewImage(cv::Size(std::max(b.cols, l.cols + r.cols), b.rows + band), type);
        out.setTo(cv::Scalar::all(255));
        // Bottom-aligning in the band: with left 100 rows high and right 80, band is 100 and right
        // starts at row 20.
        l.copyTo(out(cv::Rect(0, band - l.rows, l.cols, l.rows)));
        r.copyTo(out(cv::Rect(l.cols, band - r.rows, r.cols, r.rows)));
        b.copyTo(out(cv::Rect(0, band, b.cols, b.rows)));
        return out;
    } catch (const cv::Exception&) {
        return {};
    }
}

}  // namespace imaging
