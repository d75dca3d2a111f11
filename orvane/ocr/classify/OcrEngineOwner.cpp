/*
 * Owns a single COCREngine, built by Load or handed over through Adopt, and frees it on Release or
 * destruction.
 */
#include "classify/OcrEngineOwner.h"

#include <new>

#include "DebugOutput.h"

namespace ocr {

OcrEngineOwner::~OcrEngineOwner() {
    Release();
}

bool OcrEngineOwner::Load(const char* templatePath) {
    // The old engine is freed first, so a failed load leaves none held.
    Release();
    engine_ = new (std::nothrow) COCREngine;
    if (!engine_ || !engine_->Load(templatePath)) {
        platform::DebugPrint("[CDocOCR::Initialize] 初始化字符模板失败\n");
        // When nothrow new failed, engine_ is null and this delete does nothing.
        delete engine_;
        engine_ = nullptr;
        return false;
    }
    return true;
}

void OcrEngineOwner::Adopt(COCREngine* engine) {
    Release();
    engine_ = engine;
}

void OcrEngineOwner::Release() {
    if (!engine_) return;
    // The engine frees its models before it is deleted.
    engine_->Release();
    delete engine_;
    engine_ = nullptr;
}

}  // namespace ocr
