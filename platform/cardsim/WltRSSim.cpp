// libWltRS.so: the photo decoder of the simulated card-reader SDK.
//
//   int GetBmp(const char* wltPath, int port)
// Decodes the compressed photo file wltPath (our own format, WltCodec.h) and writes the decoded bitmap
// beside it under the same name with the extension ".bmp" ("zp.wlt" -> "zp.bmp"). port names the
// reader's connection, 1 (USB) or 2 (serial). Results: 1 done; -1 decode error or the bitmap could not be
// written; -2 the name does not end in ".wlt" (any case); -3 the file cannot be opened; -4 not a photo of
// this format; -6 port is neither 1 nor 2.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "CardScenario.h"
#include "WltCodec.h"

#define CARDSIM_EXPORT extern "C" __attribute__((visibility("default")))

CARDSIM_EXPORT int GetBmp(const char* wltPath, int port) {
    if (port != 1 && port != 2) return cardsim::kWltDeviceError;
    if (wltPath == nullptr) return cardsim::kWltOpenError;
    const std::string path(wltPath);
    const size_t n = path.size();
    if (n < 4 || path[n - 4] != '.' || std::tolower(static_cast<unsigned char>(path[n - 3])) != 'w' ||
        std::tolower(static_cast<unsigned char>(path[n - 2])) != 'l' ||
        std::tolower(static_cast<unsigned char>(path[n - 1])) != 't')
        return cardsim::kWltBadSuffix;
    std::vector<uint8_t> data;
    if (!cardsim::ReadWholeFile(path, data)) return cardsim::kWltOpenError;
    cardsim::RgbImage photo;
    const int result = cardsim::DecodeWlt(data, photo);
    if (result != cardsim::kWltOk) return result;
    const std::string bmp = path.substr(0, n - 4) + ".bmp";
    const int mode = cardsim::LoadCardScenario(cardsim::ScenarioPath()).photoFileMode;
    if (!cardsim::WriteWholeFile(bmp, cardsim::EncodeBmp24(photo), mode)) return cardsim::kWltDecodeError;
    return cardsim::kWltOk;
}
