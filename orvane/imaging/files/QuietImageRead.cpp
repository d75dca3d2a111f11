#include "files/QuietImageRead.h"

#include <opencv2/imgcodecs.hpp>

#include "StderrToDebugOutput.h"
#include "files/DeclaredSize.h"
#include "files/GifCodec.h"

namespace imaging {

cv::Mat ReadImageQuietly(const std::string& path, int flags) {
    if (!DeclaredSizeFits(path)) return {};
    cv::Mat image;
    {
        const platform::StderrToDebugOutput quiet;
        image = cv::imread(path, flags);
    }
    if (image.empty()) image = ReadGifFile(path, flags == cv::IMREAD_UNCHANGED);
    return image;
}

}  // namespace imaging
