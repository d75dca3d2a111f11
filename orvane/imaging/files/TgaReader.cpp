#include "files/TgaReader.h"

#include <cstdint>
#include <cstring>
#include <new>

#include <opencv2/imgproc.hpp>
#include <stb_image.h>

#include "FileReads.h"
#include "files/DeclaredSize.h"

namespace imaging {
namespace {

// Whether the data after the 18-byte header hold the whole picture: its identification field, its colour
// map and width × height pixels, stored or in run-length packets (a count byte, then one pixel for a run
// or count pixels stored). stb_image reads zeros past the end of the data instead of failing.
bool HoldsWholePicture(const unsigned char* data, size_t size) {
    if (size < 18) return false;
    auto le16 = [data](size_t at) { return uint64_t{data[at]} | uint64_t{data[at + 1]} << 8; };
    const unsigned type = data[2], bits = data[16];
    const uint64_t mapEntries = le16(5), mapEntryBytes = (data[7] + 7u) / 8;
    const uint64_t pixels = le16(12) * le16(14);
    const uint64_t pixelBytes = (bits + 7u) / 8;
    uint64_t at = 18 + uint64_t{data[0]} + (data[1] == 1 ? mapEntries * mapEntryBytes : 0);
    if (type < 8) return at + pixels * pixelBytes <= size;
    uint64_t covered = 0;
    while (covered < pixels) {
        if (at >= size) return false;
        const unsigned packet = data[at++];
        const uint64_t count = (packet & 0x7F) + 1u;
        at += (packet & 0x80) ? pixelBytes : count * pixelBytes;
        if (at > size) return false;
        covered += count;
    }
    return true;
}

}  // namespace

cv::Mat ReadTgaFile(const std::string& path, bool asBgr) {
    DeclaredPicture declared;
    if (!ReadDeclaredPicture(path, &declared) || declared.format != PictureFormat::Tga || !declared.fits)
        return {};
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = nullptr;
    {
        const platform::WholeFile file =
            platform::ReadWholeFile(path, platform::kDataFileMaxBytes, platform::FileOwner::Anyone);
        const auto* bytes = reinterpret_cast<const unsigned char*>(file.bytes.data());
        if (!file.Ok() || file.bytes.size() > INT32_MAX || !HoldsWholePicture(bytes, file.bytes.size()))
            return {};
        // stb gives grey with alpha as two channels: those come as four
        const int wanted = asBgr ? 3 : declared.alpha ? 4 : 0;
        pixels = stbi_load_from_memory(bytes, static_cast<int>(file.bytes.size()), &width, &height, &channels,
                                       wanted);
        if (wanted != 0) channels = wanted;
    }  // the file's bytes go before the picture is copied
    if (!pixels) return {};
    cv::Mat picture;
    try {
        if (static_cast<uint64_t>(width) == declared.width &&
            static_cast<uint64_t>(height) == declared.height &&
            (channels == 1 || channels == 3 || channels == 4)) {
            const cv::Mat rgb(height, width, CV_8UC(channels), pixels);
            if (channels == 1)
                picture = rgb.clone();
            else
                cv::cvtColor(rgb, picture, channels == 3 ? cv::COLOR_RGB2BGR : cv::COLOR_RGBA2BGRA);
        }
    } catch (const cv::Exception&) {
        picture.release();
    } catch (const std::bad_alloc&) {
        picture.release();
    }
    stbi_image_free(pixels);
    return picture;
}

}  // namespace imaging
