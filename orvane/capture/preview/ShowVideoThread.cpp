/*
 * The thread variant of the preview engine: Create starts the threads even with no window,
 * rotation needs a canvas, and zoom steps go straight to the state.
 */
#include "preview/ShowVideoThread.h"

CShowVideoThread::~CShowVideoThread() {
    Shutdown();
}

bool CShowVideoThread::Create(IPreviewParent* parent, const PreviewRect& rect) {
    const bool windowMade = MakeWindow(parent, rect);
    if (parent != nullptr && !windowMade) return false;
    engine_.Start();
    return true;
}

bool CShowVideoThread::SetRotation(int angle) {
    if (angle % 90 != 0 || !state_.HasCanvas()) return false;
    return CShowVideoPro::SetRotation(angle);
}

void CShowVideoThread::StepZoom(bool in) {
    // Kind 0 steps in and kind 1 steps out.
    state_.StepZoom(in ? 0 : 1);
}
