#pragma once
// The capture source for USB video cameras (document, portrait and additional camera) over V4L2.
//
// Open binds the camera by ids (the index-th device whose device path carries them), by friendly name, or
// by ids and instance text (DeviceLookup.h), chooses the capture size and opens the node; Start streams it
// with four mmap buffers on a capture thread of its own. MJPG frames (MJPG mode 1) and YUYV frames
// (mode 0, delivered as YUY2: there is no colour converter) go unchanged into the frame sink through the
// frame receiver, only while the sink's previous frame was consumed. A camera that disappears while
// streaming (ENODEV) ends the stream and is reported by PollDeviceEvent (kind 1); a stream that ends with
// an error (the driver takes a buffer back neither at once nor at a second try) is reported as kind 2.
//
// Size choice at Open: with no size requested (-1 x -1) the stored format number when it is below the
// number of formats of the current subtype, else format 0; with a size requested, the format of the
// current subtype whose area is nearest the requested one (the first on a tie). The chosen size becomes
// the request, so GetResolution reports the size in use. The device is switched to the first capability
// of exactly that size in the current subtype; when there is none it keeps its current format, and frames
// are delivered with the subtype of that format.
//
// Still pictures: cameras with a still pin (none on Linux UVC; test cameras through
// UsbDeviceEnvironment::stillPin) are opened with still capture on request, and GetStillImage triggers the
// pin and waits up to the host's time-out (8000 ms), pumping the host's messages; on expiry the host shows
// "Time Out" and the image is empty. A nested call while one waits is refused (empty image). While the
// source streams, the camera's snapshot button (KEY_CAMERA on the USB device's input node, where that
// node is readable) is posted to the notify window as WM_SNAPSHOT_REQUEST.
//
// Camera controls and proc-amp: CameraControls.h maps the properties onto V4L2 controls. SetCameraControl
// sets a value outside the property's range as automatic mode (its result returned as it is), and a value
// inside it, snapped down to the step grid (a step <= 0 counts as 1), in manual mode. SetProcAmp replaces
// a value outside the range by the property's default; values are snapped and written back, and set in
// manual mode.
//
// Threads: every operation runs on the controlling (GUI) thread; frames are delivered on the capture
// thread, still pictures on the still pin's thread, button presses on the button thread.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CaptureStream.h"
#include "source/usb/DeviceLookup.h"
#include "source/usb/SampleGrabberCB.h"
#include "source/usb/SampleGrabberCallback.h"
#include "source/usb/SnapshotButton.h"
#include "source/usb/UsbCameraHost.h"
#include "source/VideoBaseClass.h"

class CUSBCamra : public CVideoBaseClass, private ICameraPageModel {
public:
    // The machine's cameras and the process-wide host.
    CUSBCamra();
    CUSBCamra(UsbDeviceEnvironment env, UsbCameraHost host);
    ~CUSBCamra() override;

    int EnumDevices(std::vector<std::string>* names) override;
    void ShowFormatPage(OwnerWindow owner) override;
    void ShowFilterPage(OwnerWindow owner) override;

    HRESULT SetProcAmp(int32_t property, int32_t* value) override;
    HRESULT GetProcAmp(int32_t property, int32_t* value, int32_t* flags) override;
    HRESULT GetProcAmpRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                            int32_t* defaultValue, int32_t* flags) override;
    HRESULT SetCameraControl(int32_t property, int32_t value) override;
    HRESULT GetCameraControl(int32_t property, int32_t* value, int32_t* flags) override;
    HRESULT GetCameraControlRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                  int32_t* defaultValue, int32_t* flags) override;

    // 0 open; 1 device not found; E_POINTER without a name and both ids; the errno's HRESULT when the node
    // cannot be opened; E_FAIL when its format cannot be streamed or still capture is asked of a camera
    // without a still pin. Any failure leaves the source closed.
    int Open(const std::string& vendorId, const std::string& productId, const std::string& nameOrInstance,
             INotifyWindow* notify, bool stillCapture, int index) override;
    void SetFrameSink(FrameSlot* sink) override;
    bool Start() override;
    bool Stop() override;
    void CloseDevice() override;

    // Formats of the current subtype (YUY2 in MJPG mode 0, MJPG in mode 1). Counts: 0 when the device is
    // not attached, -3 when it cannot be bound into the source, -6 when its capabilities cannot be read, or
    // the errno's HRESULT when it cannot be opened.
    int GetFormatCount() override;
    int GetFormatCountOf(const std::string& vendorId, const std::string& productId, int index) override;
    bool GetSubtypes(std::vector<int>* codes) override;
    bool GetSubtypesOf(const std::string& vendorId, const std::string& productId, int index,
                       std::vector<int>* codes) override;
    // 0, or -3 device not found, -4 no capabilities, -5 format not below the number of all capabilities,
    // -6 no such format of the current subtype.
    int GetFormatSize(int format, int* width, int* height) override;
    int GetFormatSizeOf(const std::string& vendorId, const std::string& productId, int index, int format,
                        int* width, int* height) override;

    int GetDeviceCountByInstance(const std::string& vendorId, const std::string& productId,
                                 const std::string& instance) override;
    int GetDeviceCount(const std::string& vendorId, const std::string& productId) override;
    int GetDeviceCountByName(const std::string& friendlyName) override;
    std::string GetDeviceName(const std::string& vendorId, const std::string& productId, int index) override;

    cv::Mat GetStillImage() override;
    HRESULT SetResolution(int width, int height) override;
    void GetResolution(int* width, int* height) override;
    HRESULT SetFormatIndex(int format) override;
    void SetStreamParam(int value) override;
    bool PollDeviceEvent(int* kind, int* code) override;
    void SetMjpgMode(int mode) override;
    void SetGrabLevel(double fraction) override;
    int GetState() override;
    void SetStillRotation(int angle) override;
    bool HasStillPin(const std::string& vendorId, const std::string& productId, int index) override;

private:
    // The device a format query is about, with a descriptor to ask it through.
    struct QueryTarget {
        int status = 0;  // 0 found, -1 not attached, -3 cannot be bound into the source
        int fd = -1;
        int openError = 0;
        DeviceHandle temporary;
    };
    QueryTarget ResolveQuery(const std::string& vendorId, const std::string& productId, int index);
    std::optional<std::vector<CaptureCapability>> CapabilitiesOf(QueryTarget& target);
    void Teardown();
    bool ReopenIfBound(HRESULT* result);
    void OnFrame(const uint8_t* data, size_t length, uint32_t width, uint32_t height, uint32_t fourcc);
    bool LoadStreamFormat();
    bool OpenStillPin(const platform::v4l2::VideoDeviceInfo& device);
    int CurrentSubtypeCode() const { return mjpgMode_ == 1 ? kSubtypeMjpg : kSubtypeYuy2; }

    // ICameraPageModel
    std::string DeviceName() override;
    std::vector<platform::v4l2::ControlInfo> Controls() override;
    bool GetControl(uint32_t id, int32_t* value) override;
    bool SetControl(uint32_t id, int32_t value) override;
    std::vector<CaptureCapability> Formats() override;
    CaptureCapability CurrentFormat() override;
    bool ApplyFormat(const CaptureCapability& format) override;

    UsbDeviceEnvironment env_;
    UsbCameraHost host_;
    platform::v4l2::V4l2Ops& ops_;

    // the bound camera and its opened node
    std::optional<platform::v4l2::VideoDeviceInfo> bound_;
    DeviceHandle device_;
    std::unique_ptr<platform::v4l2::CaptureStream> stream_;
    std::shared_ptr<IStillPin> stillPin_;
    CSnapshotButton button_;

    double grabLevel_ = 0.0;
    bool grabLevelOn_ = false;
    int streamParam_ = 1850000;
    int requestedHeight_ = -1;
    int requestedWidth_ = -1;
    int formatIndex_ = 0;
    std::string vendorId_, productId_;
    int deviceIndex_ = 0;
    bool opened_ = false;
    int state_ = 0;
    qxcam::CSampleGrabberCB frameReceiver_;
    CSampleGrabberCallback stillReceiver_;
    INotifyWindow* notify_ = nullptr;
    bool stillCapture_ = false;
    int mjpgMode_ = 0;
    FrameSlot* sink_ = nullptr;
    uint32_t streamFourcc_ = 0;
    int streamWidth_ = 0, streamHeight_ = 0;
    std::atomic<bool> deviceLost_{false};
    std::atomic<bool> streamFailed_{false};
    bool waitingForStill_ = false;
};
