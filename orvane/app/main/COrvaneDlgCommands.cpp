// The settings and orientation commands. Until that code is in they do nothing, so the window runs with
// its buttons and start-up steps calling them in the right places.
#include "main/COrvaneDlg.h"

void COrvaneDlg::OnSystemSettings() {}
int64_t COrvaneDlg::OnOrientationResult(uintptr_t, intptr_t) {
    return 0;
}
void COrvaneDlg::StartOrientationThread() {}
void COrvaneDlg::StopOrientationThread() {}
