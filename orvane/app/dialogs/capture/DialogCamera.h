#pragma once
// The camera as the capture dialogs use it: the current frame, recording and the camera controls.
// ControllerCamera forwards to a capture controller it shares with the main window; tests pass fakes.
// GetFrame may be called from any thread, everything else from the GUI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "common/CaptureResult.h"

class CVideoController;

class IDialogCamera {
public:
    virtual ~IDialogCamera() = default;
    // A copy of the preview's current frame; empty when there is none.
    virtual cv::Mat GetFrame() = 0;
    virtual HRESULT StartRecord(const std::string& path, int width, int height, int framesPerSecond,
                                int bitRate) = 0;
    // S_OK when the recording's file was finished, E_FAIL when it could not be (and is removed).
    virtual HRESULT StopRecord() = 0;
    // Why the running recording, or the last one stopped, stopped writing (errno): ENOSPC or EFBIG when
    // the disk became nearly full, the error of a failed write; 0 when none.
    virtual int RecordError() = 0;
    virtual HRESULT GetCameraControlRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                          int32_t* defaultValue, int32_t* flags) = 0;
    virtual HRESULT GetCameraControl(int32_t property, int32_t* value, int32_t* flags) = 0;
    virtual HRESULT SetCameraControl(int32_t property, int32_t value) = 0;
};

// The camera's current frame reduced to 0.2 of its size (bilinear); empty when there is none or it is too
// small to reduce. Any thread.
cv::Mat GetReducedFrame(IDialogCamera& camera);

// Holds a reference to the controller, so a thread that grabs through it keeps the controller alive
// until its last grab (the controller's Close, on the GUI thread, makes later grabs return nothing).
class ControllerCamera : public IDialogCamera {
public:
    explicit ControllerCamera(std::shared_ptr<CVideoController> controller);
    cv::Mat GetFrame() override;
    HRESULT StartRecord(const std::string& path, int width, int height, int framesPerSecond,
                        int bitRate) override;
    HRESULT StopRecord() override;
    int RecordError() override;
    HRESULT GetCameraControlRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                  int32_t* defaultValue, int32_t* flags) override;
    HRESULT GetCameraControl(int32_t property, int32_t* value, int32_t* flags) override;
    HRESULT SetCameraControl(int32_t property, int32_t value) override;

private:
    std::shared_ptr<CVideoController> controller_;
};
