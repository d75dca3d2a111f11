// The ORVANE_VIRTUAL_CAMERA text over any bytes (cut at the first NUL, as the environment hands it over):
// a text that parses gives four-digit upper-case ids and sizes the capture code can ask for, and the
// camera made from it offers exactly those sizes (the first 256, as far as the enumeration goes) in both
// of its formats; a text that does not parse says why, and the same reason is what the program reports
// from the environment.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>

#include "FuzzSupport.h"
#include "V4l2Helpers.h"
#include "VirtualCamera.h"

namespace v4l2 = platform::v4l2;

namespace {

bool UpperHex4(const std::string& id) {
    if (id.size() != 4) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// The camera's formats and sizes as the capture code enumerates them. The pictures folder is an empty
// scratch folder: what the text names is not read.
void CheckCamera(v4l2::VirtualCameraConfig config) {
    config.folder = fuzz::Scratch().Path();
    const auto camera = v4l2::MakeVirtualCamera(config);
    const int fd = camera->Open(v4l2::kVirtualCameraNode, O_RDWR);
    FUZZ_CHECK(fd >= 0);
    const auto formats = v4l2::EnumFormats(*camera, fd);
    FUZZ_CHECK(formats.size() == 2);
    // the enumeration stops after 256 sizes, as it does on a real driver
    const size_t shown = std::min<size_t>(config.sizes.size(), 256);
    const std::vector<std::pair<uint32_t, uint32_t>> expected(
        config.sizes.begin(), config.sizes.begin() + static_cast<ptrdiff_t>(shown));
    for (uint32_t fourcc : formats) FUZZ_CHECK(v4l2::EnumFrameSizes(*camera, fd, fourcc) == expected);
    camera->Close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16 * 1024) return 0;
    std::string text(fuzz::Bytes(data, size));
    text = text.substr(0, text.find('\0'));

    std::string why;
    const auto config = v4l2::ParseVirtualCamera(text, &why);
    if (config) {
        FUZZ_CHECK(why.empty());
        FUZZ_CHECK(UpperHex4(config->vendorId) && UpperHex4(config->productId));
        FUZZ_CHECK(!config->sizes.empty());
        for (const auto& [w, h] : config->sizes)
            FUZZ_CHECK(w >= 16 && h >= 16 && w <= 16384 && h <= 16384 && w % 2 == 0);
        FUZZ_CHECK(text.size() >= config->folder.size() &&
                   text.compare(text.size() - config->folder.size(), std::string::npos, config->folder) == 0);
        CheckCamera(*config);
    } else {
        FUZZ_CHECK(!why.empty());
    }

    if (text.empty()) return 0;
    // One entry of the environment rewritten in place: setenv keeps every value it was ever given.
    static char entry[sizeof "ORVANE_VIRTUAL_CAMERA=" + 16 * 1024];
    static const bool placed = [] {
        std::strcpy(entry, "ORVANE_VIRTUAL_CAMERA=");
        return ::putenv(entry) == 0;
    }();
    FUZZ_CHECK(placed);
    std::memcpy(entry + sizeof "ORVANE_VIRTUAL_CAMERA=" - 1, text.c_str(), text.size() + 1);
    FUZZ_CHECK(v4l2::VirtualCameraProblem() == why);
    return 0;
}
