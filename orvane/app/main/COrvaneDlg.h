#pragma once
// Orvane's main window: the document camera's live preview with the thumbnail strip on the left and the
// command panel on the right. It owns the settings record (the only copy that is saved), the camera
// controllers, the thumbnail items and the modeless dialogs it opens.
//
// The window runs modally (DoModal): OnInitDialog starts the program step by step; a step that fails shows
// its message and posts a quit, which ends the modal loop at once; either way DestroyWindow then shuts the
// program down and saves the settings. Every message and command handler is a public method under its
// own name so tests drive it; messages of the program's threads arrive through Post as queued calls.
// The capture, view and device commands are virtual so tests replace them with recording doubles.
//
// Outside programs reach the window over the message bus (platform/winmsg) under its title; the window
// asks the capture server "OrvaneServer" at start-up and tells the companion program at exit, waiting at
// most 3 s for each answer. GUI thread only, except Post.
#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CSystemInfo.h"
#include "DriveList.h"
#include "ILinkOpener.h"
#include "IMainWindow.h"
#include "IntRect.h"
#include "OrientationThread.h"
#include "ICaptureDialogOwner.h"
#include "SharedMemory.h"
#include "controls/CThumbItem.h"
#include "main/MainLayout.h"
#include "main/MainWindowTexts.h"
#include "common/NotifyWindow.h"
#include "preview/PreviewMessages.h"
#include "save/MessageNotifier.h"

// Automatic crop looks for a page more finely on the document camera than on the others; the view and
// settings commands both set it.
inline constexpr float kDocumentCropSensitivity = 0.01f;
inline constexpr float kOtherCropSensitivity = 0.03f;

class CFxButton;
class CMyComboBox;
class ICaptureDialogs;
class CPreviewParent;
class CSplashDlg;
class CVideoController;
class QAbstractSlider;
class QCheckBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QSocketNotifier;

namespace cv {
class Mat;
}
namespace imaging {
class PrintBackend;
}
namespace platform::qtsupport {
class QtTranslations;
}
namespace platform::winmsg {
class BusWindow;
}
namespace platform::x11 {
class SystemHotKeys;
}
namespace platform::v4l2 {
class HotplugMonitor;
}

// The machine services the window uses; tests replace them. Null or empty members get the real ones.
struct OrvaneServices {
    imaging::MessageNotifier* boxes = nullptr;    // message boxes (modal QMessageBox)
    ILinkOpener* opener = nullptr;                // the desktop's opener
    std::function<void(int milliseconds)> pause;  // the wait before the splash goes (a plain sleep)
    ICaptureDialogs* dialogs = nullptr;           // the dialogs the capture commands open
    imaging::PrintBackend* printer = nullptr;     // the printer of the print command (Qt PrintSupport)
    CSystemInfo::FileNameAsker askName;           // the free-name dialog of naming mode 2
    // Starts playing a sound file and returns at once (QSoundEffect; silent without an audio device).
    std::function<void(const std::string& wavFile)> playSound;
    // The page-orientation thread's detector and its pause between turns (empty: the engine's detector
    // with the template beside the executable, and 300 ms on the stop event).
    orientation::OrientationDetectorFactory orientationDetector;
    std::function<bool(platform::AutoResetEvent& stop)> orientationWait;
};

class COrvaneDlg : public QDialog,
                   public INotifyWindow,
                   public IThumbOwner,
                   public IMainWindow,
                   public ICaptureDialogOwner {
    Q_OBJECT
public:
    // exchangeText: the application's text for the outside image program (see OnPublishImagePath).
    explicit COrvaneDlg(OrvaneServices services = {}, std::string exchangeText = {});
    ~COrvaneDlg() override;

    // Runs the window: OnInitDialog, then (when it succeeded) the window shown with a local event loop until
    // the dialog ends, then DestroyWindow. Returns the dialog's result (0 after a start-up quit).
    int DoModal();

    // --- start-up and shut-down ---
    bool OnInitDialog();
    int InitSettings();
    void CreateTempFolder(std::string& folder);
    int CheckCaptureServer();
    bool DestroyWindow();
    void OnDestroy();
    // Ends the modal loop (a posted quit); the start-up step that calls it then returns false.
    void PostQuitMessage(int code);
    bool QuitPosted() const { return quitPosted_; }
    // True once start-up has set the naming state (steps 8 and 9) and shown it in the controls: only then
    // do the controls hold values worth saving at shut-down.
    bool NamingStateSet() const { return namingStateSet_; }

    // --- IMainWindow ---
    void GetSystemInfo(CSystemInfo& out) const override;
    void SetPrefixList(const std::string& text) override;

    // --- ICaptureDialogOwner (Post below answers it too) ---
    void SetPendingMergeFile(const std::string& text) override { pendingMergeFile = text; }

    // --- layout and texts ---
    void InitLayoutTable();
    void OnSize(int type, int width, int height);
    // The message texts of language; Qt's own texts (message-box and dialog buttons, the file chooser, the
    // print dialog) and the camera page's control names follow it, any number but 1 and 2 as 0.
    void LoadMessageTexts(int language);
    void LoadControlTexts(int language);
    void AddThumbnail(const std::string& path, int kind, const std::string& picturePath = {});
    // The window's client rectangle of control id (empty when there is none).
    IntRect ControlRect(int id) const;
    const std::vector<CThumbItem*>& Thumbnails() const { return thumbnails; }
    CThumbItem* Logo() const { return logo; }

    // --- messages (in-program numbers of OrvaneMessages.h) ---
    // The window procedure of the program's own messages; unknown messages give 0.
    int64_t OnWndMsg(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // A command: a button, a menu entry or an accelerator.
    void OnCommand(int id);
    // Translates a key press aimed at this window or one of its controls, or at the multi-page dialog
    // (the next pages are captured from there too), into its command, once the accelerators are loaded.
    // True when the key was consumed.
    bool TranslateAccelerator(QObject* receiver, QEvent* event);
    bool AcceleratorsLoaded() const { return accelerators; }
    // The six system hot keys reserved while the window runs (X11 only; none without a display). They
    // have no handler: pressing them does nothing.
    void RegisterHotKeys();
    bool HotKeyRegistered(int id) const;
    void SyncNamingState();
    // The middle-key command: print, or toggle the barcode check box, by middleKeyFunction.
    void OnMiddleKey();
    // Ends the program once a collection of the multi-page dialog is settled (EndCollection).
    void OnExit();
    // A multi-page dialog holding pages asks whether to combine them, discard them or go back to it; true
    // when it has closed (or there is none), false when the user went back to it.
    bool EndCollection();
    // Opens the storage folder with the desktop; says where the pictures are when nothing opens it.
    void OnBrowseFolder();
    void OnThumbNotify(uintptr_t index, intptr_t code);
    // Deletes the file of the thumbnail under the last right click and empties its slot. The thumbnail of
    // the multi-page file still being collected has no file yet and its pages are the multi-page dialog's:
    // it stays, and the user is told where to delete pages.
    void OnDeleteFile();
    void OnOpenFile();
    int64_t OnMergeDone();
    int64_t OnMultiPageClosed(uintptr_t wParam);
    int64_t OnContinuousShoot(uintptr_t wParam);
    int64_t OnPublishImagePath();
    void OnMouseMove(int x, int y);
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnRButtonDown(int x, int y);

    // --- capture commands ---
    // Each runs on the GUI thread and ends quietly without a document camera, with an empty name (also a
    // cancelled name dialog) or when the grab gives no image. Written files go to the thumbnail strip or
    // to the open merge or multi-page dialog. Capture, capture to PDF, recognition and recording advance
    // the counter once a file of theirs was written; one that wrote nothing leaves the number to the next.
    // OnCapture: true when it wrote at least one file.
    virtual bool OnCapture();
    virtual void OnCaptureToPdf();
    virtual void OnPrint();
    virtual void OnRecognize();
    virtual void OnRecordVideo();
    virtual void OnContinuousShootButton();
    virtual void OnColor();
    virtual void OnGray();
    virtual void OnBlackWhite();
    virtual void OnInverse();
    virtual void OnMergeCheck();
    virtual void OnPdfCheck();
    virtual void OnTiffCheck();
    virtual void OnBarcodeCheck();
    virtual void OnNamingPrefix();
    virtual void OnNamingDate();
    virtual void OnNamingCustom();
    virtual void OnCounterChange();
    // Deletes the scratch pictures "tmp.bmp" and "tmp.jpg" of the temporary folder.
    void DeleteTempImages();
    // Plays the shutter sound "paizhao.wav" of the temporary folder without waiting for it, when the
    // sound is switched on; our own short click is written there first when the file is missing.
    void PlayShutterSound();

    // --- camera views and controls ---
    // View modes (settings.viewMode): 0 document camera, 1 portrait, 2 additional, 3 document with
    // portrait, 4 document with additional, 5 portrait and additional, 6 all three. Each layout needs the
    // controllers of its cameras and true from the starts (and shows) it makes; it then places the
    // previews in previewArea and sets the view mode. On false the view mode stays.
    bool ShowDocumentView();
    bool ShowPortraitView();
    bool ShowExtraView();
    bool ShowDocumentPortraitView();
    bool ShowDocumentExtraView();
    bool ShowPortraitExtraView();
    bool ShowAllCamerasView();
    // The layout of view mode (false for a value outside 0..6).
    bool ShowViewMode(int mode);
    // The next view that can be shown after the current one, view 0 when none can.
    virtual void OnSwitchCamera();
    // The crop radios after a view change: which are enabled and ticked, and the crop mode with them.
    void SyncCropRadios();
    // The camera of the view (portrait in views 1 and 5, additional in 2, document otherwise) turns by
    // a quarter or a half; nothing without its controller.
    virtual void OnRotateRight();
    virtual void OnRotateLeft();
    virtual void OnRotate180();
    virtual void OnNoCrop();
    virtual void OnAutoCrop();
    virtual void OnCustomCrop();
    // The exposure slider: each scroll message moves the exposure one unit toward the slider's position.
    virtual void OnHScroll(int code, int position, QAbstractSlider* bar);
    virtual void OnAutoExposureCheck();
    // One automatic focus pass of the document camera, then the focus is kept where it came to rest.
    virtual void OnAutoFocus();
    virtual void OnVideoParams();
    virtual void OnFormatPage();

    // --- frame grab ---
    // The processed pictures of the cameras shown, one capture's worth; empty when nothing was grabbed.
    virtual void GrabImages(std::vector<cv::Mat>& images);
    // The second image above the first; left and right side by side above bottom (see FrameCompose.h).
    static cv::Mat StackImages(const cv::Mat& first, const cv::Mat& second, int type);
    static cv::Mat ComposeThreeImages(const cv::Mat& bottom, const cv::Mat& left, const cv::Mat& right,
                                      int type);

    // --- device change, settings apply and the page-orientation thread ---
    // The document camera unplugged or plugged back (both parameters are ignored); returns 1.
    int64_t OnDeviceChange(uintptr_t event, intptr_t data);
    // A video device came or went; the udev watch (StartDeviceWatch) calls this for its events. While the
    // window's own event loop runs it, OnDeviceChange runs at once. Inside a nested loop (a modal dialog or
    // message box, the still-picture wait) the change is only noted, and OnDeviceChange runs once, after
    // that loop and the command that opened it have returned: no command finds its camera or its dialog
    // deleted under it. A recording dialog on a camera that went is told at once, so that it stops the
    // recording there (finishing its file) and closes.
    void NotifyDeviceChange();
    bool DeviceChangePending() const { return deviceChangePending_; }
    // Watches video devices coming and going (nothing when udev is not available), until StopDeviceWatch.
    void StartDeviceWatch();
    void StopDeviceWatch();
    // Handles pending events for a few milliseconds in a nested event loop: the message pump of the
    // still-picture wait, during which device changes wait like in any modal dialog.
    static void PumpMessages();
    // The document camera's capture size: 1280 x 960 with still capture, at most 4160 x 3120 for models
    // 16 and 17, else the document size.
    static std::pair<int, int> CaptureSize(const CSystemInfo& settings);
    // Runs the settings dialog modally on record; true (record edited) on OK.
    virtual bool RunSettingsDialog(CSystemInfo& record);
    // Deletes the continuous-shooting dialog, which ends its inspect thread first.
    virtual void DeleteContinuousDialog();
    virtual void OnSystemSettings();
    // (1, angle) turns the document preview back by angle; (0, 0): the thread has ended by itself.
    virtual int64_t OnOrientationResult(uintptr_t wParam, intptr_t lParam);
    // Starts the page-orientation thread when none runs; stops it (event, unbounded wait) and forgets it.
    virtual void StartOrientationThread();
    virtual void StopOrientationThread();

    // --- INotifyWindow / IThumbOwner ---
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void InvalidateArea(const IntRect& area) override;
    void ShowHandCursor() override;
    ILinkOpener& Opener() override;

    // Controls into members (save) or members into controls.
    void UpdateData(bool save);

    // The members the window's parts share (public so tests read them, as a debugger would).
    MessageTexts messageTexts;
    std::string noticeText;
    CSystemInfo settings;
    int docRotation = 0, portraitRotation = 0, extraRotation = 0;
    PreviewRect previewArea{};
    PreviewRect docPreviewRect{};
    int menuItemIndex = -1;
    std::shared_ptr<CVideoController> docCamera;
    std::shared_ptr<CVideoController> portraitCamera;
    std::shared_ptr<CVideoController> extraCamera;
    // The page-orientation thread while it runs (null otherwise); it owns its stop event.
    std::unique_ptr<orientation::OrientationThread> orientationThread;
    std::unique_ptr<QDialog> continuousDlg;
    // The controller the running recording dialog records from (null while none runs).
    std::shared_ptr<CVideoController> recordingCamera;
    QPointer<QDialog> mergeDlg;  // forgotten when the merge dialog reports its end; it ends itself
    std::unique_ptr<QDialog> multiPageDlg;
    std::vector<CThumbItem*> thumbnails;
    CThumbItem* logo = nullptr;
    std::string pendingMergeFile;
    float shootInterval = 5.0f;
    int exposureValue = 0;
    std::vector<std::string> prefixes;
    std::string shownPrefix;
    int shownCounter = 0;
    int shownNamingMode = 0;
    std::array<int, kLayoutTableSize> layoutIds{};
    IntRect lastClientRect{};
    DriveList driveList;
    bool accelerators = false;
    platform::winmsg::SharedMemory exchangeMapping;
    // The temporary folder that is the current directory (with its trailing '/'); empty when neither it
    // nor a private fallback could be made, so nothing may be deleted relative to the current directory.
    std::string tempFolder;
    // The branding record's matched ids were 1772/1012: the button layout variant is in force.
    bool layoutVariant = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape does nothing here (in a dialog it would cancel, and this dialog is the program): only the
    // close box and the exit button end the program. The window's other keys keep the dialog's handling.
    void keyPressEvent(QKeyEvent* event) override;
    // The close box (Alt+F4) ends the program once a collection is settled (EndCollection).
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void CreateControls();
    void ConnectControls();
    bool Quit(int textIndex, imaging::MessageIcon icon);
    bool OpenDocumentCamera();
    std::shared_ptr<CVideoController> OpenSideCamera(const std::string& vid, const std::string& pid,
                                                     int width, int height);
    // Capture sizes from Sys.ini that the open cameras cannot serve become the sizes they run at.
    void FitCaptureSizes();
    void SetUpButtons();
    void SetUpThumbnails();
    void SetUpExposure();
    void RestoreViewOptions();
    void ApplyLayoutVariant();
    void SetUpTempFallback();
    void Message(int textIndex, imaging::MessageIcon icon);
    // Device changes: whether a loop nested in the window's own runs now; the noted change, handled.
    bool NestedLoopRunning() const;
    void HandlePendingDeviceChange();
    // The document camera's USB ids are attached (the probe of OnDeviceChange).
    bool DocumentCameraAttached() const;
    // The capture commands' shared steps.
    bool BeginCommand(bool sound);
    // The next output name (the settings record's GetOutputName with the name dialog) and the next
    // temporary name; when the storage folder's date folder (or another folder made for the write) is
    // refused as a link or another user's, empty after telling the user which folder.
    std::string TakeOutputName();
    std::string TakeTempName();
    void ReportRefusedFolder();
    void AdvanceCounter();
    std::string BarcodeNamed(const std::string& name, const std::vector<std::string>& codes,
                             const std::string& extension);
    bool AddToMultiPage(const std::vector<std::string>& written, const std::vector<std::string>& codes,
                        int mode);
    void ThumbnailsOf(const std::vector<std::string>& written);
    // Deletes the multi-page dialog; the thumbnail of its output goes when that file was not written.
    void DropMultiPage();
    void EmptyThumbnail(CThumbItem& item);
    // Moves every thumbnail slot to its place on the strip (strip_), repainting both places.
    void PlaceThumbnails();
    // A capture command's message box. While one is open (its nested event loop may run further
    // captures, continuous shooting) no second one opens.
    void CommandMessage(const std::string& text, imaging::MessageIcon icon);
    // Tells the user that the file at path could not be written (error: its errno), naming the folder and
    // the reason. Each command calls it at most once. A continuous-shooting series stops first: its next
    // shot would fail the same way, and its requests would bring the box back at every interval.
    void ReportSaveFailure(const std::string& path, int error);
    // False, after telling the user to draw one, when custom crop is chosen and the camera of the view
    // has no crop box drawn (the grab would give nothing).
    bool CropBoxReady();
    // The PDF or TIFF box clicked: refused while the other box's dialog or the merge dialog collects.
    void OnMultiPageBox(int box, int otherBox, int otherBusyText, int pdfOrTiff);
    void SetColourMode(int mode);
    void SetNamingMode(int mode);
    ICaptureDialogs& Dialogs();
    imaging::PrintBackend& Printer();
    // Views and grabs.
    std::shared_ptr<CVideoController>* CameraOfView(int** rotation);
    void Rotate(int degrees);
    bool ShowSideCameraView(int mode, const std::shared_ptr<CVideoController>& shown,
                            const std::shared_ptr<CVideoController>& other);
    bool ShowDocumentWithSide(int mode, const std::shared_ptr<CVideoController>& side,
                              const std::shared_ptr<CVideoController>& other, const std::string& vid,
                              const std::string& pid, int width, int height);
    void SetExposureSlider(int value);
    std::vector<cv::Mat> GrabDocumentImages();
    std::vector<cv::Mat> GrabInsetImages();
    cv::Mat GrabOtherPicture(CVideoController& camera, int width, int height, bool uniform);
    void MoveControl(int id, const IntRect& rect);
    // The window's face: the dialog face of the language at the largest size, at most the dialog font's
    // 12 pixels, at which every control text fits its control.
    void ApplyDialogFace(int language);
    // The window system reports a new size and a new state (maximised, minimised, restored) as separate
    // events, in either order and not always together. OnSize gets the state and size of the moment from
    // a queued call; a maximise or restore goes to it once its new size has come, measured from the client
    // rectangle of the previous one, so the controls move by the whole change whatever the order.
    void PostSizeMessage();
    void SendSizeMessage();
    void Check(int id, bool on);
    bool IsChecked(int id) const;

    OrvaneServices services_;
    std::unique_ptr<imaging::MessageNotifier> ownBoxes_;
    std::unique_ptr<ILinkOpener> ownOpener_;
    std::unique_ptr<ICaptureDialogs> ownDialogs_;
    std::unique_ptr<imaging::PrintBackend> ownPrinter_;
    std::string exchangeText_;
    std::unique_ptr<CPreviewParent> previewParent_;
    std::unique_ptr<platform::qtsupport::QtTranslations> qtTexts_;
    std::unique_ptr<platform::winmsg::BusWindow> bus_;
    std::unique_ptr<platform::x11::SystemHotKeys> hotKeys_;
    std::unique_ptr<platform::v4l2::HotplugMonitor> hotplug_;
    QSocketNotifier* hotplugNotifier_ = nullptr;
    QPointer<CSplashDlg> splash_;
    QEventLoop* loop_ = nullptr;
    int result_ = 0;
    bool quitPosted_ = false;
    bool namingStateSet_ = false;
    bool settingsLoaded_ = false;  // Sys.ini was read: only then is it saved at shut-down
    bool destroyed_ = false;
    std::string privateTempFolder_;  // the fallback temporary folder we made (removed at exit)
    DialogBaseUnits baseUnits_;
    SizeTracker sizeTracker_;
    bool sizeMessagePosted_ = false;
    IntRect transitionClientRect_{};  // the client rectangle of the last maximise or restore
    ThumbnailOrder strip_;            // which slot stands where on the thumbnail strip
    std::array<IntRect, kThumbnailSlots> stripPlaces_{};  // the strip's places, top to bottom
    bool commandMessageShown_ = false;
    // The output file of the multi-page dialog, whose thumbnail stands for it while it collects.
    std::string multiPageOutput_;
    QPoint lastMousePos_;

    std::vector<CFxButton*> imageButtons_;
    CMyComboBox* prefixCombo_ = nullptr;
    QSlider* exposureSlider_ = nullptr;
    QLineEdit* exposureEdit_ = nullptr;
    QLineEdit* counterEdit_ = nullptr;
    std::vector<QRadioButton*> namingRadios_;

    // Device changes that came inside a nested event loop (see NotifyDeviceChange).
    int ownLoopLevel_ = 0;  // the event-loop level at which the window's own loop runs its handlers
    bool deviceChangePending_ = false;
    QMetaObject::Connection pendingWatch_;
};
