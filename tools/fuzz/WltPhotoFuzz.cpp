// The photo decoder: the first 1024 bytes of the input (zero-filled when shorter) are "XP.wlt" for the
// decoder's entry point GetBmp, whose bitmap must then read back as a 24-bit photo; the whole input is
// also read as the 24-bit BMP a scenario's Photo= names.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "WltCodec.h"

extern "C" int GetBmp(const char* wltPath, int port);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024 * 1024) return 0;
    std::string wlt(cardsim::kWltSize, '\0');
    std::copy_n(data, std::min<size_t>(size, cardsim::kWltSize), wlt.begin());
    const std::string wltPath = fuzz::WriteScratchFile("XP.wlt", wlt);
    const std::string bmpPath = fuzz::Scratch().File("XP.bmp");
    std::remove(bmpPath.c_str());
    const int result = GetBmp(wltPath.c_str(), 1);
    FUZZ_CHECK(result == cardsim::kWltOk || result == cardsim::kWltDecodeError || result == cardsim::kWltBadFormat);
    if (result == cardsim::kWltOk) {
        cardsim::RgbImage photo;
        FUZZ_CHECK(cardsim::ReadBmp24(bmpPath, photo));
        FUZZ_CHECK(photo.width > 0 && photo.height > 0);
        FUZZ_CHECK(photo.bgr.size() == static_cast<size_t>(photo.width) * photo.height * 3);
    }

    const std::string bmp = fuzz::WriteScratchFile("photo.bmp", fuzz::Bytes(data, size));
    cardsim::RgbImage picture;
    if (cardsim::ReadBmp24(bmp, picture))
        FUZZ_CHECK(picture.bgr.size() == static_cast<size_t>(picture.width) * picture.height * 3);
    return 0;
}
