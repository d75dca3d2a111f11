#include "main/CaptureDialogs.h"

#include "COCRProgressDlg.h"
#include "main/COrvaneDlg.h"

namespace {

class DesktopCaptureDialogs : public ICaptureDialogs {
public:
    // The merge, multi-page, continuous-shooting and recording dialogs are not in this build yet: none
    // is made, so the commands go on without them.
    QDialog* NewMergeDialog(COrvaneDlg&, int, int) override { return nullptr; }
    void MergeSetSettings(QDialog&, const CSystemInfo&) override {}
    void MergeAddImage(QDialog&, const std::string&) override {}
    void MergeSetBaseName(QDialog&, const std::string&) override {}
    void MergeRefresh(QDialog&) override {}
    std::unique_ptr<QDialog> NewMultiPageDialog(COrvaneDlg&, int, int, const CSystemInfo&,
                                                const std::string&) override {
        return nullptr;
    }
    void MultiPageAddFile(QDialog&, const std::string&) override {}
    std::unique_ptr<QDialog> NewContinuousDialog(COrvaneDlg&, float, int, CVideoController*, int) override {
        return nullptr;
    }
    void RunRecordingDialog(COrvaneDlg&, const RecordingRequest&) override {}

    OcrOutcome RunOcrDialog(COrvaneDlg& window, const OcrRequest& request) override {
        COCRProgressDlg dlg(&window, request.language, request.mode, window.Opener());
        dlg.SetImage(request.image);
        if (request.mode == 0) dlg.SetSettings(request.settings);
        dlg.SetFilePath(request.file);
        dlg.exec();
        OcrOutcome outcome;
        outcome.state = dlg.GetState();
        dlg.GetFilePath(&outcome.file);
        return outcome;
    }
};

}  // namespace

std::unique_ptr<ICaptureDialogs> MakeDesktopCaptureDialogs() {
    return std::make_unique<DesktopCaptureDialogs>();
}
