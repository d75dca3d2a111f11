/*
 * Turns packed B, G, R frames by multiples of 90 degrees into a separate caller buffer.
 * RotateBgr24 chooses by the normalised angle: a plain copy for 0, ReverseRgbPixels for 180, and
 * RotateBgr24Quarter for 90 and 270, which wraps both buffers as OpenCV Mats without copying and
 * lets cv::rotate write straight into destination.
 */
#include "preview/Bgr24Rotation.h"

#include <cstddef>
#include <cstring>

#include <opencv2/core.hpp>

#include "frame/Rgb24Frame.h"

bool RotateBgr24Quarter(int width, unsigned char* destination, const unsigned char* source, int height,
                        int angle) {
    if (destination == nullptr || source == nullptr || width <= 0 || height <= 0) return false;
    if (angle % 90 != 0) return false;
    // -90 becomes 270 and 450 becomes 90, so only 90 and 270 pass the next check.
    const int turn = NormalizeQuarterAngle(angle);
    if (turn != 90 && turn != 270) return false;
    try {
        const cv::Mat src(height, width, CV_8UC3, const_cast<unsigned char*>(source));
        // Rows = width and columns = height, which is exactly the shape of a quarter-turned frame.
        cv::Mat dst(width, height, CV_8UC3, destination);
        cv::rotate(src, dst, turn == 90 ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
        // cv::rotate reallocates dst only when its size or type differs, so this confirms the
        // pixels landed in the caller's buffer rather than in a new Mat.
        return dst.data == destination;
    } catch (const cv::Exception&) {
        return false;
    }
}

bool RotateBgr24(int angle, int width, unsigned char* destination, const unsigned char* source, int height) {
    if (destination == nullptr || source == nullptr || width <= 0 || height <= 0) return false;
    if (angle % 90 != 0) return false;
    switch (NormalizeQuarterAngle(angle)) {
        case 0:
            // Sizes are multiplied in size_t so that large frames cannot overflow int.
            std::memcpy(destination, source, static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
            return true;
        case 180:
            imaging::ReverseRgbPixels(width, source, destination, height);
            return true;
        default:
            return RotateBgr24Quarter(width, destination, source, height, angle);
    }
}
