#pragma once
// The one interface through which the capture controller drives a camera source (USB camera, network
// scanner streamer, TCP remote camera). Every operation has a harmless default, so a source overrides only
// what it supports. Sources are created by the controller and deleted through the virtual destructor.
//
// Result conventions:
// - operations that end in a device call return an HRESULT (CaptureResult.h): S_OK or another
//   non-negative value on success, E_FAIL when unsupported or failed, E_POINTER when no device is bound;
// - Open returns 0 when the device is open, 1 when the device (or a library it needs) was not found, and
//   a negative code when opening failed;
// - operations that produce an image return an empty cv::Mat when they have none.
//
// Text is UTF-8. An id pair identifies a device: USB vendor and product id as four hexadecimal digits;
// TCP server address ("a.b.c.d" or "a.b.c.d:port") and channel; streamer device address. An empty id
// counts as a missing one. index picks the n-th attached device with those ids (0 = first).
//
// A source keeps a state (0 closed, 1 open, 2 running) and a frame sink: the preview's raw FrameSlot
// (or null), which it writes with WriteFrameSlot and never frees. The sink may be set in any state.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/CaptureResult.h"
#include "common/FrameSlot.h"
#include "common/NotifyWindow.h"

// Opaque handle of an owner window for a source's settings pages.
using OwnerWindow = void*;

// Capture-format codes of GetSubtypes / GetSubtypesOf.
enum CaptureSubtypeCode : int { kSubtypeYuy2 = 0, kSubtypeMjpg = 1 };

class CVideoBaseClass {
public:
    CVideoBaseClass() = default;
    CVideoBaseClass(const CVideoBaseClass&) = delete;
    CVideoBaseClass& operator=(const CVideoBaseClass&) = delete;
    virtual ~CVideoBaseClass();

    // Appends the friendly names of the video input devices to names; their number, -1 on error. Default 0.
    virtual int EnumDevices(std::vector<std::string>* names);
    // Shows the capture format's / the camera's own settings pages. Default: nothing.
    virtual void ShowFormatPage(OwnerWindow owner);
    virtual void ShowFilterPage(OwnerWindow owner);

    // Video proc-amp (VideoProcAmpProperty) access. SetProcAmp may change *value to what was set. Default
    // E_FAIL.
    virtual HRESULT SetProcAmp(int32_t property, int32_t* value);
    virtual HRESULT GetProcAmp(int32_t property, int32_t* value, int32_t* flags);
    virtual HRESULT GetProcAmpRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                    int32_t* defaultValue, int32_t* flags);
    // Camera control (CameraControlProperty) access. Default E_FAIL.
    virtual HRESULT SetCameraControl(int32_t property, int32_t value);
    virtual HRESULT GetCameraControl(int32_t property, int32_t* value, int32_t* flags);
    virtual HRESULT GetCameraControlRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                          int32_t* defaultValue, int32_t* flags);

    // Binds a device (state 1). notify receives WM_SNAPSHOT_REQUEST; it must outlive the source or be
    // replaced by another Open. Result as described above; default E_FAIL.
    virtual int Open(const std::string& id1, const std::string& id2, const std::string& nameOrInstance,
                     INotifyWindow* notify, bool stillCapture, int index);
    // Default: nothing.
    virtual void SetFrameSink(FrameSlot* sink);
    // Start streaming (state 2) / stop (state 1). Default false.
    virtual bool Start();
    virtual bool Stop();
    // Lets go of the device at once (state 0), for a source that a settings page still holds after its
    // controller closed it: the page's calls then reach no device. Default: Stop.
    virtual void CloseDevice();

    // Number of capture formats of the open device / of the given device. Default 0.
    virtual int GetFormatCount();
    virtual int GetFormatCountOf(const std::string& id1, const std::string& id2, int index);
    // Format codes (CaptureSubtypeCode) of the open device / of the given device. Default false.
    virtual bool GetSubtypes(std::vector<int>* codes);
    virtual bool GetSubtypesOf(const std::string& id1, const std::string& id2, int index,
                               std::vector<int>* codes);
    // Size of capture format number format: 0 or a negative error. Default -1.
    virtual int GetFormatSize(int format, int* width, int* height);
    virtual int GetFormatSizeOf(const std::string& id1, const std::string& id2, int index, int format,
                                int* width, int* height);

    // Device counts. GetDeviceCount gives -1 when an id is missing (in the sources that override it).
    // Default 0.
    virtual int GetDeviceCountByInstance(const std::string& vendorId, const std::string& productId,
                                         const std::string& instance);
    virtual int GetDeviceCount(const std::string& id1, const std::string& id2);
    virtual int GetDeviceCountByName(const std::string& friendlyName);
    // Friendly name of the index-th device with the ids; empty when none (default).
    virtual std::string GetDeviceName(const std::string& vendorId, const std::string& productId, int index);

    // BGR picture from the camera's still pin; empty when none (default).
    virtual cv::Mat GetStillImage();
    // Stores the requested capture size and reopens an open device when it changed. Default E_FAIL.
    virtual HRESULT SetResolution(int width, int height);
    // The requested (after Open: the chosen) size. Default: both 0.
    virtual void GetResolution(int* width, int* height);
    // Chooses capture format number format, clears the requested size and reopens. Default E_FAIL.
    virtual HRESULT SetFormatIndex(int format);
    virtual void SetStreamParam(int value);
    // Takes one device event without waiting: kind 0 none, 1 this device lost, 2 streaming error, 3 another
    // device lost or back. Default false.
    virtual bool PollDeviceEvent(int* kind, int* code);
    // 0 capture YUY2, 1 capture MJPG; takes effect at the next Open. Default: nothing.
    virtual void SetMjpgMode(int mode);
    virtual void SetGrabLevel(double fraction);
    // 0 closed, 1 open, 2 running. Default 0.
    virtual int GetState();
    // Rotation of still pictures: 0, 90, 180 or 270. Default: nothing.
    virtual void SetStillRotation(int angle);
    virtual bool HasStillPin(const std::string& vendorId, const std::string& productId, int index);
};
