// The main window keeping its cameras in step with the world while it runs: the document camera
// unplugged and plugged back, the settings command applying what changed to the running cameras, and
// the page-orientation thread that turns the document preview so the text stands upright.
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QSlider>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include "OrvaneMessages.h"
#include "CameraModels.h"
#include "ControlIds.h"
#include "DeviceSelection.h"
#include "HotplugMonitor.h"
#include "Paths.h"
#include "VideoController.h"
#include "dialogs/CSystemInfoDialog.h"
#include "preview/PreviewParent.h"
#include "main/COrvaneDlg.h"
#include "main/CaptureDialogs.h"

namespace {

using imaging::MessageIcon;

bool HasMargins(const CSystemInfo& s) {
    return s.cutLeft != 0 || s.cutTop != 0 || s.cutRight != 0 || s.cutBottom != 0;
}

bool MarginsDiffer(const CSystemInfo& a, const CSystemInfo& b) {
    return a.cutLeft != b.cutLeft || a.cutTop != b.cutTop || a.cutRight != b.cutRight ||
           a.cutBottom != b.cutBottom;
}

bool ShowsDocumentCamera(int view) {
    return view == 0 || view == 3 || view == 4 || view == 6;
}

}  // namespace

std::pair<int, int> COrvaneDlg::CaptureSize(const CSystemInfo& s) {
    if (s.stillCapture) return {1280, 960};
    if ((s.cameraModel == 16 || s.cameraModel == 17) && s.docWidth > 4160 && s.docHeight > 3120)
        return {4160, 3120};
    return {s.docWidth, s.docHeight};
}

// --- device change ---

void COrvaneDlg::StartDeviceWatch() {
    if (hotplug_) return;
    auto monitor = std::make_unique<platform::v4l2::HotplugMonitor>();
    if (!monitor->Start()) return;
    hotplug_ = std::move(monitor);
    hotplugNotifier_ = new QSocketNotifier(hotplug_->Fd(), QSocketNotifier::Read, this);
    connect(hotplugNotifier_, &QSocketNotifier::activated, this, [this] {
        platform::v4l2::HotplugEvent event;
        bool any = false;
        while (hotplug_ && hotplug_->Read(event)) any = true;
        if (any) NotifyDeviceChange();
    });
}

void COrvaneDlg::StopDeviceWatch() {
    delete hotplugNotifier_;
    hotplugNotifier_ = nullptr;
    hotplug_.reset();
}

bool COrvaneDlg::NestedLoopRunning() const {
    return QThread::currentThread()->loopLevel() > ownLoopLevel_;
}

bool COrvaneDlg::DocumentCameraAttached() const {
    CVideoController probe;
    probe.Init(0, 0);
    const int count = probe.GetDeviceCount(settings.docVid, settings.docPid);
    probe.Close();
    return count != 0;
}

void COrvaneDlg::NotifyDeviceChange() {
    if (destroyed_) return;
    if (!NestedLoopRunning()) {
        OnDeviceChange(0, 0);
        return;
    }
    // The recording dialog records until it is told: it stops the recording at once (the file is finished
    // up to now) and closes, and the unplug itself waits until the record command has returned.
    if (recordingCamera && docCamera && settings.cameraModel != 18 &&
        (recordingCamera == docCamera || recordingCamera == portraitCamera) && !DocumentCameraAttached())
        Dialogs().RecordingCameraRemoved();
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (deviceChangePending_ || !dispatcher) return;
    deviceChangePending_ = true;
    // Every turn of every event loop wakes the dispatcher; the first turn of the window's own loop (the
    // nested ones have all returned) queues the change behind the events already waiting.
    pendingWatch_ = connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
        if (NestedLoopRunning()) return;
        disconnect(pendingWatch_);
        QMetaObject::invokeMethod(this, &COrvaneDlg::HandlePendingDeviceChange, Qt::QueuedConnection);
    });
}

void COrvaneDlg::HandlePendingDeviceChange() {
    if (!deviceChangePending_) return;
    deviceChangePending_ = false;
    // A dialog opened meanwhile: wait for it too.
    if (NestedLoopRunning()) {
        NotifyDeviceChange();
        return;
    }
    if (!destroyed_) OnDeviceChange(0, 0);
}

void COrvaneDlg::PumpMessages() {
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
}

void COrvaneDlg::DeleteContinuousDialog() {
    continuousDlg.reset();
}

int64_t COrvaneDlg::OnDeviceChange(uintptr_t, intptr_t) {
    // The network scanner is no USB device: USB events say nothing about it.
    if (destroyed_ || settings.cameraModel == 18) return 1;
    const bool attached = DocumentCameraAttached();
    if (!attached && docCamera) {
        // Everything that grabs frames from the document camera ends before the camera goes: the
        // continuous-shooting dialog (its inspect thread), then the orientation thread.
        DeleteContinuousDialog();
        StopOrientationThread();
        // A recording dialog running on the document or portrait camera stops its recording and closes
        // before the controller goes.
        if (recordingCamera && (recordingCamera == docCamera || recordingCamera == portraitCamera))
            Dialogs().RecordingCameraRemoved();
        docCamera->Close();
        docCamera.reset();
        if (portraitCamera) portraitCamera->Close();
        portraitCamera.reset();
        docRotation = 0;
        portraitRotation = 0;
        Message(kTextUnplugged, MessageIcon::Error);
        return 1;
    }
    if (!attached || docCamera) return 1;

    // plugged back
    auto camera = std::make_shared<CVideoController>();
    camera->Init(1, 0);
    camera->SetResolution(settings.docWidth, settings.docHeight);
    camera->SetMjpgMode(settings.mjpgMode == 1 ? 1 : 0);
    const auto [width, height] = CaptureSize(settings);
    camera->SetResolution(width, height);
    if (camera->Open(previewParent_.get(), settings.docVid, settings.docPid, "", previewArea,
                     settings.stillChannel || settings.stillCapture, 0) != 0) {
        camera->Close();
        return 1;
    }
    docCamera = camera;
    docPreviewRect = previewArea;
    IdentifyCameraModel(settings);
    settings.viewMode = 0;

    // exposure as the camera has it now
    int32_t min = 0, max = 0, step = 0, def = 0, flags = 0, value = 0;
    docCamera->GetCameraControlRange(CameraControl_Exposure, &min, &max, &step, &def, &flags);
    exposureSlider_->setRange(min, max);
    docCamera->GetCameraControl(CameraControl_Exposure, &value, &flags);
    FindControl<QWidget>(this, 1056)->setEnabled(true);
    const bool automatic = flags == CameraControl_Flags_Auto;
    exposureSlider_->setEnabled(!automatic);
    Check(1056, automatic);
    exposureValue = value;
    SetExposureSlider(value);
    UpdateData(false);

    // The portrait camera comes back opened, stopped and hidden, as at start-up; the additional camera,
    // which stayed, leaves view 0 to the document camera.
    if (portraitCamera) portraitCamera->Close();
    portraitCamera = OpenSideCamera(settings.portraitVid, settings.portraitPid, settings.portraitWidth,
                                    settings.portraitHeight);
    if (extraCamera) {
        extraCamera->Stop();
        extraCamera->ShowPreview(false);
    }

    FindControl<QWidget>(this, 1078)->hide();
    Check(1047, false);
    Check(1046, false);
    Check(1045, true);
    if (!docCamera->Start()) Message(kTextCameraBusy, MessageIcon::Error);
    // the new preview starts without margins, unrotated and without a crop (the message box above is a
    // nested loop: the camera is looked at again after it)
    if (docCamera && HasMargins(settings))
        docCamera->SetCropMargins(settings.cutLeft, settings.cutTop, settings.cutRight, settings.cutBottom);
    settings.cropMode = 0;
    FindControl<QWidget>(this, 1007)->hide();
    return 1;
}

// --- settings command ---

bool COrvaneDlg::RunSettingsDialog(CSystemInfo& record) {
    CSystemInfoDialog dialog(this, *services_.boxes);
    dialog.SetSettings(record);
    if (dialog.exec() != QDialog::Accepted) return false;
    record = dialog.Settings();
    return true;
}

void COrvaneDlg::OnSystemSettings() {
    if (!docCamera) return;
    CSystemInfo edited = settings;
    if (!RunSettingsDialog(edited) || !docCamera) return;
    const CSystemInfo old = settings;
    settings = edited;
    LoadMessageTexts(settings.language);
    // an open merge dialog prints and combines by the settings as they are now (the print mode above all)
    if (mergeDlg) Dialogs().MergeSetSettings(*mergeDlg, settings);

    // the document camera again at a new size or format
    bool reopened = false;
    if (ShowsDocumentCamera(settings.viewMode)) {
        ProbeCameraCapabilities(settings);
        if (settings.mjpgMode != old.mjpgMode || settings.docWidth != old.docWidth ||
            settings.docHeight != old.docHeight || settings.stillCapture != old.stillCapture) {
            docCamera->SetMjpgMode(settings.mjpgMode == 1 ? 1 : 0);
            const auto [width, height] = CaptureSize(settings);
            docCamera->SetResolution(width, height);
            const int result =
                docCamera->Open(previewParent_.get(), settings.docVid, settings.docPid, "", docPreviewRect,
                                settings.stillChannel || settings.stillCapture, 0);
            if (result == 1) return;  // the camera is not there: nothing applied, nothing saved
            reopened = true;
        }
    }
    if (reopened) {
        if (!docCamera->Start()) {
            Message(kTextDocumentSizeBusy, MessageIcon::Error);
            return;
        }
        docCamera->SetRotation(docRotation);
    }
    // A reopened camera has a new preview, which starts without margins.
    if (docCamera && (MarginsDiffer(settings, old) || (reopened && HasMargins(settings))))
        docCamera->SetCropMargins(settings.cutLeft, settings.cutTop, settings.cutRight, settings.cutBottom);

    // the portrait or additional camera restarts only when both its width and its height changed
    auto restartSide = [this](const std::shared_ptr<CVideoController>& camera, int width, int height,
                              int rotation) {
        Check(1047, false);
        Check(1046, false);
        Check(1045, true);
        camera->ShowCropBox(false);
        camera->SetAutoCrop(false, false, kOtherCropSensitivity);
        camera->SetResolution(width, height);
        if (!camera->Start()) {
            Message(kTextSideSizeBusy, MessageIcon::Error);
            return false;
        }
        camera->SetRotation(rotation);
        return true;
    };
    const int view = settings.viewMode;
    if ((view == 1 || view == 5) && portraitCamera && settings.portraitWidth != old.portraitWidth &&
        settings.portraitHeight != old.portraitHeight &&
        !restartSide(portraitCamera, settings.portraitWidth, settings.portraitHeight, portraitRotation))
        return;
    if (view == 2 && extraCamera && settings.extraWidth != old.extraWidth &&
        settings.extraHeight != old.extraHeight &&
        !restartSide(extraCamera, settings.extraWidth, settings.extraHeight, extraRotation))
        return;

    if (settings.language != old.language) LoadControlTexts(settings.language);
    if (settings.orientationCheck)
        StartOrientationThread();
    else
        StopOrientationThread();
    if (settings.cropMode == 1)
        docCamera->SetAutoCrop(true, settings.multiDocument, kDocumentCropSensitivity);
    settings.Save();

    for (int id : {1035, 1037, 1036}) FindControl<QWidget>(this, id)->setEnabled(!settings.barcodeFolders);
    if (settings.barcodeFolders) {
        Check(1048, true);
        settings.readBarcodes = 1;
    }
    FindControl<QWidget>(this, 1048)->setEnabled(!settings.barcodeFolders);

    if (old.pipPreview && !settings.pipPreview && docCamera && (view == 3 || view == 4)) {
        settings.viewMode = 0;
        docCamera->CloseSubVideo();
    }
    SyncCropRadios();
}

// --- page-orientation thread ---

void COrvaneDlg::StartOrientationThread() {
    if (orientationThread) return;
    orientation::OrientationThreadHooks hooks;
    hooks.templatePath = platform::JoinPath(platform::ExecutableDir(), orientation::kOrientationTemplateName);
    hooks.makeDetector = services_.orientationDetector;
    hooks.wait = services_.orientationWait;
    // The thread holds the controller weakly: it grabs only while the window still has it.
    hooks.grabFrame = [camera = std::weak_ptr<CVideoController>(docCamera)](cv::Mat* frame) {
        const std::shared_ptr<CVideoController> c = camera.lock();
        if (!c) return false;
        *frame = c->GetFrame();
        return true;
    };
    hooks.post = [this](int wParam, int lParam) { Post(WM_ORIENTATION_RESULT, wParam, lParam); };
    orientationThread = std::make_unique<orientation::OrientationThread>(std::move(hooks));
}

void COrvaneDlg::StopOrientationThread() {
    if (!orientationThread) return;
    orientationThread->Stop();
    orientationThread.reset();
}

int64_t COrvaneDlg::OnOrientationResult(uintptr_t wParam, intptr_t lParam) {
    if (wParam == 0) {
        // The thread ended by itself: wait for its last steps. A notice of an earlier thread that was
        // stopped and replaced in the meantime leaves the running one alone.
        if (orientationThread && orientationThread->JoinEnded()) orientationThread.reset();
        return 0;
    }
    if (wParam == 1 && docCamera) {
        docRotation = static_cast<int>((docRotation - lParam % 360 + 360) % 360);
        docCamera->SetRotation(docRotation);
    }
    return 0;
}
