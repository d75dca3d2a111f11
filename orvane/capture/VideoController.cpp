/*
 * Drives one capture source, an optional sub source and a preview that receives their frames.
 * Source frames go through slot 0 of the preview and sub-source frames through slot 1. Init fixes
 * the preview kind and source type, Open lazily creates the source, rebuilds the preview and wires
 * the sinks, and Start/Stop run the sources. Close tears things down in reverse order: recording,
 * sub source, source, preview. grabLock_ guards only the swapping of preview_ against GetFrame.
 * The source is a shared_ptr because settings pages may hold a copy.
 */
#include "VideoController.h"

#include <mutex>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "NetworkScanner.h"
#include "preview/ShowVideoImpl.h"
#include "preview/ShowVideoThread.h"
#include "source/network/CHDStreamerData.h"
#include "source/network/TcpRemoteData.h"
#include "source/usb/USBCamra.h"

CVideoController::CVideoController() = default;

CVideoController::~CVideoController() {
    Close();
}

// The source type maps as 1 to TCP, 2 to the streamer with a freshly read connect text, and any
// other value to USB.
std::unique_ptr<CVideoBaseClass> CVideoController::CreateSource(int sourceType) {
    if (sourceType == 1) return std::make_unique<CTcpRemoteData>();
    if (sourceType == 2) return std::make_unique<CCHDStreamerData>(ScannerConnectText());
    return std::make_unique<CUSBCamra>();
}

void CVideoController::Init(int previewMode, int sourceType) {
    Close();
    previewMode_ = previewMode;
    sourceType_ = sourceType;
    rect_ = PreviewRect{};
    parent_ = nullptr;
    autoCrop_ = false;
    sensitivity_ = 0.03f;
}

// Recording stops first because it reads from the preview. Each sink is cleared before its source
// is dropped, so no frame reaches a preview that is being destroyed.
void CVideoController::Close() {
    StopRecord();
    if (preview_) preview_->HideSubImage();
    if (subSource_) {
        subSource_->Stop();
        subSource_.reset();
    }
    if (source_) {
        source_->Stop();
        source_->SetFrameSink(nullptr);
        // a settings page that still shows holds the source: it must reach no device any more
        if (source_.use_count() > 1) source_->CloseDevice();
        source_.reset();
    }
    DeletePreview();
}

// The preview is taken out under the lock and destroyed after the lock is released. GetFrame
// therefore sees either the old preview or none.
void CVideoController::DeletePreview() {
    std::unique_ptr<CShowVideoPro> old;
    {
        std::lock_guard<std::mutex> lock(grabLock_);
        old = std::move(preview_);
    }
    old.reset();
}

CVideoBaseClass* CVideoController::EnsureSource() {
    if (!source_) source_ = CreateSource(sourceType_);
    return source_.get();
}

// Counts with a temporary source rather than source_, so an open device is not disturbed.
int CVideoController::GetDeviceCount(const std::string& vendorId, const std::string& productId) {
    return CreateSource(sourceType_)->GetDeviceCount(vendorId, productId);
}

void CVideoController::SetPreviewRect(int left, int top, int right, int bottom) {
    rect_ = PreviewRect{left, top, right, bottom};
}

void CVideoController::UpdatePreviewPos() {
    if (preview_) preview_->Move(rect_.left, rect_.top, rect_.right, rect_.bottom);
}

int CVideoController::Open(IPreviewParent* parent, const std::string& vendorId, const std::string& productId,
                           const std::string& friendlyName, const PreviewRect& rect, bool stillCapture,
                           int index) {
    StopRecord();
    CVideoBaseClass* source = EnsureSource();
    source->Stop();
    if (subSource_) subSource_->Stop();

    const int result = source->Open(vendorId, productId, friendlyName, parent, stillCapture, index);
    // The failed source is dropped, so the next EnsureSource builds a fresh one.
    if (result < 0) {
        source_.reset();
        return result;
    }

    // Both sinks are detached before the old preview is deleted.
    source->SetFrameSink(nullptr);
    if (subSource_) subSource_->SetFrameSink(nullptr);
    rect_ = rect;
    parent_ = parent;
    DeletePreview();
    std::unique_ptr<CShowVideoPro> preview;
    // Preview mode 1 selects the threaded preview; every other value selects CShowVideoImpl.
    if (previewMode_ == 1)
        preview = std::make_unique<CShowVideoThread>();
    else
        preview = std::make_unique<CShowVideoImpl>();
    preview->Create(parent, rect);  // a preview without a window still serves frames
    source->SetFrameSink(preview->RawSlot(0));
    if (subSource_) subSource_->SetFrameSink(preview->RawSlot(1));
    {
        // The new preview is published only after both sinks point into it.
        std::lock_guard<std::mutex> lock(grabLock_);
        preview_ = std::move(preview);
    }
    return result;
}

HRESULT CVideoController::OpenSubVideo(const std::string& vendorId, const std::string& productId,
                                       const PreviewRect& rect) {
    // A sub video needs an opened source and preview.
    if (!preview_ || !source_) return E_FAIL;
    preview_->HideSubImage();
    if (subSource_) {
        subSource_->Stop();
        subSource_.reset();
    }
    PreviewRect box = rect;
    // Swapping sides normalises the box. For example, left 300 and right 100 become 100..300, a
    // width of 200.
    if (box.left > box.right) std::swap(box.left, box.right);
    if (box.top > box.bottom) std::swap(box.top, box.bottom);

    std::unique_ptr<CVideoBaseClass> sub = CreateSource(sourceType_);
    sub->SetResolution(box.right - box.left, box.bottom - box.top);
    const int result = sub->Open(vendorId, productId, std::string(), nullptr, false, 0);
    if (result < 0) return E_FAIL;
    // The sub source is started only when the main source's GetState() returns 2. Otherwise the
    // next Start starts it. On failure the new sub source is destroyed with the local, and the sub
    // image stays hidden.
    if (source_->GetState() == 2 && !sub->Start()) return E_FAIL;
    preview_->ShowSubImage(box);
    sub->SetFrameSink(preview_->RawSlot(1));
    subSource_ = std::move(sub);
    return result;
}

void CVideoController::CloseSubVideo() {
    if (preview_) preview_->HideSubImage();
    if (subSource_) {
        subSource_->Stop();
        subSource_.reset();
    }
}

void CVideoController::ShowFormatPage(OwnerWindow owner) {
    // The local copy keeps the source alive while the page runs, even if Close resets source_
    // meanwhile.
    if (const std::shared_ptr<CVideoBaseClass> source = source_) source->ShowFormatPage(owner);
}

void CVideoController::ShowFilterPage(OwnerWindow owner) {
    if (const std::shared_ptr<CVideoBaseClass> source = source_) source->ShowFilterPage(owner);
}

// For example, 450 becomes 90. A negative angle keeps its sign, so -90 stays -90.
void CVideoController::SetRotation(int angle) {
    if (angle % 90 != 0) return;
    const int turn = angle % 360;
    if (preview_) preview_->SetRotation(turn);
    if (source_) source_->SetStillRotation(turn);
}

cv::Mat CVideoController::GetFrame() {
    std::lock_guard<std::mutex> lock(grabLock_);
    if (!preview_) return {};
    return preview_->GetFrame();
}

std::vector<cv::Mat> CVideoController::GetCroppedImages() {
    if (!preview_) return {};
    return preview_->GetCroppedImages();
}

// Converts 8-bit grey, BGR or BGRA renderings to 3-channel BGR. Other depths, other channel
// counts, a failed call or an OpenCV exception give an empty Mat.
cv::Mat CVideoController::GetDisplayImage() {
    if (!preview_) return {};
    cv::Mat rendering;
    if (preview_->GetDisplayImage(&rendering) != 0 || rendering.empty() || rendering.depth() != CV_8U)
        return {};
    try {
        cv::Mat picture(rendering.rows, rendering.cols, CV_8UC3);
        switch (rendering.channels()) {
            case 3:
                rendering.copyTo(picture);
                break;
            case 1:
                cv::cvtColor(rendering, picture, cv::COLOR_GRAY2BGR);
                break;
            case 4:
                cv::cvtColor(rendering, picture, cv::COLOR_BGRA2BGR);
                break;
            default:
                return {};
        }
        return picture;
    } catch (const cv::Exception&) {
        return {};
    }
}

cv::Mat CVideoController::GetStillImage() {
    if (!source_) return {};
    return source_->GetStillImage();
}

HRESULT CVideoController::SetCameraControl(int32_t property, int32_t value) {
    if (!source_) return E_POINTER;
    return source_->SetCameraControl(property, value);
}

HRESULT CVideoController::GetCameraControl(int32_t property, int32_t* value, int32_t* flags) {
    if (!source_) return E_POINTER;
    return source_->GetCameraControl(property, value, flags);
}

HRESULT CVideoController::GetCameraControlRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                                int32_t* defaultValue, int32_t* flags) {
    if (!source_) return E_POINTER;
    return source_->GetCameraControlRange(property, min, max, step, defaultValue, flags);
}

bool CVideoController::SetCropMargins(int left, int top, int right, int bottom) {
    // Any negative margin, or a missing preview, is rejected without changes.
    if (left < 0 || top < 0 || right < 0 || bottom < 0 || !preview_) return false;
    preview_->SetCropMargins(left, top, right, bottom);
    return true;
}

// The sensitivity and flag are stored even without a preview. Enabling auto crop hides the manual
// crop box.
void CVideoController::SetAutoCrop(bool enable, bool multiDocument, float sensitivity) {
    sensitivity_ = sensitivity;
    if (preview_) {
        if (enable) {
            preview_->SetAutoCrop(true, multiDocument, sensitivity);
            preview_->ShowCropBox(false);
        } else {
            preview_->SetAutoCrop(false, false, sensitivity);
        }
    }
    autoCrop_ = enable;
}

void CVideoController::ShowCropBox(bool show) {
    if (!preview_) return;
    // Showing the manual box turns auto crop off and restores the 0.03 sensitivity.
    if (show) {
        autoCrop_ = false;
        sensitivity_ = 0.03f;
        preview_->SetAutoCrop(false, false, sensitivity_);
        preview_->ShowCropBox(true);
    } else {
        preview_->ShowCropBox(false);
    }
}

bool CVideoController::GetCropBoxRect(PreviewRect* rect) {
    // *rect is zeroed even when false is returned.
    if (rect) *rect = PreviewRect{};
    if (!preview_ || !rect) return false;
    return preview_->GetCropBoxRect(rect);
}

// Works on the lazily created source, so a resolution can be set before Open.
HRESULT CVideoController::SetResolution(int width, int height) {
    return EnsureSource()->SetResolution(width, height);
}

void CVideoController::GetResolution(int* width, int* height) {
    EnsureSource()->GetResolution(width, height);
}

bool CVideoController::Start() {
    if (!source_) return false;
    // A sub source that fails to start is closed and does not affect the result, which is the main
    // source's.
    if (subSource_ && !subSource_->Start()) CloseSubVideo();
    return source_->Start();
}

bool CVideoController::Stop() {
    if (!source_) return false;
    if (subSource_) subSource_->Stop();
    return source_->Stop();
}

bool CVideoController::GetSubtypes(const std::string& vendorId, const std::string& productId, int index,
                                   std::vector<int>* codes) {
    return EnsureSource()->GetSubtypesOf(vendorId, productId, index, codes);
}

bool CVideoController::ShowPreview(bool show) {
    if (!preview_) return false;
    return preview_->Show(show);
}

void CVideoController::SetMjpgMode(int mode) {
    EnsureSource()->SetMjpgMode(mode);
}

bool CVideoController::HasStillPin(const std::string& vendorId, const std::string& productId, int index) {
    return EnsureSource()->HasStillPin(vendorId, productId, index);
}

HRESULT CVideoController::StartRecord(const std::string& path, int width, int height, int framesPerSecond,
                                      int bitRate) {
    if (!preview_) return E_POINTER;
    // An earlier graph is stopped and replaced. The preview is flagged as recording before the
    // graph starts.
    if (recordGraph_) {
        StopRecordGraph(*recordGraph_);
        recordGraph_.reset();
    }
    lastRecordError_ = 0;
    recordGraph_ = std::make_unique<RecordGraph>();
    preview_->SetRecording(true);
    const HRESULT hr = StartRecordGraph(*recordGraph_, preview_.get(), path, width, height, framesPerSecond,
                                        bitRate, recordDevices_, &lastRecordError_);
    if (FAILED(hr)) {
        // nothing records: the next StopRecord reports E_POINTER
        preview_->SetRecording(false);
        recordGraph_.reset();
    }
    return hr;
}

HRESULT CVideoController::StopRecord() {
    if (!recordGraph_) return E_POINTER;
    if (preview_) preview_->SetRecording(false);
    const HRESULT hr = StopRecordGraph(*recordGraph_, &lastRecordError_);
    recordGraph_.reset();
    return hr;
}

int CVideoController::RecordError() const {
    // While a writer exists, its live error is reported; otherwise the error stored by the last
    // start or stop is returned.
    if (recordGraph_ && recordGraph_->writer) return recordGraph_->writer->WriteError();
    return lastRecordError_;
}
