#pragma once
// Owner of the one engine held by the page recogniser and by the orientation detector. Load builds and
// loads a new engine (freeing an earlier one first); on failure it writes
// "[CDocOCR::Initialize] 初始化字符模板失败" and a newline to the debug output (platform::DebugPrint), never
// to the terminal, and keeps no engine.
// Adopt takes ownership of an engine that is already loaded (replacing any held one); Release frees the
// held engine's models and the engine. Used by one thread at a time; nothing here throws.
#include "classify/COCREngine.h"

namespace ocr {

class OcrEngineOwner {
public:
    OcrEngineOwner() = default;
    ~OcrEngineOwner();
    OcrEngineOwner(const OcrEngineOwner&) = delete;
    OcrEngineOwner& operator=(const OcrEngineOwner&) = delete;

    bool Load(const char* templatePath);
    void Adopt(COCREngine* engine);
    void Release();

    explicit operator bool() const { return engine_ != nullptr; }
    COCREngine* operator->() const { return engine_; }

private:
    COCREngine* engine_ = nullptr;
};

}  // namespace ocr
