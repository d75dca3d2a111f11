/*
 * Desktop implementation of ICaptureDialogs, created by MakeDesktopCaptureDialogs with a services
 * bundle that it passes on to each dialog it builds. The merge, multi-page and continuous-shooting
 * dialogs are built as children of the main window, and the window then drives them through
 * methods that take a plain QDialog&. Each such method casts with qobject_cast and does nothing
 * for a dialog of another type. The recording and OCR dialogs run modally through exec and hand
 * back their result on return. The recording dialog is tracked so that a camera removal can be
 * passed on while it runs.
 */
#include "main/CaptureDialogs.h"

#include <QPointer>

#include "COCRProgressDlg.h"
#include "dialogs/capture/CCVideoToFile.h"
#include "dialogs/capture/CContinuousShootDlg.h"
#include "dialogs/capture/CMultiPageDlg.h"
#include "dialogs/capture/CShowImageDlg.h"
#include "dialogs/capture/DialogCamera.h"
#include "main/COrvaneDlg.h"
#include "main/SaveFailure.h"

namespace {

class DesktopCaptureDialogs : public ICaptureDialogs {
public:
    explicit DesktopCaptureDialogs(CaptureDialogServices services) : services_(std::move(services)) {}

    // The merge dialog stays above the main window (its parent) and ends itself; the window keeps only a
    // guarded pointer.
    QDialog* NewMergeDialog(COrvaneDlg& window, int stacked, int language) override {
        auto* dialog = new CShowImageDlg(stacked, &window, language, services_);
        // Passing the dialog's own window flags to setParent keeps it a separate window that
        // belongs to the main window, instead of becoming an embedded child widget.
        dialog->setParent(&window, dialog->windowFlags());
        return dialog;
    }
    void MergeSetSettings(QDialog& dialog, const CSystemInfo& settings) override {
        if (auto* merge = qobject_cast<CShowImageDlg*>(&dialog)) merge->SetSettings(settings);
    }
    void MergeAddImage(QDialog& dialog, const std::string& file) override {
        if (auto* merge = qobject_cast<CShowImageDlg*>(&dialog)) merge->AddImage(file);
    }
    void MergeSetBaseName(QDialog& dialog, const std::string& baseName) override {
        if (auto* merge = qobject_cast<CShowImageDlg*>(&dialog)) merge->SetBaseName(baseName);
    }
    void MergeCreate(QDialog& dialog) override {
        if (auto* merge = qobject_cast<CShowImageDlg*>(&dialog)) merge->OnInitDialog();
    }
    void MergeRefresh(QDialog& dialog) override { dialog.update(); }

    // The multi-page dialog stays above the main window (its parent); the window deletes it when it
    // reports its end.
    std::unique_ptr<QDialog> NewMultiPageDialog(COrvaneDlg& window, int mode, int language,
                                                const CSystemInfo& settings,
                                                const std::string& outputFile) override {
        auto dialog = std::make_unique<CMultiPageDlg>(&window, mode, language, services_);
        dialog->setParent(&window, dialog->windowFlags());
        dialog->SetSettings(settings);
        dialog->SetFileName(outputFile);
        // A failed OnInitDialog returns nullptr, and the unique_ptr destroys the half-built
        // dialog.
        if (!dialog->OnInitDialog()) return nullptr;
        return dialog;
    }
    void MultiPageAddFile(QDialog& dialog, const std::string& file) override {
        if (auto* pages = qobject_cast<CMultiPageDlg*>(&dialog)) pages->AddFile(file);
    }

    std::unique_ptr<QDialog> NewContinuousDialog(COrvaneDlg& window, float interval, int language,
                                                 std::shared_ptr<CVideoController> camera,
                                                 int cameraKind) override {
        auto dialog = std::make_unique<CContinuousShootDlg>(&window, interval, language, services_);
        dialog->setParent(&window, dialog->windowFlags());
        // A null camera leaves the dialog without one; otherwise the controller is wrapped in a
        // ControllerCamera.
        if (camera) dialog->SetCamera(std::make_shared<ControllerCamera>(std::move(camera)));
        dialog->SetCameraKind(cameraKind);
        if (!dialog->OnInitDialog()) return nullptr;
        return dialog;
    }
    void ContinuousShotWritten(QDialog& dialog) override {
        if (auto* shoot = qobject_cast<CContinuousShootDlg*>(&dialog)) shoot->OnShotWritten();
    }
    void ContinuousSaveFailed(QDialog& dialog) override {
        if (auto* shoot = qobject_cast<CContinuousShootDlg*>(&dialog)) shoot->OnSaveFailed();
    }
    bool ContinuousShooting(QDialog& dialog) override {
        // a dialog of another kind has no series to stop
        auto* shoot = qobject_cast<CContinuousShootDlg*>(&dialog);
        return !shoot || shoot->Shooting();
    }

    bool RunRecordingDialog(COrvaneDlg& window, const RecordingRequest& request) override {
        RecordingDialogServices recording;
        // Only the message boxes from the services bundle go to the recording dialog.
        recording.boxes = services_.boxes;
        CCVideoToFile dialog(&window, request.width, request.height, request.language, recording);
        dialog.SetFilePath(request.file);
        if (request.camera) dialog.SetCamera(std::make_shared<ControllerCamera>(request.camera));
        dialog.SetPlacement(request.screenRect);
        if (!dialog.OnInitDialog()) return false;
        // The previous pointer is saved and restored around exec, so a nested run hands
        // camera-removal events back to the outer dialog. The QPointer becomes null if a dialog is
        // destroyed.
        QPointer<CCVideoToFile> before = recording_;
        recording_ = &dialog;
        dialog.exec();
        recording_ = before;
        return dialog.Recorded();
    }
    // Does nothing when no recording dialog is running.
    void RecordingCameraRemoved() override {
        if (recording_) recording_->OnCameraRemoved();
    }

    OcrOutcome RunOcrDialog(COrvaneDlg& window, const OcrRequest& request) override {
        COCRProgressDlg dlg(&window, request.language, request.mode, window.Opener());
        // The failure text captures the language by value and builds the message from the folder
        // of the path and the diagnosis of the error.
        dlg.SetWriteFailureText([language = request.language](const std::string& path, int error) {
            return QString::fromStdString(
                OcrFailureText(language, SaveFailureFolder(path), DiagnoseSaveFailure(path, error)));
        });
        dlg.SetImage(request.image);
        // Settings are passed to the OCR dialog only in mode 0.
        if (request.mode == 0) dlg.SetSettings(request.settings);
        dlg.SetFilePath(request.file);
        dlg.exec();
        OcrOutcome outcome;
        outcome.state = dlg.GetState();
        dlg.GetFilePath(&outcome.file);
        return outcome;
    }

private:
    CaptureDialogServices services_;
    QPointer<CCVideoToFile> recording_;
};

}  // namespace

std::unique_ptr<ICaptureDialogs> MakeDesktopCaptureDialogs(CaptureDialogServices services) {
    return std::make_unique<DesktopCaptureDialogs>(std::move(services));
}
