#pragma once
// The camera's settings pages as one modal dialog, built from what the camera reports.
//
// The camera page lists every control under the program's own name where it has one (CameraControlNames.h),
// else the driver's: integers as a slider with a number box, switches as a check box,
// menus as a drop-down list, buttons as a push button. A change goes to the camera at once; the page then
// reads every value back, since one control can move another (automatic exposure turns the exposure time
// off, for instance). Its caption is the camera's name. The format page lists the capture formats
// ("YUYV 1280 x 960") with the one in use selected; OK switches to the chosen one. It has no caption.
//
// Widgets are named "control_<id>" (camera page) and "formats" (format page). GUI thread only.
#include <QDialog>
#include <QWidget>
#include <map>

#include "source/usb/CameraPropertyPages.h"

class CCameraPropertyDialog : public QDialog {
    Q_OBJECT
public:
    enum class Page { Format, Camera };

    CCameraPropertyDialog(ICameraPageModel& model, Page page, QWidget* parent = nullptr);

    // Reads every control value from the camera into the widgets.
    void RefreshControls();

private:
    void BuildCameraPage();
    void BuildFormatPage();
    void ChangeControl(uint32_t id, int32_t value);

    ICameraPageModel& model_;
    Page page_;
    std::map<uint32_t, QWidget*> editors_;
    std::vector<CaptureCapability> formats_;
    bool refreshing_ = false;
};
