#pragma once
// TGA files read through stb_image: colour-mapped, true-colour (15, 16, 24, 32 bits) and grey (8 bits,
// 16 with alpha) pictures, stored or run-length coded, either origin. Stateless, any thread, throws
// nothing.
#include <string>

#include <opencv2/core.hpp>

namespace imaging {

// The picture of the TGA file at path, when its header passes the loader's gate (ReadDeclaredPicture:
// a TGA under a ".tga" name whose declared size fits) and its data hold every pixel: colour as BGR, grey
// as one channel, pictures with alpha as BGRA; with asBgr every picture as BGR (alpha dropped). Empty
// for any other file, a file cut short (a run-length packet or stored row missing) or a failed
// allocation.
cv::Mat ReadTgaFile(const std::string& path, bool asBgr);

}  // namespace imaging
