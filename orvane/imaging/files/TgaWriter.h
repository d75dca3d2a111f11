#pragma once
// Uncompressed TGA files: type 2 (true colour, 24 bits, BGR) for three-channel images and type 3 (grey,
// 8 bits) for one-channel images. Rows are stored bottom row first with the bottom-left origin flag, so
// readers show the picture upright.
#include <string>

#include <opencv2/core.hpp>

namespace imaging {

// False for an empty image, a depth other than 8 bits, a channel count other than 1 or 3, a side above
// 65535 pixels, or a file that cannot be written completely (a partial file is removed). Throws nothing.
bool WriteTgaFile(const std::string& path, const cv::Mat& image);

}  // namespace imaging
