#pragma once
// The camera's settings pages: a format page (capture format and size) and a camera page (its controls).
// The capture core only describes what the pages show and change (ICameraPageModel); a program with a
// user interface installs an ICameraPropertyPages that shows them as a modal dialog (the Qt one is
// CCameraPropertyDialog in orvane/capture/qt/source).
#include <cstdint>
#include <string>
#include <vector>

#include "source/usb/DeviceLookup.h"
#include "V4l2Helpers.h"

using OwnerWindow = void*;

// Runs on the GUI thread while the pages are shown; the source stays bound meanwhile.
class ICameraPageModel {
public:
    virtual std::string DeviceName() = 0;
    // Every control of the camera, with its current value where it can be read.
    virtual std::vector<platform::v4l2::ControlInfo> Controls() = 0;
    virtual bool GetControl(uint32_t id, int32_t* value) = 0;
    virtual bool SetControl(uint32_t id, int32_t value) = 0;
    // Capture formats (pixel format and size) and the one in use; ApplyFormat switches to one of them.
    virtual std::vector<CaptureCapability> Formats() = 0;
    virtual CaptureCapability CurrentFormat() = 0;
    virtual bool ApplyFormat(const CaptureCapability& format) = 0;

protected:
    ~ICameraPageModel() = default;
};

class ICameraPropertyPages {
public:
    virtual ~ICameraPropertyPages() = default;
    // Modal; returns when the user closed the pages. owner is the program's window (may be null).
    virtual void ShowFormatPage(OwnerWindow owner, ICameraPageModel& model) = 0;
    virtual void ShowCameraPage(OwnerWindow owner, ICameraPageModel& model) = 0;
};
