#include "files/QuietImageRead.h"

#include <opencv2/imgcodecs.hpp>

#include "StderrToDebugOutput.h"

namespace imaging {

cv::Mat ReadImageQuietly(const std::string& path, int flags) {
    const platform::StderrToDebugOutput quiet;
    return cv::imread(path, flags);
}

}  // namespace imaging
