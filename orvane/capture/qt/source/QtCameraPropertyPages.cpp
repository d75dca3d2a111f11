/*
 * Each page builds a CCameraPropertyDialog on the stack over the owner window, cast to QWidget*,
 * and runs it modally, returning once the user closes it.
 */
#include "source/QtCameraPropertyPages.h"

#include "source/CameraPropertyDialog.h"

void CQtCameraPropertyPages::ShowFormatPage(OwnerWindow owner, ICameraPageModel& model) {
    CCameraPropertyDialog dialog(model, CCameraPropertyDialog::Page::Format, static_cast<QWidget*>(owner));
    dialog.exec();
}

void CQtCameraPropertyPages::ShowCameraPage(OwnerWindow owner, ICameraPageModel& model) {
    CCameraPropertyDialog dialog(model, CCameraPropertyDialog::Page::Camera, static_cast<QWidget*>(owner));
    dialog.exec();
}
