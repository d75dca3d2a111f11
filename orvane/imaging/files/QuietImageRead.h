#pragma once
// cv::imread without a word on the terminal: the image libraries under it print their warnings to the
// standard error (libjpeg says "Premature end of JPEG file" for a truncated JPEG); what the calling
// thread prints meanwhile goes to the debug output instead (platform::StderrToDebugOutput). Any thread.
#include <string>

#include <opencv2/core.hpp>

namespace imaging {

// cv::imread(path, flags), exceptions included, for a file whose declared picture passes the gate
// (DeclaredSizeFits; empty otherwise); OpenCV's codecs of this platform do not read GIF, so a GIF
// file is read through giflib (with cv::IMREAD_UNCHANGED a grey GIF comes as one channel, as imread gives
// a grey file of another format). Only a picture that decodes whole is given: a JPEG is decoded strictly
// first (CheckJpegFile; with cv::IMREAD_UNCHANGED that decode is the picture), so a cut or corrupt one
// gives an empty image where imread would fill what is missing with grey; the other codecs, giflib
// included, already fail on a file cut short.
cv::Mat ReadImageQuietly(const std::string& path, int flags);

}  // namespace imaging
