/*
 * Loads the photo decoder on demand and calls it. GetBmp tries Load once if nothing has tried it
 * yet, then tightens the mode of the bitmap the decoder writes.
 */
#include "reader/WltDecoder.h"

#include "FileWrites.h"

bool WltDecoder::Load(std::string& message) {
    tried_ = true;
    getBmp_ = nullptr;
    message.clear();
    if (library_.Load("WltRS")) getBmp_ = library_.Function<int (*)(const char*, int)>("GetBmp");
    if (getBmp_ == nullptr) {
        library_.Unload();
        message = kMissingMessage;
        return false;
    }
    return true;
}

int WltDecoder::GetBmp(const std::string& wltPath, int port) {
    if (getBmp_ == nullptr && !tried_) {
        std::string ignored;
        Load(ignored);
    }
    if (getBmp_ == nullptr) return 0;
    const int result = getBmp_(wltPath.c_str(), port);
    // the library writes the bitmap with a mode of its own: it holds card data
    const auto dot = wltPath.rfind('.');
    const auto slash = wltPath.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        platform::TightenToOwnerOnly(wltPath.substr(0, dot) + ".bmp");
    return result;
}
