#pragma once
// The capture layer's boundary object for one camera: picks the source kind, opens, starts and stops the
// camera, owns the live preview (and a second camera shown picture-in-picture inside it), rotation, crop
// box and automatic crop, camera controls, frame grabs and video recording.
//
// The controller owns its preview (CShowVideoPro), its main and second source (CVideoBaseClass, the
// second always of the same source type) and its recording (RecordGraph), and deletes them in Close; the
// sources write frames into the preview's raw slots 0 (main) and 1 (picture-in-picture).
//
// Source types: 0 USB camera (CUSBCamra), 1 TCP remote camera (CTcpRemoteData), 2 network scanner
// streamer (CCHDStreamerData). Preview modes:
// 1 the threaded preview (CShowVideoThread, used by every controller that opens a camera), 0 the
// in-process one (CShowVideoImpl). Operations marked "creates" build the main source first when there is
// none, so they also work before Open.
//
// Failure results: without a source, camera controls return E_POINTER, Start / Stop false and image
// operations empty images; without a preview, crop, rotation (preview part), display and show operations
// do nothing and return false or empty results, and StartRecord returns E_POINTER.
//
// Threads: every operation belongs to the GUI thread except GetFrame, which the orientation and
// continuous-shooting threads call too. GetFrame reads the preview under a lock that Open and Close take
// while they replace or delete the preview, so Close waits for the grabs in flight and later grabs return
// an empty image; a grab never waits on the GUI thread. A lock inside the controller cannot protect the
// controller's own deletion, so the owner holds it in a std::shared_ptr and gives each grabbing thread a
// copy (or a std::weak_ptr it locks for each grab): the controller is deleted only after the last grab.
// The owner calls Close on the GUI thread before it lets go of its reference, so the preview and the
// sources always end on the GUI thread; a closed controller left to another thread holds nothing.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/CaptureResult.h"
#include "preview/PreviewMessages.h"
#include "preview/PreviewWindow.h"
#include "record/RecordGraph.h"
#include "preview/ShowVideoPro.h"
#include "source/VideoBaseClass.h"

class CVideoController {
public:
    // Preview mode 1, USB source, nothing else: as after Init(1, 0).
    CVideoController();
    // Close.
    ~CVideoController();
    CVideoController(const CVideoController&) = delete;
    CVideoController& operator=(const CVideoController&) = delete;

    // 1 → TCP remote camera, 2 → network scanner streamer (with the connect text of the settings,
    // ScannerConnectText), anything else → USB camera.
    static std::unique_ptr<CVideoBaseClass> CreateSource(int sourceType);

    // Sets both modes and clears everything else (closing what is open). Called right after construction.
    void Init(int previewMode, int sourceType);
    // StopRecord; hides the sub-image box; stops and deletes the second source; stops the main source and
    // clears its sink; deletes the main source; deletes the preview (after the grabs in flight). Every
    // pointer is null afterwards.
    void Close();

    // Attached devices with the ids, through a temporary source of the controller's type (-1 when an id
    // is empty); the controller's own source is untouched.
    int GetDeviceCount(const std::string& vendorId, const std::string& productId);
    // Stores the preview rectangle; UpdatePreviewPos moves the preview window there (nothing without one).
    void SetPreviewRect(int left, int top, int right, int bottom);
    void UpdatePreviewPos();

    // StopRecord; the main source (created when missing) and the second source are stopped; the main
    // source is opened with the ids, name, parent as notify window, still-capture flag and index. A
    // negative result deletes the main source and is returned, nothing else changing. Otherwise (0 opened,
    // 1 not found) the sinks are cleared, the old preview deleted, a new one created at rect as a child of
    // parent (null: a preview without a window), and the sources' sinks set to its raw slots; the source's
    // result is returned. Callers treat any result but 0 as failure.
    int Open(IPreviewParent* parent, const std::string& vendorId, const std::string& productId,
             const std::string& friendlyName, const PreviewRect& rect, bool stillCapture, int index);

    // Picture-in-picture camera (needs a preview and a main source, else E_FAIL): hides the sub-image box,
    // replaces the second source by a new one asked for the normalised rectangle's size and opened by ids;
    // a negative Open result, or a failing start while the main source runs, drops it with E_FAIL.
    // Otherwise shows the sub-image box at the rectangle, feeds it, and returns the Open result.
    HRESULT OpenSubVideo(const std::string& vendorId, const std::string& productId, const PreviewRect& rect);
    // Hides the sub-image box (with a preview); stops and deletes the second source.
    void CloseSubVideo();

    // The source's settings pages, modal. A Close while they show stops the source and lets go of its
    // device: the pages then change nothing, and the source goes when they end.
    void ShowFormatPage(OwnerWindow owner);
    void ShowFilterPage(OwnerWindow owner);

    // Only multiples of 90: angle % 360 (sign kept) goes to the preview and to the source's still pictures.
    void SetRotation(int angle);

    // A copy of the preview's current processed frame; empty without preview or frame. Any thread.
    cv::Mat GetFrame();
    // The pieces cut out by the crop box or the automatic-crop quadrilaterals; empty without preview.
    std::vector<cv::Mat> GetCroppedImages();
    // The preview's rendering (frame with sub-image box and watermark) as a new 8-bit BGR image; empty
    // without preview or rendering.
    cv::Mat GetDisplayImage();
    // The source's still-pin picture; empty without source.
    cv::Mat GetStillImage();

    // Forwarded to the source; E_POINTER without one.
    HRESULT SetCameraControl(int32_t property, int32_t value);
    HRESULT GetCameraControl(int32_t property, int32_t* value, int32_t* flags);
    HRESULT GetCameraControlRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                  int32_t* defaultValue, int32_t* flags);

    // True when all four are >= 0 and a preview takes them; false otherwise (preview unchanged).
    bool SetCropMargins(int left, int top, int right, int bottom);
    // Enable: automatic cropping with the settings and the crop box hidden; disable: cropping stops. The
    // flag is stored in every case.
    void SetAutoCrop(bool enable, bool multiDocument, float sensitivity);
    bool IsAutoCrop() const { return autoCrop_; }
    // The sensitivity of the last SetAutoCrop: the smallest document the automatic crop looks for, as a
    // fraction of the frame (0.03 after Init and after a crop box was shown).
    float AutoCropSensitivity() const { return sensitivity_; }
    // Show: automatic cropping off and a new crop box; hide: the crop box deleted.
    void ShowCropBox(bool show);
    // The crop box in frame pixels (zeroed first); false without preview or box.
    bool GetCropBoxRect(PreviewRect* rect);

    // Creates; forwarded.
    HRESULT SetResolution(int width, int height);
    void GetResolution(int* width, int* height);

    // Starts the second source first (a failure closes it) and then the main one; the main one's result.
    bool Start();
    // Stops the second source, then the main one; the main one's result.
    bool Stop();

    // Creates; the capture-format codes of the device (kSubtypeYuy2, kSubtypeMjpg).
    bool GetSubtypes(const std::string& vendorId, const std::string& productId, int index,
                     std::vector<int>* codes);
    bool ShowPreview(bool show);
    // Creates; 0 YUY2, 1 MJPG, used from the next Open.
    void SetMjpgMode(int mode);
    // Creates; forwarded.
    bool HasStillPin(const std::string& vendorId, const std::string& productId, int index);

    // The sound input and screen size recordings use (default: the ALSA default input, requested size).
    void SetRecordDevices(RecordDevices devices) { recordDevices_ = std::move(devices); }
    // Records what the preview shows into path (see RecordGraph.h): E_POINTER without preview, else the
    // recording's start result. A recording already running is stopped first; after a failed start
    // nothing records.
    HRESULT StartRecord(const std::string& path, int width, int height, int framesPerSecond, int bitRate);
    // E_POINTER when nothing records; otherwise the recording's stop result (S_OK when its file was
    // finished, E_FAIL when a write to it failed: the file is then removed).
    HRESULT StopRecord();
    // Why the running recording, or the last one stopped, stopped writing (errno): ENOSPC or EFBIG when
    // its disk became nearly full (its file is still finished), the error of a failed write; after a
    // start that failed, the system error that kept its file from being made (EEXIST, EACCES, EROFS, ...);
    // 0 when none (and before any recording). Such a recording goes on until it is stopped, writing nothing
    // more.
    int RecordError() const;

private:
    CVideoBaseClass* EnsureSource();
    // Takes the preview out under the grab lock (waiting for grabs in flight) and deletes it.
    void DeletePreview();

    int previewMode_ = 1;
    int sourceType_ = 0;
    PreviewRect rect_;
    std::unique_ptr<CShowVideoPro> preview_;
    // Shared with a settings page while it shows (the page is modal and may outlive a Close).
    std::shared_ptr<CVideoBaseClass> source_;
    std::unique_ptr<CVideoBaseClass> subSource_;
    std::unique_ptr<RecordGraph> recordGraph_;
    IPreviewParent* parent_ = nullptr;
    bool autoCrop_ = false;
    float sensitivity_ = 0.03f;
    RecordDevices recordDevices_;
    int lastRecordError_ = 0;  // the write error of the last recording stopped

    // Guards preview_ against grabs on other threads: GetFrame holds it while it asks the preview, the
    // GUI thread while it replaces or deletes the preview. The GUI thread reads preview_ without the lock
    // (it is its only writer). The preview state serialises grabs anyway, so a plain mutex costs nothing
    // and cannot starve Close.
    mutable std::mutex grabLock_;
};
