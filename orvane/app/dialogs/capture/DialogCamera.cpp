/*
 * Implements the reduced frame grab and ControllerCamera's forwarding. Each forward first checks
 * for a null controller, which gives an empty frame, E_POINTER for the HRESULT calls, or 0 from
 * RecordError.
 */
#include "dialogs/capture/DialogCamera.h"

#include <exception>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "VideoController.h"

cv::Mat GetReducedFrame(IDialogCamera& camera) {
    const cv::Mat frame = camera.GetFrame();
    if (frame.empty()) return {};
    try {
        cv::Mat small;
        // An empty cv::Size lets the 0.2 factors set the result, so 640x480 becomes 128x96. Any
        // OpenCV or standard exception is swallowed and turned into an empty Mat, so callers on
        // worker threads never see one.
        cv::resize(frame, small, cv::Size(), 0.2, 0.2, cv::INTER_LINEAR);
        return small;
    } catch (const cv::Exception&) {
    } catch (const std::exception&) {
    }
    return {};
}

ControllerCamera::ControllerCamera(std::shared_ptr<CVideoController> controller)
    : controller_(std::move(controller)) {}

cv::Mat ControllerCamera::GetFrame() {
    return controller_ ? controller_->GetFrame() : cv::Mat();
}

HRESULT ControllerCamera::StartRecord(const std::string& path, int width, int height, int framesPerSecond,
                                      int bitRate) {
    return controller_ ? controller_->StartRecord(path, width, height, framesPerSecond, bitRate) : E_POINTER;
}

HRESULT ControllerCamera::StopRecord() {
    return controller_ ? controller_->StopRecord() : E_POINTER;
}

int ControllerCamera::RecordError() {
    return controller_ ? controller_->RecordError() : 0;
}

HRESULT ControllerCamera::GetCameraControlRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                                int32_t* defaultValue, int32_t* flags) {
    return controller_ ? controller_->GetCameraControlRange(property, min, max, step, defaultValue, flags)
                       : E_POINTER;
}

HRESULT ControllerCamera::GetCameraControl(int32_t property, int32_t* value, int32_t* flags) {
    return controller_ ? controller_->GetCameraControl(property, value, flags) : E_POINTER;
}

HRESULT ControllerCamera::SetCameraControl(int32_t property, int32_t value) {
    return controller_ ? controller_->SetCameraControl(property, value) : E_POINTER;
}
