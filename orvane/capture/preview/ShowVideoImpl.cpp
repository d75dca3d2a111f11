/*
 * Starts the engine before it creates the window, so frames flow even when Create returns false.
 * StepZoom maps "in" to lParam 0.
 */
#include "preview/ShowVideoImpl.h"

CShowVideoImpl::~CShowVideoImpl() {
    Shutdown();
}

bool CShowVideoImpl::Create(IPreviewParent* parent, const PreviewRect& rect) {
    engine_.Start();
    return MakeWindow(parent, rect);
}

bool CShowVideoImpl::SetRotation(int angle) {
    return CShowVideoPro::SetRotation(angle);
}

void CShowVideoImpl::StepZoom(bool in) {
    state_.StepZoom(in ? 0 : 1);
}
