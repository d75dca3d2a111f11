#pragma once
// The dialogs the main window's capture commands open: the merge dialog, the multi-page PDF/TIFF
// dialog, the continuous-shooting dialog (modeless, kept by the window) and the recording and OCR job
// dialogs (modal). The commands reach them only through this interface, so tests put recording doubles
// in their place. GUI thread only.
#include <QDialog>
#include <QRect>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "CSystemInfo.h"
#include "dialogs/capture/CaptureDialogServices.h"

class COrvaneDlg;
class CVideoController;

// What the recording dialog needs: the size to record at, the placement over the preview, the output
// path and the controller of the camera shown (shared, so the dialog keeps it alive while it records;
// may be null).
struct RecordingRequest {
    int width = 0;
    int height = 0;
    int language = 0;
    QRect screenRect;
    std::string file;
    std::shared_ptr<CVideoController> camera;
};

// The OCR job: the page image, mode 0 (with the settings) or 1 (English, a grey image), the output path.
struct OcrRequest {
    cv::Mat image;
    int mode = 0;
    int language = 0;
    CSystemInfo settings;
    std::string file;
};

// How the OCR job ended: the job's state and the path it wrote (".doc", or ".txt" after the fallback).
struct OcrOutcome {
    int state = 0;
    std::string file;
};

class ICaptureDialogs {
public:
    virtual ~ICaptureDialogs() = default;

    // The merge dialog (stacked 1: one picture above the other) for window in the UI language, not yet
    // shown; it tells window when it ends and deletes itself. Null when it cannot be made.
    virtual QDialog* NewMergeDialog(COrvaneDlg& window, int stacked, int language) = 0;
    virtual void MergeSetSettings(QDialog& dialog, const CSystemInfo& settings) = 0;
    virtual void MergeAddImage(QDialog& dialog, const std::string& file) = 0;
    virtual void MergeSetBaseName(QDialog& dialog, const std::string& baseName) = 0;
    // Creates the dialog's window (texts and slot layout) once its files and name are set, before it is
    // shown.
    virtual void MergeCreate(QDialog& dialog) = 0;
    // Redraws the slots after files were added.
    virtual void MergeRefresh(QDialog& dialog) = 0;

    // The multi-page dialog (mode 0 PDF, 1 TIFF) with its settings copy and output file, not yet shown;
    // the window owns it. Null when it cannot be made.
    virtual std::unique_ptr<QDialog> NewMultiPageDialog(COrvaneDlg& window, int mode, int language,
                                                        const CSystemInfo& settings,
                                                        const std::string& outputFile) = 0;
    virtual void MultiPageAddFile(QDialog& dialog, const std::string& file) = 0;

    // The continuous-shooting dialog watching camera (kind 0 the document camera, 1 another camera; may
    // be null), not yet shown; the window owns it, and deleting it ends its worker. The dialog's worker
    // shares the controller, so a grab in flight keeps it alive. Null when it cannot be made.
    virtual std::unique_ptr<QDialog> NewContinuousDialog(COrvaneDlg& window, float interval, int language,
                                                         std::shared_ptr<CVideoController> camera,
                                                         int cameraKind) = 0;
    // The capture the continuous-shooting dialog asked for wrote at least one file: it counts the shot.
    virtual void ContinuousShotWritten(QDialog& dialog) = 0;
    // A capture could not be saved: the dialog's series stops (its Pause).
    virtual void ContinuousSaveFailed(QDialog& dialog) = 0;
    // The dialog asks for pictures (between its Start and its Pause or Stop): a request it made before
    // it stopped, still queued, takes none.
    virtual bool ContinuousShooting(QDialog& dialog) = 0;

    // Runs the recording dialog modally. True when it recorded a video and finished its file (false when
    // nothing was recorded or a write failed).
    virtual bool RunRecordingDialog(COrvaneDlg& window, const RecordingRequest& request) = 0;
    // The camera of the running recording dialog was unplugged: the dialog stops the recording (finishing
    // its file), says so and closes, so RunRecordingDialog returns. Nothing when no recording dialog runs.
    virtual void RecordingCameraRemoved() = 0;

    // Runs the OCR job dialog modally.
    virtual OcrOutcome RunOcrDialog(COrvaneDlg& window, const OcrRequest& request) = 0;
};

// The desktop's dialogs; services go to the merge, multi-page and continuous-shooting dialogs (null
// members: the desktop's own).
std::unique_ptr<ICaptureDialogs> MakeDesktopCaptureDialogs(CaptureDialogServices services = {});
