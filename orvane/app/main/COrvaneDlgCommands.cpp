// The commands of the view and device code. Until that code is in they do nothing, so the window runs
// with its buttons, accelerators and start-up steps calling them in the right places; the grab takes the
// document camera's picture alone.
#include "main/COrvaneDlg.h"

#include <opencv2/core.hpp>

#include "VideoController.h"
#include "save/ImageSaver.h"

// The document camera's picture alone, processed with the settings and the crop box.
void COrvaneDlg::GrabImages(std::vector<cv::Mat>& images) {
    images.clear();
    if (!docCamera) return;
    cv::Mat frame = docCamera->GetFrame();
    if (frame.empty()) return;
    CSystemInfo copy = settings;
    PreviewRect box{};
    copy.cropRect =
        docCamera->GetCropBoxRect(&box) ? IntRect{box.left, box.top, box.right, box.bottom} : IntRect{};
    CImageSaver saver(0);
    saver.SetSettings(copy);
    saver.ProcessFrame(&frame, &images, cv::Mat());
}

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
