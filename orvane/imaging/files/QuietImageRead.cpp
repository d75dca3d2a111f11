/*
 * Decodes an image file by its declared format, with stderr redirected to the debug output. Files
 * whose header does not read, does not fit or names no known format are refused. JPEG is checked
 * whole before it is used, GIF and TGA have their own readers, and everything else goes to
 * cv::imread.
 */
#include "files/QuietImageRead.h"

#include <opencv2/imgcodecs.hpp>

#include "StderrToDebugOutput.h"
#include "files/DeclaredSize.h"
#include "files/GifCodec.h"
#include "files/ImageFiles.h"
#include "files/TgaReader.h"

namespace imaging {

cv::Mat ReadImageQuietly(const std::string& path, int flags) {
    DeclaredPicture declared;
    if (!ReadDeclaredPicture(path, &declared) || !declared.fits || declared.format == PictureFormat::Unknown)
        return {};
    // Negative flags, as with IMREAD_UNCHANGED, ask for the picture as stored.
    const bool unchanged = flags < 0;
    // The guard lives until the function returns, so messages from every decoder below, imread
    // included, go to the debug output.
    const platform::StderrToDebugOutput quiet;
    switch (declared.format) {
        case PictureFormat::Jpeg: {
            cv::Mat image;
            if (CheckJpegFile(path, &image, unchanged ? JpegPicture::AsStored : JpegPicture::Bgr) !=
                JpegCheck::Whole)
                return {};
            if (!image.empty()) return image;
            break;  // CMYK, checked whole: the OpenCV codec converts it
        }
        case PictureFormat::Gif:
            return ReadGifFile(path, unchanged);
        case PictureFormat::Tga:
            return ReadTgaFile(path, !unchanged);
        default:
            break;
    }
    return cv::imread(path, flags);
}

}  // namespace imaging
