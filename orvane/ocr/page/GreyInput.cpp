/*
 * Gives the recognisers a one-channel grey image of a page or frame, passing a grey image through
 * as it is and converting colour ones.
 */
#include "page/GreyInput.h"

#include <opencv2/imgproc.hpp>

namespace ocr {

bool ToGreyInput(const cv::Mat& image, cv::Mat* grey) {
    if (!grey) return false;
    try {
        if (image.channels() == 1)
            *grey = image;
        else if (image.channels() == 3)
            cv::cvtColor(image, *grey, cv::COLOR_BGR2GRAY);
        else if (image.channels() == 4)
            cv::cvtColor(image, *grey, cv::COLOR_BGRA2GRAY);
        else
            return false;
        return true;
    } catch (const cv::Exception&) {
        // A cv::Exception from the conversion becomes a false return, so callers need no try block
        // of their own.
        return false;
    }
}

}  // namespace ocr
