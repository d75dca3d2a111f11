#pragma once
// Pictures read from files without a word on the terminal: the image libraries print their warnings to the
// standard error (libjpeg says "Premature end of JPEG file" for a truncated JPEG); what the calling thread
// prints meanwhile goes to the debug output instead (platform::StderrToDebugOutput). Any thread.
#include <string>

#include <opencv2/core.hpp>

namespace imaging {

// The picture of the file at path as cv::imread(path, flags) gives it, exceptions included, for the
// formats of the loader's gate (ReadDeclaredPicture: JPEG, PNG, GIF, TIFF, BMP, Sun raster, TGA) whose
// declared picture fits (empty otherwise: any other format, a file too large or declaring more than its
// bytes hold). Each picture is decoded once: a JPEG strictly (CheckJpegFile; grey as one channel with
// cv::IMREAD_UNCHANGED (-1), else BGR), so a cut or corrupt one gives an empty image where imread would
// fill what is missing with grey; a GIF through giflib and a TGA through stb_image (both with
// cv::IMREAD_UNCHANGED a grey picture as one channel, as imread gives a grey file of another format);
// the other formats through OpenCV's codecs, which already fail on a file cut short. JPEGs are read
// without their EXIF orientation, as stored.
cv::Mat ReadImageQuietly(const std::string& path, int flags);

}  // namespace imaging
