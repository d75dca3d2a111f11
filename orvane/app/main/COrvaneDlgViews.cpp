// The main window's camera views (preview layouts and the camera switch), rotation, crop radios,
// exposure, focus and property pages of the cameras, and the frame grab that turns the cameras shown
// into processed capture images.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

#include <opencv2/core.hpp>

#include "ControlIds.h"
#include "QtWatermarkTextRenderer.h"
#include "VideoController.h"
#include "frame/FrameCompose.h"
#include "main/COrvaneDlg.h"
#include "save/ImageSaver.h"

namespace {

// Split layouts: the side cameras sit in boxes of 150 × 139 pixels in the top band, the document camera
// below it.
constexpr int kSideWidth = 150;
// The side boxes are one pixel shorter than the band, so a side preview ending at top + 139 leaves
// a one-pixel gap above the document preview, which starts at top + 140.
constexpr int kSideHeight = 139;
constexpr int kBandHeight = 140;

// Does nothing for a null controller and ignores the results of Stop and ShowPreview, so a view
// change goes on even if a camera fails to stop.
void StopAndHide(const std::shared_ptr<CVideoController>& camera) {
    if (!camera) return;
    camera->Stop();
    camera->ShowPreview(false);
}

// Every layout call sets the rectangle and then calls UpdatePreviewPos, so the stored rectangle
// and the shown position are updated together.
void Place(CVideoController& camera, const PreviewRect& r) {
    camera.SetPreviewRect(r.left, r.top, r.right, r.bottom);
    camera.UpdatePreviewPos();
}

// Copies the four edges one to one (left, top, right, bottom) into the settings' rectangle type.
IntRect ToIntRect(const PreviewRect& r) {
    return IntRect{r.left, r.top, r.right, r.bottom};
}

// A CImageSaver of language 0 with the settings copy; the watermark text is drawn with Qt.
struct Processing {
    // The renderer is declared before the saver, so it is built first and destroyed last, and the
    // pointer handed to the saver stays valid for the saver's whole life.
    explicit Processing(const CSystemInfo& copy) {
        saver.SetSettings(copy);
        saver.SetTextRenderer(&renderer);
    }
    QtWatermarkTextRenderer renderer;
    CImageSaver saver{0};
};

// Only a three-channel image maps to CV_8UC3; one-, two- or four-channel images all map to
// CV_8UC1.
int TypeLike(const cv::Mat& image) {
    return image.channels() == 3 ? CV_8UC3 : CV_8UC1;
}

// Erase-remove keeps the remaining images in their original order.
void DropEmpty(std::vector<cv::Mat>& images) {
    images.erase(std::remove_if(images.begin(), images.end(), [](const cv::Mat& m) { return m.empty(); }),
                 images.end());
}

}  // namespace

// --- view layouts ---

bool COrvaneDlg::ShowViewMode(int mode) {
    // Modes 0 to 6 each map to one layout; any other value returns false and leaves cameras and
    // settings.viewMode untouched.
    switch (mode) {
        case 0:
            return ShowDocumentView();
        case 1:
            return ShowPortraitView();
        case 2:
            return ShowExtraView();
        case 3:
            return ShowDocumentPortraitView();
        case 4:
            return ShowDocumentExtraView();
        case 5:
            return ShowPortraitExtraView();
        case 6:
            return ShowAllCamerasView();
        default:
            return false;
    }
}

// The side cameras are stopped before the document camera starts. If the start or show fails, they
// stay stopped and viewMode keeps its old value. CloseSubVideo ends any inset picture left by a
// picture-in-picture layout.
bool COrvaneDlg::ShowDocumentView() {
    if (!docCamera) return false;
    StopAndHide(portraitCamera);
    StopAndHide(extraCamera);
    if (!docCamera->Start() || !docCamera->ShowPreview(true)) return false;
    docCamera->CloseSubVideo();
    Place(*docCamera, previewArea);
    docPreviewRect = previewArea;
    settings.viewMode = 0;
    return true;
}

// Fills the whole preview area with one side camera after stopping the document camera and the
// other side camera; viewMode changes only when the start and show both succeed.
bool COrvaneDlg::ShowSideCameraView(int mode, const std::shared_ptr<CVideoController>& shown,
                                    const std::shared_ptr<CVideoController>& other) {
    if (!shown) return false;
    StopAndHide(docCamera);
    StopAndHide(other);
    if (!shown->Start() || !shown->ShowPreview(true)) return false;
    Place(*shown, previewArea);
    settings.viewMode = mode;
    return true;
}

bool COrvaneDlg::ShowPortraitView() {
    return ShowSideCameraView(1, portraitCamera, extraCamera);
}

bool COrvaneDlg::ShowExtraView() {
    return ShowSideCameraView(2, extraCamera, portraitCamera);
}

// Two layouts: with pipPreview the side camera itself is stopped and hidden, and the document
// controller opens the side device by vid/pid as a width × height inset; otherwise both cameras
// run as separate previews, document below the band and side camera in the top-right box.
bool COrvaneDlg::ShowDocumentWithSide(int mode, const std::shared_ptr<CVideoController>& side,
                                      const std::shared_ptr<CVideoController>& other, const std::string& vid,
                                      const std::string& pid, int width, int height) {
    if (!docCamera || !side) return false;
    StopAndHide(other);
    if (settings.pipPreview) {
        // the side camera is shown as an inset picture inside the document preview
        if (!side->Stop() || !side->ShowPreview(false) || !docCamera->Start() ||
            !docCamera->ShowPreview(true))
            return false;
        Place(*docCamera, previewArea);
        docPreviewRect = previewArea;
        // OpenSubVideo reports success as 0; any other value fails the layout after the document
        // preview is already shown.
        if (docCamera->OpenSubVideo(vid, pid, PreviewRect{0, 0, width, height}) != 0) return false;
    } else {
        const PreviewRect& a = previewArea;
        // Example: with previewArea top 20, the document preview spans from y 160 to the area's
        // bottom across the full width.
        const PreviewRect document{a.left, a.top + kBandHeight, a.right, a.bottom};
        Place(*docCamera, document);
        docPreviewRect = document;
        // Example: with previewArea right 900 and top 20, the side box is x 750 to 900, y 20 to
        // 159.
        Place(*side, PreviewRect{a.right - kSideWidth, a.top, a.right, a.top + kSideHeight});
        docCamera->ShowPreview(true);
        side->ShowPreview(true);
        // Both starts run into separate variables, so the side camera is started even when the
        // document camera fails.
        const bool documentStarted = docCamera->Start();
        const bool sideStarted = side->Start();
        if (!documentStarted || !sideStarted) return false;
    }
    settings.viewMode = mode;
    return true;
}

bool COrvaneDlg::ShowDocumentPortraitView() {
    return ShowDocumentWithSide(3, portraitCamera, extraCamera, settings.portraitVid, settings.portraitPid,
                                settings.portraitWidth, settings.portraitHeight);
}

bool COrvaneDlg::ShowDocumentExtraView() {
    return ShowDocumentWithSide(4, extraCamera, portraitCamera, settings.extraVid, settings.extraPid,
                                settings.extraWidth, settings.extraHeight);
}

// Side by side at 4:3. Example: an 800 × 600 area gives half 400 and a 300; top is (600 − 300) / 2
// = 150 below the area top. The portrait camera takes x 400 to 800, and the extra camera takes the
// left half inset by one pixel on every side.
bool COrvaneDlg::ShowPortraitExtraView() {
    if (!portraitCamera || !extraCamera) return false;
    StopAndHide(docCamera);
    const PreviewRect& area = previewArea;
    const int w = area.right - area.left, h = area.bottom - area.top;
    const int half = w / 2;
    const int a = half * 3 / 4;
    const int top = (h - a) / 2 + area.top;
    Place(*portraitCamera, PreviewRect{area.left + half, top, area.left + 2 * half, top + a});
    Place(*extraCamera, PreviewRect{area.left + 1, top + 1, area.left + half - 1, top + a - 1});
    portraitCamera->ShowPreview(true);
    extraCamera->ShowPreview(true);
    const bool portraitStarted = portraitCamera->Start();
    const bool extraStarted = extraCamera->Start();
    if (!portraitStarted || !extraStarted) return false;
    settings.viewMode = 5;
    return true;
}

// Closes any inset on the document and portrait controllers, then puts the extra camera top-left,
// the portrait camera top-right and the document camera below the band.
bool COrvaneDlg::ShowAllCamerasView() {
    if (!docCamera || !portraitCamera || !extraCamera) return false;
    docCamera->CloseSubVideo();
    portraitCamera->CloseSubVideo();
    const PreviewRect& a = previewArea;
    const PreviewRect document{a.left, a.top + kBandHeight, a.right, a.bottom};
    Place(*docCamera, document);
    docPreviewRect = document;
    Place(*portraitCamera, PreviewRect{a.right - kSideWidth, a.top, a.right, a.top + kSideHeight});
    Place(*extraCamera, PreviewRect{a.left, a.top, a.left + kSideWidth, a.top + kSideHeight});
    for (auto* camera : {&docCamera, &portraitCamera, &extraCamera}) (*camera)->ShowPreview(true);
    bool started = true;
    // Start is called before the && so every camera is started even after an earlier one fails;
    // started ends false if any failed.
    for (auto* camera : {&docCamera, &portraitCamera, &extraCamera}) started = (*camera)->Start() && started;
    if (!started) return false;
    settings.viewMode = 6;
    return true;
}

// Tries each later mode in order until one succeeds. Example: from mode 2 it tries 3, then 4, 5
// and 6. From mode 6, or a mode outside 0 to 6, it goes straight to the document view, which is
// also the fallback when every later mode fails. A missing extra camera makes modes 2, 4, 5 and 6
// fail and get skipped.
void COrvaneDlg::OnSwitchCamera() {
    if (!docCamera || !portraitCamera) return;
    bool shown = false;
    if (settings.viewMode >= 0 && settings.viewMode < 6)
        for (int next = settings.viewMode + 1; next <= 6 && !shown; ++next) shown = ShowViewMode(next);
    if (!shown) ShowDocumentView();
    SyncCropRadios();
}

// Radio 1045 means no crop, 1046 automatic and 1047 custom, as the crop handlers below use them.
// All three are first unchecked and enabled. Side views disable the automatic radio and check
// custom only when the camera has a crop box, without touching settings.cropMode. The two-side
// view disables all three. Document views prefer automatic, then custom, then none, and store the
// choice in settings.cropMode.
void COrvaneDlg::SyncCropRadios() {
    for (int id : {1045, 1046, 1047}) {
        Check(id, false);
        FindControl<QWidget>(this, id)->setEnabled(true);
    }
    const int view = settings.viewMode;
    PreviewRect box{};
    if (view == 1 || view == 2) {
        FindControl<QWidget>(this, 1046)->setEnabled(false);
        const auto& camera = view == 1 ? portraitCamera : extraCamera;
        Check(camera && camera->GetCropBoxRect(&box) ? 1047 : 1045, true);
    } else if (view == 5) {
        for (int id : {1045, 1046, 1047}) FindControl<QWidget>(this, id)->setEnabled(false);
    } else if (view == 0 || view == 3 || view == 4 || view == 6) {
        if (docCamera && docCamera->IsAutoCrop()) {
            Check(1046, true);
            settings.cropMode = 1;
        } else if (docCamera && docCamera->GetCropBoxRect(&box)) {
            Check(1047, true);
            settings.cropMode = 2;
        } else {
            Check(1045, true);
            settings.cropMode = 0;
        }
    }
}

// --- rotation and crop ---

std::shared_ptr<CVideoController>* COrvaneDlg::CameraOfView(int** rotation) {
    switch (settings.viewMode) {
        case 1:
        case 5:
            *rotation = &portraitRotation;
            return &portraitCamera;
        case 2:
            *rotation = &extraRotation;
            return &extraCamera;
        case 0:
        case 3:
        case 4:
        case 6:
            *rotation = &docRotation;
            return &docCamera;
        default:
            return nullptr;
    }
}

// The angle builds up modulo 360 and stays in 0 to 359 because only positive steps are added.
// Example: 90 rotated left (+270) gives 360 % 360 = 0.
void COrvaneDlg::Rotate(int degrees) {
    int* rotation = nullptr;
    const auto* camera = CameraOfView(&rotation);
    if (!camera || !*camera) return;
    *rotation = (*rotation + degrees) % 360;
    (*camera)->SetRotation(*rotation);
}

void COrvaneDlg::OnRotateLeft() {
    // A left turn adds 270 rather than subtracting 90, so the sum never goes negative.
    Rotate(270);
}

void COrvaneDlg::OnRotate180() {
    Rotate(180);
}

void COrvaneDlg::OnRotateRight() {
    Rotate(90);
}

// settings.cropMode changes only when the radio is actually checked; the crop box is hidden and
// automatic cropping is switched off on the view's camera.
void COrvaneDlg::OnNoCrop() {
    if (IsChecked(1045)) settings.cropMode = 0;
    int* rotation = nullptr;
    const auto* camera = CameraOfView(&rotation);
    if (!camera || !*camera) return;
    (*camera)->ShowCropBox(false);
    (*camera)->SetAutoCrop(false, false, kOtherCropSensitivity);
}

void COrvaneDlg::OnAutoCrop() {
    if (IsChecked(1046)) settings.cropMode = 1;
    int* rotation = nullptr;
    const auto* camera = CameraOfView(&rotation);
    if (!camera || !*camera) return;
    (*camera)->ShowCropBox(false);
    // Compares the returned member address, so only the document camera gets the multi-document
    // flag and the document sensitivity.
    if (camera == &docCamera)
        (*camera)->SetAutoCrop(true, settings.multiDocument, kDocumentCropSensitivity);
    else
        (*camera)->SetAutoCrop(true, false, kOtherCropSensitivity);
}

void COrvaneDlg::OnCustomCrop() {
    // Returns when there is no document camera, even in side-camera views.
    if (!docCamera) return;
    if (IsChecked(1047)) settings.cropMode = 2;
    int* rotation = nullptr;
    const auto* camera = CameraOfView(&rotation);
    if (!camera || !*camera) return;
    (*camera)->SetAutoCrop(false, false, kOtherCropSensitivity);
    (*camera)->ShowCropBox(true);
}

// --- exposure, focus, property pages ---

void COrvaneDlg::SetExposureSlider(int value) {
    // The blocker keeps the slider from emitting signals for this scope, so a value set from code
    // does not arrive as a user move.
    const QSignalBlocker block(exposureSlider_);
    exposureSlider_->setValue(value);
}

// Each call moves the exposure one step toward the slider position and puts the slider back on
// that value. Example: exposure −5 with the slider dragged to −2 gives −4. The camera is written
// only when the value changes, but settings.exposure is always refreshed.
void COrvaneDlg::OnHScroll(int, int, QAbstractSlider*) {
    if (!docCamera) return;
    const int position = exposureSlider_->sliderPosition();
    if (position != exposureValue) {
        exposureValue += position > exposureValue ? 1 : -1;
        SetExposureSlider(exposureValue);
        docCamera->SetCameraControl(CameraControl_Exposure, exposureValue);
    }
    settings.exposure = exposureValue;
    UpdateData(false);
}

void COrvaneDlg::OnAutoExposureCheck() {
    if (!docCamera) return;
    // Checkbox 1056 is the automatic-exposure switch; while it is checked the slider stays
    // disabled.
    if (IsChecked(1056)) {
        exposureSlider_->setEnabled(false);
        settings.autoExposure = true;
        // a value above the range switches the camera to automatic exposure
        int32_t min = 0, max = 0, step = 0, def = 0, flags = 0;
        if (SUCCEEDED(
                docCamera->GetCameraControlRange(CameraControl_Exposure, &min, &max, &step, &def, &flags)))
            docCamera->SetCameraControl(CameraControl_Exposure, max + 1);
        return;
    }
    settings.autoExposure = false;
    // value starts as the stored exposure, and the read result is ignored. The value read is
    // written back to the camera, which takes it out of automatic mode at the exposure it had
    // reached.
    int32_t value = exposureValue, flags = 0;
    docCamera->GetCameraControl(CameraControl_Exposure, &value, &flags);
    settings.exposure = value;
    SetExposureSlider(value);
    exposureValue = value;
    UpdateData(false);
    docCamera->SetCameraControl(CameraControl_Exposure, value);
    exposureSlider_->setEnabled(true);
}

// Writes a focus 10 above the reported maximum, pauses for half of settings.docWidth (never less
// than 0), then reads the focus the camera reports and writes it back. The read focus is written
// only if the read succeeds.
void COrvaneDlg::OnAutoFocus() {
    if (!docCamera) return;
    int32_t min = 0, max = 0, step = 0, def = 0, flags = 0;
    if (FAILED(docCamera->GetCameraControlRange(CameraControl_Focus, &min, &max, &step, &def, &flags)))
        return;
    docCamera->SetCameraControl(CameraControl_Focus, max + 10);
    services_.pause(std::max(0, settings.docWidth / 2));
    int32_t focus = 0;
    if (SUCCEEDED(docCamera->GetCameraControl(CameraControl_Focus, &focus, &flags)))
        docCamera->SetCameraControl(CameraControl_Focus, focus);
}

void COrvaneDlg::OnVideoParams() {
    const OwnerWindow owner = static_cast<QWidget*>(this);
    const int view = settings.viewMode;
    // The pages are modal: the controllers are held by the command while they show and looked at again
    // afterwards.
    if ((view == 0 || view == 3 || view == 4 || view == 6) && docCamera) {
        const std::shared_ptr<CVideoController> camera = docCamera;
        camera->ShowFilterPage(owner);
        if (docCamera != camera) return;
        int32_t value = exposureValue, flags = 0;
        camera->GetCameraControl(CameraControl_Exposure, &value, &flags);
        settings.autoExposure = flags == CameraControl_Flags_Auto;
        exposureSlider_->setEnabled(!settings.autoExposure);
        Check(1056, settings.autoExposure);
        settings.exposure = value;
        exposureValue = value;
        SetExposureSlider(value);
        UpdateData(false);
    } else if ((view == 1 || view == 5) && portraitCamera) {
        // Portrait views, including the two-side view, open the portrait page and then the extra
        // camera's page when that camera exists.
        const std::shared_ptr<CVideoController> portrait = portraitCamera;
        portrait->ShowFilterPage(owner);
        if (const std::shared_ptr<CVideoController> extra = extraCamera) extra->ShowFilterPage(owner);
    } else if (view == 2 && extraCamera) {
        const std::shared_ptr<CVideoController> extra = extraCamera;
        extra->ShowFilterPage(owner);
    }
}

void COrvaneDlg::OnFormatPage() {
    // The format page always belongs to the document camera, whatever view is shown.
    if (const std::shared_ptr<CVideoController> camera = docCamera)
        camera->ShowFormatPage(static_cast<QWidget*>(this));
}

// --- frame grab ---

cv::Mat COrvaneDlg::StackImages(const cv::Mat& first, const cv::Mat& second, int type) {
    return imaging::StackImages(first, second, type);
}

cv::Mat COrvaneDlg::ComposeThreeImages(const cv::Mat& bottom, const cv::Mat& left, const cv::Mat& right,
                                       int type) {
    return imaging::ComposeThreeImages(bottom, left, right, type);
}

std::vector<cv::Mat> COrvaneDlg::GrabDocumentImages() {
    // Callers must check that docCamera is non-null. stillCapture chooses a still image over a
    // live frame, and an empty result gives no images.
    cv::Mat frame = settings.stillCapture ? docCamera->GetStillImage() : docCamera->GetFrame();
    if (frame.empty()) return {};
    PreviewRect box{};
    // Without a crop box the rectangle is reset to all zeros before scaling.
    if (!docCamera->GetCropBoxRect(&box)) box = PreviewRect{};
    int w = 0, h = 0;
    docCamera->GetResolution(&w, &h);
    imaging::ScaleDocumentFrame(frame, box, settings.docWidth, w, settings.stillCapture);
    // The crop rectangle goes into a copy, so settings itself is unchanged by a document grab.
    CSystemInfo copy = settings;
    copy.cropRect = ToIntRect(box);
    Processing processing(copy);
    std::vector<cv::Mat> images;
    // One frame can yield several images, which are appended to images.
    processing.saver.ProcessFrame(&frame, &images, cv::Mat());
    return images;
}

// Needs both the camera frame and the display image, and returns nothing if either is empty. The
// display image goes to ProcessFrame as its third argument.
std::vector<cv::Mat> COrvaneDlg::GrabInsetImages() {
    cv::Mat frame = docCamera->GetFrame();
    cv::Mat display = docCamera->GetDisplayImage();
    if (frame.empty() || display.empty()) return {};
    int w = 0, h = 0;
    docCamera->GetResolution(&w, &h);
    PreviewRect box{};
    if (!docCamera->GetCropBoxRect(&box)) box = PreviewRect{};
    imaging::ScaleInsetPictures(frame, display, box, settings.docWidth, settings.docHeight, w, h);
    // Unlike the document grab, this stores the crop rectangle in settings itself, so it stays
    // after the grab.
    settings.cropRect = ToIntRect(box);
    Processing processing(settings);
    std::vector<cv::Mat> images;
    processing.saver.ProcessFrame(&frame, &images, display);
    return images;
}

cv::Mat COrvaneDlg::GrabOtherPicture(CVideoController& camera, int width, int height, bool uniform) {
    // Only the first cropped piece is used; an empty list or an empty first piece gives an empty
    // picture.
    const std::vector<cv::Mat> pieces = camera.GetCroppedImages();
    if (pieces.empty() || pieces.front().empty()) return {};
    int w = 0, h = 0;
    camera.GetResolution(&w, &h);
    // Uniform scaling uses only the target width, so height is unused here and the two-side view
    // passes 0.
    if (uniform) return imaging::ScaleUniformly(pieces.front(), width, w);
    return imaging::ScaleCameraPicture(pieces.front(), width, height, w, h);
}

void COrvaneDlg::GrabImages(std::vector<cv::Mat>& images) {
    // The output is cleared first, so a failed grab leaves it empty.
    images.clear();
    const int view = settings.viewMode;
    switch (view) {
        case 0:
            if (docCamera) images = GrabDocumentImages();
            break;
        case 1:
        case 2: {
            const auto& camera = view == 1 ? portraitCamera : extraCamera;
            if (!camera) break;
            const cv::Mat picture =
                view == 1 ? GrabOtherPicture(*camera, settings.portraitWidth, settings.portraitHeight, false)
                          : GrabOtherPicture(*camera, settings.extraWidth, settings.extraHeight, false);
            if (picture.empty()) break;
            CSystemInfo copy = settings;
            // Shadow removal is switched off for a single side-camera picture, in a copy only.
            copy.removeShadow = 0;
            Processing processing(copy);
            cv::Mat out;
            processing.saver.ProcessSingleFrame(&out, &picture);
            images.push_back(out);
            break;
        }
        case 3:
        case 4: {
            const auto& side = view == 3 ? portraitCamera : extraCamera;
            if (!docCamera || !side) break;
            if (settings.pipPreview) {
                images = GrabInsetImages();
                break;
            }
            images = GrabDocumentImages();
            if (images.empty()) break;
            const cv::Mat other =
                view == 3 ? GrabOtherPicture(*side, settings.portraitWidth, settings.portraitHeight, false)
                          : GrabOtherPicture(*side, settings.extraWidth, settings.extraHeight, false);
            // If the side picture is empty, the document images are returned unstacked. Each image
            // is stacked with a type that follows its own channel count.
            if (!other.empty())
                for (cv::Mat& image : images) image = StackImages(image, other, TypeLike(image));
            break;
        }
        case 5: {
            if (!portraitCamera || !extraCamera) break;
            const cv::Mat portrait = GrabOtherPicture(*portraitCamera, settings.portraitWidth, 0, true);
            const cv::Mat extra = GrabOtherPicture(*extraCamera, settings.extraWidth, 0, true);
            if (portrait.empty() || extra.empty()) break;
            // Both side pictures are stacked as three-channel, and cropping is switched off in the
            // settings copy used to process them.
            const cv::Mat both = StackImages(portrait, extra, CV_8UC3);
            CSystemInfo copy = settings;
            copy.cropMode = 0;
            Processing processing(copy);
            processing.saver.ProcessFrame(&both, &images, cv::Mat());
            break;
        }
        case 6: {
            if (!docCamera || !portraitCamera || !extraCamera) break;
            images = GrabDocumentImages();
            if (images.empty()) break;
            const cv::Mat portrait =
                GrabOtherPicture(*portraitCamera, settings.portraitWidth, settings.portraitHeight, false);
            const cv::Mat extra =
                GrabOtherPicture(*extraCamera, settings.extraWidth, settings.extraHeight, false);
            // The two side pictures are composed only when both exist; otherwise the document
            // images stand alone.
            if (!portrait.empty() && !extra.empty())
                for (cv::Mat& image : images)
                    image = ComposeThreeImages(image, portrait, extra, TypeLike(image));
            break;
        }
        default:
            break;
    }
    // Whatever the view, empty images are dropped before the caller sees the list.
    DropEmpty(images);
}
