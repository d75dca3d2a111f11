#include "ImagingCommon.h"

#include <opencv2/imgproc.hpp>

namespace imaging {

cv::Mat ToGrey(const cv::Mat& image) {
    try {
        if (image.empty() || image.depth() != CV_8U) return {};
        if (image.channels() == 1) return image;
        cv::Mat grey;
        if (image.channels() == 3) {
            cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);  // code 7 on BGR data
        } else if (image.channels() == 4) {
            cv::cvtColor(image, grey, cv::COLOR_RGBA2GRAY);
        } else {
            return {};
        }
        return grey;
    } catch (const cv::Exception&) {
        return {};
    }
}

}  // namespace imaging
