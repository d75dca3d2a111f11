#pragma once
// The Qt form of the camera's settings pages: each page runs CCameraPropertyDialog modally, owned by the
// program's window (a QWidget*, or null), over which it opens centred. Installed in the USB camera host at
// start-up.
#include "source/usb/CameraPropertyPages.h"

class CQtCameraPropertyPages : public ICameraPropertyPages {
public:
    void ShowFormatPage(OwnerWindow owner, ICameraPageModel& model) override;
    void ShowCameraPage(OwnerWindow owner, ICameraPageModel& model) override;
};
