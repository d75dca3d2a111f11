// The capture commands: capture to files, to PDF, print, text recognition, video recording and
// continuous shooting, with the capture-mode boxes, the colour and naming radios and the shutter sound.
#include <QCheckBox>
#include <QLineEdit>
#include <cstdio>
#include <filesystem>

#include <opencv2/core.hpp>

#include "ControlIds.h"
#include "ImagingCommon.h"
#include "OcrJobWorker.h"
#include "QtPrintBackend.h"
#include "VideoController.h"
#include "controls/CMyComboBox.h"
#include "dialogs/CCustomFileNameDlg.h"
#include "files/ImageFiles.h"
#include "files/PdfWriter.h"
#include "main/COrvaneDlg.h"
#include "main/CaptureDialogs.h"
#include "main/SaveFailure.h"
#include "main/ShutterSound.h"
#include "PathUtils.h"
#include "page/PageRegion.h"
#include "print/PrintModule.h"
#include "save/CaptureSaving.h"
#include "save/ImageSaver.h"

namespace {

using imaging::MessageIcon;

constexpr int kTextNoBarcode = 4;
constexpr int kTextTiffBusy = 5;
constexpr int kTextPdfBusy = 6;
constexpr int kTextMergeBusy = 9;
constexpr int kTextOneDevice = 12;

// The folder part of path, up to and including its last '/'.
std::string FolderPart(const std::string& path) {
    // The folder is everything up to and including the last '/': "scans/a/IMG1.jpg" gives
    // "scans/a/", and a name with no '/' gives an empty folder.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The text after the last '.' of the file name; empty when it has none.
std::string ExtensionOf(const std::string& path) {
    // A '.' that comes before the last '/' belongs to a folder name, so "my.dir/file" gives no
    // extension, while "x/y.tga" gives "tga".
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

// path with the extension of its file name replaced by ".pdf" (or ".jpg"), as the PDF writer names it.
std::string Beside(const std::string& path, const char* extension) {
    // The writer's own name for path is taken, and its last four characters are replaced by
    // extension, so extension must carry its own dot.
    CPdfWriter writer;
    writer.SetFileName(path);
    std::string pdf = writer.GetFileName();
    return pdf.substr(0, pdf.size() - 4) + extension;
}

void RemoveFile(const std::string& path) {
    // The error_code overload reports a failure such as a missing file through ec instead of
    // throwing, and the result is ignored.
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

// --- shared steps ---

bool COrvaneDlg::BeginCommand(bool sound) {
    // Without a document camera no command runs: nothing is read from the controls and no sound
    // plays.
    if (!docCamera) return false;
    // The control values are read into the members before the naming state is synced, so a name
    // taken next follows what the window shows.
    UpdateData(true);
    SyncNamingState();
    if (sound) PlayShutterSound();
    return true;
}

void COrvaneDlg::ReportRefusedFolder() {
    // An empty refusedFolder means no folder was refused, so nothing is shown.
    if (!settings.refusedFolder.empty())
        CommandMessage(ForeignFolderText(settings.language, settings.refusedFolder), MessageIcon::Error);
}

std::string COrvaneDlg::TakeTempName() {
    const std::string name = settings.GetTempName();
    // An empty name means no name could be given; the refused folder, if any, is reported here so
    // callers only need to return.
    if (name.empty()) ReportRefusedFolder();
    return name;
}

std::string COrvaneDlg::TakeOutputName() {
    const std::string name = settings.GetOutputName(services_.askName);
    if (name.empty()) ReportRefusedFolder();
    // In prefix mode the record moves past names already on disk and leaves the value it used in its
    // counter: the window's counter follows, so the next capture starts after it.
    if (!name.empty() && settings.namingMode == 0 && shownCounter != settings.counter) {
        shownCounter = settings.counter;
        // The new counter is pushed back into the counter edit.
        UpdateData(false);
    }
    return name;
}

void COrvaneDlg::AdvanceCounter() {
    // The stored counter and the shown counter each step through NextCounter, so both move on by
    // one capture.
    settings.counter = CSystemInfo::NextCounter(settings.counter);
    shownCounter = CSystemInfo::NextCounter(shownCounter);
    UpdateData(false);
}

std::string COrvaneDlg::BarcodeNamed(const std::string& name, const std::vector<std::string>& codes,
                                     const std::string& extension) {
    // When barcode reading is off, the counter or date name is kept. Otherwise the first code
    // names the file in the same folder: for "scans/IMG0007", code "A12" and ".pdf", the name is
    // FreeOutputName("scans/A12") + ".pdf".
    if (!settings.readBarcodes) return name + extension;
    if (!codes.empty() && imaging::IsUsableName(codes.front()))
        return imaging::FreeOutputName(FolderPart(name) + codes.front()) + extension;
    // When no code was read or the first one is unusable as a name, the user is told and the
    // ordinary name is kept.
    Message(kTextNoBarcode, MessageIcon::Error);
    return name + extension;
}

bool COrvaneDlg::AddToMultiPage(const std::vector<std::string>& written,
                                const std::vector<std::string>& codes, int mode) {
    // The collection dialog is made only when none is open, on the first file. Later files and
    // later captures are added to the same dialog, and an empty written list does nothing and
    // returns true.
    for (const std::string& file : written) {
        if (!multiPageDlg) {
            std::string name = TakeOutputName();
            if (name.empty()) return false;
            name = BarcodeNamed(name, codes, mode == 0 ? ".pdf" : ".tif");
            // The dialog is made with mode 0 for PDF and mode 1 for TIFF, matching the ".pdf" or
            // ".tif" name chosen above.
            multiPageDlg = Dialogs().NewMultiPageDialog(*this, mode, settings.language, settings, name);
            if (!multiPageDlg) return false;
            // multiPageOutput_ keeps the output name the collection writes to.
            multiPageOutput_ = name;
            // it opens without the focus, which stays here with the capture keys (see TranslateAccelerator)
            multiPageDlg->show();
            activateWindow();
            // The strip's entry for the collected output uses the first written file as its
            // picture.
            AddThumbnail(name, 0, written.front());
        }
        Dialogs().MultiPageAddFile(*multiPageDlg, file);
    }
    return true;
}

void COrvaneDlg::ThumbnailsOf(const std::vector<std::string>& written) {
    for (const std::string& file : written) {
        const std::string extension = ExtensionOf(file);
        // The comparison is case-sensitive, so "TGA" or "RAS" files take the ordinary branch.
        if (extension == "tga" || extension == "ras") {
            // the strip cannot show these: the JPEG written beside the file stands in for it, then goes
            const std::string jpeg = Beside(file, ".jpg");
            AddThumbnail(file, 0, jpeg);
            RemoveFile(jpeg);
        } else {
            AddThumbnail(file, 0);
        }
    }
}

void COrvaneDlg::CommandMessage(const std::string& text, MessageIcon icon) {
    // While a message box is up, its nested loop can reach here again; a second message arriving
    // then is dropped, not stacked.
    if (commandMessageShown_) return;
    commandMessageShown_ = true;
    services_.boxes->ShowMessage(text, std::string(), icon);
    commandMessageShown_ = false;
}

void COrvaneDlg::ReportSaveFailure(const std::string& path, int error) {
    // The continuous-shooting dialog, when open, is told of the failure before the message box
    // appears.
    if (continuousDlg) Dialogs().ContinuousSaveFailed(*continuousDlg);
    const SaveFailureReason reason = DiagnoseSaveFailure(path, error);
    CommandMessage(SaveFailureText(settings.language, SaveFailureFolder(path), reason), MessageIcon::Error);
}

bool COrvaneDlg::CropBoxReady() {
    // view 5 stacks two whole pictures: no crop box takes part
    if (settings.cropMode != 2 || settings.viewMode == 5) return true;
    int* rotation = nullptr;
    const auto* camera = CameraOfView(&rotation);
    // A missing camera is not refused here; the command's own camera checks deal with it.
    if (!camera || !*camera) return true;
    PreviewRect box{};
    // The box must have positive width and height: a box with left equal to right counts as no
    // box.
    if ((*camera)->GetCropBoxRect(&box) && box.left < box.right && box.top < box.bottom) return true;
    CommandMessage(NoCropBoxText(settings.language), MessageIcon::Information);
    return false;
}

ICaptureDialogs& COrvaneDlg::Dialogs() {
    return *services_.dialogs;
}

imaging::PrintBackend& COrvaneDlg::Printer() {
    // When no printer was supplied, one is made on first use and kept in ownPrinter_, which owns
    // it; services_.printer points into it from then on.
    if (!services_.printer) {
        ownPrinter_ = std::make_unique<QtPrintBackend>(this);
        services_.printer = ownPrinter_.get();
    }
    return *services_.printer;
}

void COrvaneDlg::DeleteTempImages() {
    // Relative names would hit whatever folder is current when no temporary folder of ours exists.
    if (tempFolder.empty()) return;
    // Both temporary pictures are removed, and a file that is not there is ignored.
    for (const char* name : {"tmp.bmp", "tmp.jpg"}) RemoveFile(tempFolder + name);
}

void COrvaneDlg::PlayShutterSound() {
    // No sound plays when sound is off or when there is no temporary folder to hold the sound
    // file.
    if (!settings.playSound || tempFolder.empty()) return;
    const std::string path = tempFolder + "paizhao.wav";
    // Nothing plays when the sound file cannot be made ready.
    if (EnsureShutterSoundFile(path)) services_.playSound(path);
}

// --- the commands ---

bool COrvaneDlg::OnCapture() {
    // The crop box is checked before BeginCommand, so a refusal comes before the shutter sound.
    if (!CropBoxReady() || !BeginCommand(true)) return false;
    // While any of the merge (1035), PDF (1036) or TIFF (1037) boxes is ticked, pictures go to
    // temporary names, and the collected output takes the output name later.
    const bool collecting = IsChecked(1037) || IsChecked(1036) || IsChecked(1035);
    const std::string baseName = collecting ? TakeTempName() : TakeOutputName();
    if (baseName.empty()) return false;
    std::vector<cv::Mat> images;
    GrabImages(images);
    // Nothing grabbed means nothing was written, so the counter stays and false is returned.
    if (images.empty()) return false;

    UpdateData(true);
    CImageSaver saver(settings.language);
    saver.SetNotifier(services_.boxes);
    saver.SetSettings(settings);
    std::vector<std::string> written;
    // A write failure is reported, but the files that were written still go on to the steps below.
    saver.SaveImages(&images, baseName, &written);
    const CImageSaver::WriteFailure& failure = saver.LastWriteFailure();
    if (!failure.path.empty()) ReportSaveFailure(failure.path, failure.error);
    const std::vector<std::string> codes = saver.BarcodeTexts();

    if (IsChecked(1035) && !written.empty()) {
        // Images go into an open merge dialog. Otherwise a merge dialog is made, named, and fed
        // these first images.
        if (mergeDlg) {
            for (const std::string& file : written) Dialogs().MergeAddImage(*mergeDlg, file);
        } else {
            std::string name = TakeOutputName();
            // A refused name still returns true, because pictures were written; the counter is not
            // advanced.
            if (name.empty()) return true;
            name = BarcodeNamed(name, codes, std::string());
            if (QDialog* dialog = Dialogs().NewMergeDialog(*this, 1, settings.language)) {
                Dialogs().MergeSetSettings(*dialog, settings);
                for (const std::string& file : written) Dialogs().MergeAddImage(*dialog, file);
                Dialogs().MergeSetSettings(*dialog, settings);
                Dialogs().MergeSetBaseName(*dialog, name);
                Dialogs().MergeCreate(*dialog);
                mergeDlg = dialog;
                dialog->show();
                activateWindow();
            }
        }
        // The merge dialog refreshes after either path, whether it was just made or already open.
        if (mergeDlg) Dialogs().MergeRefresh(*mergeDlg);
    }
    // When a collection dialog cannot be started, the command returns before the counter advances
    // and before the temporary pictures are removed.
    if (IsChecked(1036) && !AddToMultiPage(written, codes, 0)) return true;
    if (IsChecked(1037) && !AddToMultiPage(written, codes, 1)) return true;
    // Only plain captures, with no merge and no PDF or TIFF collection, put each written file into
    // the strip.
    if (settings.mergeMode == 0 && settings.pdfOrTiff == 0) ThumbnailsOf(written);
    // a capture that wrote nothing leaves its number to the next one
    if (!written.empty()) AdvanceCounter();
    DeleteTempImages();
    return !written.empty();
}

// The shutter sound waits until a name has been taken, so a refused name is silent.
void COrvaneDlg::OnCaptureToPdf() {
    if (!CropBoxReady() || !BeginCommand(false)) return;
    const bool collecting = IsChecked(1037) || IsChecked(1036) || IsChecked(1035);
    const std::string baseName = collecting ? TakeTempName() : TakeOutputName();
    if (baseName.empty()) return;
    PlayShutterSound();
    std::vector<cv::Mat> images;
    GrabImages(images);
    if (images.empty()) return;

    // Pictures for PDF are always saved in format 0; the user's format is put back as soon as the
    // save is done.
    const int format = settings.imageFormat;
    settings.imageFormat = 0;
    CImageSaver saver(settings.language);
    saver.SetNotifier(services_.boxes);
    saver.SetSettings(settings);
    std::vector<std::string> written;
    saver.SaveImages(&images, baseName, &written);
    settings.imageFormat = format;
    // the first file of the command that could not be written, image or PDF
    CImageSaver::WriteFailure failure = saver.LastWriteFailure();

    // With the PDF box ticked, the pictures join the multi-page PDF collection instead of becoming
    // one PDF each.
    if (IsChecked(1036)) {
        if (!failure.path.empty()) ReportSaveFailure(failure.path, failure.error);
        if (!AddToMultiPage(written, saver.BarcodeTexts(), 0)) return;
    } else {
        CPrintModule pdf(settings.language, &Printer());
        pdf.SetSettings(PrintSettings::From(settings));
        std::string pdfFailure;  // the first PDF that failed for another reason than its write
        for (const std::string& file : written) {
            // A result of 1 means the PDF was written. Its strip entry uses the picture, which is
            // removed only after AddThumbnail has been given it.
            if (pdf.SaveImageAsPdf(file) == 1) {
                AddThumbnail(Beside(file, ".pdf"), 0, file);
                RemoveFile(file);
                continue;
            }
            // no PDF: the picture stays, and the strip shows it under its own name
            const std::string name = Beside(file, ".pdf");
            // Write failures join the command's first failure. Any other cause keeps only the
            // first text built.
            if (pdf.PdfFailure().cause == imaging::PdfFailureCause::Write) {
                if (failure.path.empty()) failure = {name, pdf.PdfFailure().writeError};
            } else if (pdfFailure.empty()) {
                pdfFailure = FileNotWrittenText(settings.language, name) + "\n" +
                             PdfFailureText(settings.language, name, pdf.PdfFailure());
            }
            AddThumbnail(file, 0);
        }
        // At most one message is shown: a write failure takes precedence over another PDF failure.
        if (!failure.path.empty())
            ReportSaveFailure(failure.path, failure.error);
        else if (!pdfFailure.empty())
            CommandMessage(pdfFailure, MessageIcon::Error);
    }
    // The counter advances once pictures were written, even when none of the PDFs succeeded.
    if (!written.empty()) AdvanceCounter();
}

void COrvaneDlg::OnPrint() {
    if (!CropBoxReady() || !BeginCommand(true)) return;
    std::vector<cv::Mat> images;
    GrabImages(images);
    if (images.empty()) return;

    UpdateData(true);
    // The print module is built before the naming mode changes, and its settings are set after, so
    // they carry naming mode 1.
    CPrintModule printer(settings.language, &Printer());
    // always named by date and time; the radios bring the naming mode back at the next command
    settings.namingMode = 1;
    // Unlike TakeOutputName, no name dialog is offered here.
    const std::string baseName = settings.GetOutputName();
    printer.SetSettings(PrintSettings::From(settings));
    if (baseName.empty()) {
        ReportRefusedFolder();
        return;
    }
    CImageSaver saver(settings.language);
    std::vector<std::string> written;
    saver.SaveImages(&images, baseName, &written);
    const CImageSaver::WriteFailure& failure = saver.LastWriteFailure();
    if (!failure.path.empty()) ReportSaveFailure(failure.path, failure.error);
    // Each written file is printed in turn and stays on disk; no thumbnail is added and the
    // counter does not move.
    for (const std::string& file : written) printer.Print(file);
}

void COrvaneDlg::OnRecognize() {
    const int view = settings.viewMode;
    // In views 1, 2 and 5 the command does no more than BeginCommand's sound; no text is read.
    if (view == 1 || view == 2 || view == 5) {
        BeginCommand(true);
        return;
    }
    if (!CropBoxReady() || !BeginCommand(true)) return;
    CImageSaver saver(settings.language);
    const std::string baseName = TakeOutputName();
    // the name dialog is modal: the camera is looked at again after it
    if (baseName.empty() || !docCamera) return;
    cv::Mat frame = docCamera->GetFrame();

    UpdateData(true);
    // The changes below are made on a copy, so the window's own settings are untouched.
    CSystemInfo copy = settings;
    PreviewRect box{};
    // When the camera has a crop box, its rectangle becomes the crop area of the copy.
    if (docCamera->GetCropBoxRect(&box)) copy.cropRect = IntRect{box.left, box.top, box.right, box.bottom};
    // Without cropping, text is read inside the page found on the frame when what was found is the page
    // (the desk around a page holds no text, and the page comes out upright); when the paper goes on
    // beyond it (a ruled table or a picture on a page whose edge does not show), or nothing was found,
    // the whole frame is read.
    if (copy.cropMode == 0) {
        cv::RotatedRect found;
        if (CImageSaver::FindDocument(frame, &found) && ocr::PageRegion::IsPage(frame, found))
            copy.cropMode = 1;
    }
    // Shadow removal, deformation repair, colour conversion, marks and multi-document splitting
    // are all turned off for reading text.
    copy.removeShadow = 0;
    copy.repairDeformation = 0;
    copy.colorMode = 0;
    copy.dateMark = 0;
    copy.customMark = 0;
    copy.multiDocument = false;
    saver.SetSettings(copy);
    std::vector<cv::Mat> images;
    saver.ProcessFrame(&frame, &images, cv::Mat());
    if (images.empty()) return;
    // Of the processed images, the one with the most pixels is read; the products are taken in 64
    // bits. For example, 2000x1500 (3,000,000) is chosen over 1200x900.
    const cv::Mat* chosen = &images.front();
    for (const cv::Mat& image : images)
        if (static_cast<int64_t>(image.rows) * image.cols > static_cast<int64_t>(chosen->rows) * chosen->cols)
            chosen = &image;

    OcrRequest request;
    request.file = baseName + ".doc";
    request.language = settings.language;
    // English reading gets a grey image with mode 1; otherwise the colour image goes with mode 0
    // and the settings.
    if (settings.englishOcr) {
        request.image = imaging::ToGrey(*chosen);
        request.mode = 1;
    } else {
        request.image = *chosen;
        request.mode = 0;
        request.settings = settings;
    }
    const OcrOutcome outcome = Dialogs().RunOcrDialog(*this, request);
    // Only an outcome in the writing state with a file name gets a strip entry (kind 1) and a new
    // number.
    if (outcome.state == ocr::kOcrWriting && !outcome.file.empty()) {
        AddThumbnail(outcome.file, 1);
        AdvanceCounter();
    }
}

void COrvaneDlg::OnRecordVideo() {
    if (!BeginCommand(false)) return;
    const int view = settings.viewMode;
    // Recording needs one camera: view 0, 1 or 2, or view 3 or 4 shown as picture-in-picture.
    const bool oneCamera =
        view == 0 || view == 1 || view == 2 || ((view == 3 || view == 4) && settings.pipPreview);
    if (!oneCamera) {
        Message(kTextOneDevice, MessageIcon::Error);
        return;
    }
    RecordingRequest request;
    // The preview area in screen coordinates.
    request.screenRect =
        QRect(mapToGlobal(QPoint(previewArea.left, previewArea.top)),
              QSize(previewArea.right - previewArea.left, previewArea.bottom - previewArea.top));
    // The size follows the camera shown: portrait for view 1, additional for view 2, document
    // otherwise.
    request.width = view == 1 ? settings.portraitWidth : view == 2 ? settings.extraWidth : settings.docWidth;
    request.height = view == 1   ? settings.portraitHeight
                     : view == 2 ? settings.extraHeight
                                 : settings.docHeight;
    request.language = settings.language;

    const std::string baseName = TakeOutputName();
    if (baseName.empty()) return;
    const std::string picture = baseName + ".jpg";
    std::vector<cv::Mat> images;
    GrabImages(images);
    // A still from the cameras becomes the video's strip picture and is removed once used.
    if (!images.empty()) imaging::SaveJpegWithDpi(picture, images.front(), nullptr, 96, 96, 90);
    const int format = settings.videoFormat;
    // videoFormat 1 gives ".avi", 2 gives ".wmv", and any other value gives ".asf".
    request.file = baseName + (format == 1 ? ".avi" : format == 2 ? ".wmv" : ".asf");

    const bool fromPortrait = view == 1 && portraitCamera;
    const bool fromExtra = view == 2 && extraCamera;
    // When the side camera for view 1 or 2 is absent, the document camera records.
    request.camera = fromPortrait ? portraitCamera : fromExtra ? extraCamera : docCamera;
    // recordingCamera lets the device-change handling tell the running dialog that its camera is
    // gone.
    recordingCamera = request.camera;
    const bool finished = Dialogs().RunRecordingDialog(*this, request);
    // Both references are dropped before the cameras are looked at again, so a controller taken
    // away during the dialog is not kept alive here.
    recordingCamera.reset();
    request.camera.reset();
    // an unplug while the dialog ran may have taken the cameras away
    if (fromPortrait && portraitCamera)
        portraitCamera->SetResolution(settings.portraitWidth, settings.portraitHeight);
    if (fromExtra && extraCamera) extraCamera->SetResolution(settings.extraWidth, settings.extraHeight);

    // a video whose writing failed gets neither a thumbnail nor a number
    std::error_code ec;
    // A video counts as recorded only when the dialog finished and the file exists as a regular
    // file.
    const bool recorded = finished && std::filesystem::is_regular_file(request.file, ec);
    if (recorded) AddThumbnail(request.file, 0, picture);
    RemoveFile(picture);

    // With box 1046 ticked, automatic cropping is turned back on and crop mode becomes 1.
    const bool autoCrop = IsChecked(1046);
    if (docCamera) {
        docCamera->SetRotation(docRotation);
        if (autoCrop) {
            settings.cropMode = 1;
            docCamera->SetAutoCrop(true, settings.multiDocument, kDocumentCropSensitivity);
        }
    }
    if (portraitCamera) {
        portraitCamera->SetRotation(portraitRotation);
        if (autoCrop) {
            // the portrait camera's automatic crop ends with a recording
            settings.cropMode = 1;
            portraitCamera->SetAutoCrop(false, true, kOtherCropSensitivity);
        }
    }
    if (recorded) AdvanceCounter();
}

void COrvaneDlg::OnContinuousShootButton() {
    UpdateData(true);
    // Only one continuous-shooting dialog is open at a time.
    if (continuousDlg) return;
    std::shared_ptr<CVideoController> camera = docCamera;
    int kind = 0;
    // Views 1 and 5 shoot from the portrait camera and view 2 from the additional one, both as
    // kind 1; every other view uses the document camera as kind 0.
    if (settings.viewMode == 1 || settings.viewMode == 5) {
        camera = portraitCamera;
        kind = 1;
    } else if (settings.viewMode == 2) {
        camera = extraCamera;
        kind = 1;
    }
    continuousDlg = Dialogs().NewContinuousDialog(*this, shootInterval, settings.language, camera, kind);
    if (!continuousDlg) return;
    continuousDlg->show();
    // centred over the preview, its bottom edge on the preview's bottom edge
    const QSize size = continuousDlg->frameGeometry().size();
    const QPoint bottom = mapToGlobal(QPoint((previewArea.left + previewArea.right) / 2, previewArea.bottom));
    continuousDlg->move(bottom.x() - size.width() / 2, bottom.y() - size.height());
}

// --- capture modes ---

void COrvaneDlg::OnMergeCheck() {
    // Without a document camera the merge box cannot stay ticked.
    if (!docCamera) {
        Check(1035, false);
        return;
    }
    // Merging is refused while a PDF or TIFF collection dialog is open.
    if (IsChecked(1036) && multiPageDlg) {
        Check(1035, false);
        Message(kTextPdfBusy, MessageIcon::Information);
        return;
    }
    if (IsChecked(1037) && multiPageDlg) {
        Check(1035, false);
        Message(kTextTiffBusy, MessageIcon::Information);
        return;
    }
    // Turning merge on with no collection open clears both multi-page boxes.
    if (IsChecked(1036) || IsChecked(1037)) {
        Check(1036, false);
        Check(1037, false);
        settings.pdfOrTiff = 0;
    }
    // Unticking merge closes an open merge dialog by deleting it.
    if (!IsChecked(1035) && mergeDlg) delete mergeDlg.data();
    settings.mergeMode = IsChecked(1035) ? 1 : 0;
}

void COrvaneDlg::OnPdfCheck() {
    // pdfOrTiff becomes 2 for PDF and 1 for TIFF.
    OnMultiPageBox(1036, 1037, kTextTiffBusy, 2);
}

void COrvaneDlg::OnTiffCheck() {
    UpdateData(true);
    OnMultiPageBox(1037, 1036, kTextPdfBusy, 1);
}

void COrvaneDlg::OnMultiPageBox(int box, int otherBox, int otherBusyText, int pdfOrTiff) {
    if (!docCamera) {
        Check(box, false);
        return;
    }
    // Unticking a box ends its collection first; when that is refused, the box is ticked again.
    if (!IsChecked(box) && !EndCollection()) {
        Check(box, true);  // the user went back to the pages
        return;
    }
    // The box cannot be ticked while the other multi-page box has its dialog open.
    if (IsChecked(otherBox) && multiPageDlg) {
        Check(box, false);
        Message(otherBusyText, MessageIcon::Information);
        return;
    }
    if (IsChecked(1035) && mergeDlg) {
        Check(box, false);
        Message(kTextMergeBusy, MessageIcon::Information);
        return;
    }
    // The two multi-page boxes and the merge box exclude each other.
    Check(otherBox, false);
    if (IsChecked(1035)) {
        Check(1035, false);
        settings.mergeMode = 0;
    }
    settings.pdfOrTiff = IsChecked(box) ? pdfOrTiff : 0;
    // An unticked box drops the multi-page state.
    if (!IsChecked(box)) DropMultiPage();
}

void COrvaneDlg::OnBarcodeCheck() {
    UpdateData(true);
    // Box 1048 drives barcode reading.
    settings.readBarcodes = IsChecked(1048) ? 1 : 0;
}

// --- colour and naming ---

void COrvaneDlg::SetColourMode(int mode) {
    settings.colorMode = mode;
    // An open merge dialog is given the new colour mode, so it combines and prints with it.
    if (mergeDlg) Dialogs().MergeSetSettings(*mergeDlg, settings);
}

void COrvaneDlg::OnColor() {
    SetColourMode(0);
}
void COrvaneDlg::OnGray() {
    SetColourMode(1);
}
void COrvaneDlg::OnBlackWhite() {
    SetColourMode(2);
}
void COrvaneDlg::OnInverse() {
    SetColourMode(3);
}

void COrvaneDlg::SetNamingMode(int mode) {
    // Only shownNamingMode changes here. The prefix box and counter edit are usable only in mode
    // 0, the prefix mode.
    shownNamingMode = mode;
    prefixCombo_->setEnabled(mode == 0);
    counterEdit_->setEnabled(mode == 0);
}

void COrvaneDlg::OnNamingPrefix() {
    SetNamingMode(0);
}
void COrvaneDlg::OnNamingDate() {
    SetNamingMode(1);
}
void COrvaneDlg::OnNamingCustom() {
    SetNamingMode(2);
}

void COrvaneDlg::OnCounterChange() {
    UpdateData(true);
    // The edited counter becomes the stored counter that names the next capture.
    settings.counter = shownCounter;
}
