#include "reader/WltDecoder.h"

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
    return getBmp_(wltPath.c_str(), port);
}
