#pragma once
// GIF pictures through giflib. A GIF holds at most 256 colours and no resolution. Stateless; any thread;
// nothing throws.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace imaging {

// Encodes an 8-bit image of one or three channels as a single-picture GIF into *out. A one-channel
// image is kept exactly: a picture of only 0 and 255 gets a black-and-white palette, any other a palette
// of the 256 grey levels. A three-channel (BGR) image gets a 256-colour palette by median cut over its
// colours and is dithered onto it (Floyd-Steinberg). False, *out untouched, for an empty image, another
// depth or channel count, or a side above 65535 pixels.
bool EncodeGif(const cv::Mat& image, std::vector<uint8_t>* out);

// Whether path is a GIF file (it starts with "GIF87a" or "GIF89a").
bool IsGifFile(const std::string& path);

// The first picture of the GIF file at path as a three-channel BGR image of the screen's size (parts
// the picture leaves uncovered take the background colour); with greyAsOneChannel a picture whose colour
// tables hold only greys comes as one channel. Empty for a file that is not a readable GIF or whose
// screen the gate refuses (DeclaredSizeFits: a side above kMaxReadSide, or more pixels than its bytes
// can paint).
cv::Mat ReadGifFile(const std::string& path, bool greyAsOneChannel = false);

}  // namespace imaging
