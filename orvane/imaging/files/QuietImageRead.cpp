#include "files/QuietImageRead.h"

#include <opencv2/imgcodecs.hpp>

#include "StderrToDebugOutput.h"
#include "files/DeclaredSize.h"
#include "files/GifCodec.h"
#include "files/ImageFiles.h"

namespace imaging {

cv::Mat ReadImageQuietly(const std::string& path, int flags) {
    if (!DeclaredSizeFits(path)) return {};
    cv::Mat image;
    {
        const platform::StderrToDebugOutput quiet;
        switch (CheckJpegFile(path, flags == cv::IMREAD_UNCHANGED ? &image : nullptr)) {
            case JpegCheck::Damaged:
                return {};
            case JpegCheck::Whole:
                if (!image.empty()) return image;
                break;
            case JpegCheck::NotJpeg:
                break;
        }
        image = cv::imread(path, flags);
    }
    if (image.empty()) image = ReadGifFile(path, flags == cv::IMREAD_UNCHANGED);
    return image;
}

}  // namespace imaging
