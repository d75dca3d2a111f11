// The commands of the capture, view and device code. Until that code is in they do nothing, so the window
// runs with its buttons, accelerators and start-up steps calling them in the right places.
#include "main/COrvaneDlg.h"

void COrvaneDlg::OnCapture() {}
void COrvaneDlg::OnCaptureToPdf() {}
void COrvaneDlg::OnPrint() {}
void COrvaneDlg::OnRecognize() {}
void COrvaneDlg::OnRecordVideo() {}
void COrvaneDlg::OnContinuousShootButton() {}
void COrvaneDlg::OnColor() {}
void COrvaneDlg::OnGray() {}
void COrvaneDlg::OnBlackWhite() {}
void COrvaneDlg::OnInverse() {}
void COrvaneDlg::OnMergeCheck() {}
void COrvaneDlg::OnPdfCheck() {}
void COrvaneDlg::OnTiffCheck() {}
void COrvaneDlg::OnBarcodeCheck() {}
void COrvaneDlg::OnNamingPrefix() {}
void COrvaneDlg::OnNamingDate() {}
void COrvaneDlg::OnNamingCustom() {}
void COrvaneDlg::OnCounterChange() {}
void COrvaneDlg::OnRotateRight() {}
void COrvaneDlg::OnRotateLeft() {}
void COrvaneDlg::OnRotate180() {}
void COrvaneDlg::OnNoCrop() {}
void COrvaneDlg::OnAutoCrop() {}
void COrvaneDlg::OnCustomCrop() {}
void COrvaneDlg::OnSwitchCamera() {}
void COrvaneDlg::OnAutoFocus() {}
void COrvaneDlg::OnAutoExposureCheck() {}
void COrvaneDlg::OnVideoParams() {}
void COrvaneDlg::OnFormatPage() {}
void COrvaneDlg::OnSystemSettings() {}
void COrvaneDlg::OnHScroll() {}
int64_t COrvaneDlg::OnOrientationResult(uintptr_t, intptr_t) {
    return 0;
}
void COrvaneDlg::StartOrientationThread() {}
void COrvaneDlg::StopOrientationThread() {}
