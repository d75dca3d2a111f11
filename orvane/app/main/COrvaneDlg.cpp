/*
 * The capture program's main window: a top-level dialog whose controls are built from a table in
 * dialog units, while the window itself paints the thumbnails, the logo and the group insides.
 * DoModal calls OnInitDialog, which walks a numbered start-up: branding, message bus, settings,
 * device, splash, naming state, temporary folder, cameras, buttons, thumbnails, exposure, view
 * options, keys and watches. It then runs a local event loop, and DestroyWindow follows on every
 * path and saves the settings record back. Buttons, accelerator keys caught by an application-wide
 * event filter, and the thumbnail menu reach OnCommand, while bus, combo box and queued messages
 * reach OnWndMsg. The settings record, the shown naming state that UpdateData and SyncNamingState
 * move in and out of it, and the thumbnail strip are the state these methods share.
 */
#include "main/COrvaneDlg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QThread>
#include <QToolTip>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <thread>

#include "OrvaneMessages.h"
#include "BusWindow.h"
#include "CBrandingData.h"
#include "CameraModels.h"
#include "ControlIds.h"
#include "DesktopLinkOpener.h"
#include "DeviceSelection.h"
#include "HotplugMonitor.h"
#include "MessageBus.h"
#include "FileWrites.h"
#include "PathUtils.h"
#include "Paths.h"
#include "QtMessageNotifier.h"
#include "QtTranslations.h"
#include "SystemHotKeys.h"
#include "VirtualKeys.h"
#include "VideoController.h"
#include "controls/CFxButton.h"
#include "controls/CMyComboBox.h"
#include "controls/IntRectQt.h"
#include "controls/PrefixChoice.h"
#include "controls/TextFit.h"
#include "dialogs/CCustomFileNameDlg.h"
#include "dialogs/CSplashDlg.h"
#include "dialogs/DataExchange.h"
#include "dialogs/FileNaming.h"
#include "main/CaptureDialogs.h"
#include "main/ShutterSound.h"
#include "preview/PreviewParent.h"
#include "source/CameraControlNames.h"
#include "print/PrintBackend.h"

namespace {

using imaging::MessageIcon;

// Command ids that belong to no control: the accelerator keys send the capture ones and the
// thumbnail menu the file ones, all through OnCommand.
constexpr int kCmdCapture = 32774;
constexpr int kCmdMiddleKey = 32775;
constexpr int kCmdCaptureToPdf = 32778;
constexpr int kCmdDeleteFile = 32771;
constexpr int kCmdOpenFile = 32773;
// How long a SendMessage to the capture server or the companion window waits for its answer before
// giving up.
constexpr auto kBusTimeout = std::chrono::milliseconds(3000);

// The client area's background, also used as the logo picture's fill. kGroupColour paints the
// inside of the four group regions in paintEvent.
const QColor kClientColour(243, 243, 243);
const QColor kGroupColour(238, 238, 238);

// The dialog's font on a Chinese desktop is 宋体 9 pt (12 pixels), whose stand-in here is AR PL UMing CN:
// the dialog units are measured in it. The controls are drawn in the language's dialog face at the size
// at which their texts fit (ApplyDialogFace).
QFont DialogFont() {
    return DialogFace(0, kDialogFontPixels);
}

// Whether widget, or a control it belongs to (the line edit of a spin box or combo box), takes typed text.
bool TakesText(const QWidget* widget) {
    // Climbs from widget to its window, excluding the window itself, so the line edit inside a
    // spin box or combo box is found through its owner as well. Read-only editors and non-editable
    // combo boxes do not count as taking text.
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (const auto* edit = qobject_cast<const QLineEdit*>(w); edit && !edit->isReadOnly()) return true;
        if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w); spin && !spin->isReadOnly())
            return true;
        if (const auto* combo = qobject_cast<const QComboBox*>(w); combo && combo->isEditable()) return true;
        if (const auto* text = qobject_cast<const QTextEdit*>(w); text && !text->isReadOnly()) return true;
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w); plain && !plain->isReadOnly())
            return true;
    }
    return false;
}

// Group boxes draw only their frame and caption: the window paints their inside (OnPaint).
const char kGroupBoxStyle[] =
    "QGroupBox { border: 1px solid #c8c8c8; border-radius: 3px; margin-top: 7px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0 2px; }";

// Dialog base units of the dialog font; every dialog-unit-to-pixel conversion of the layout uses
// them.
DialogBaseUnits MeasureBaseUnits() {
    const QFontMetrics m(DialogFont());
    DialogBaseUnits base;
    const int letters =
        m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average letter width, rounded to nearest: an advance of 338 pixels gives (338 + 26) / 52
    // = 7. A zero width or height leaves that axis at DialogBaseUnits' default.
    if (letters > 0) base.x = (letters + 26) / 52;
    if (m.height() > 0) base.y = m.height();
    return base;
}

// Looks up id.png through the "bitmaps" search prefix. An id with no such file gives a null image,
// which OnInitDialog tests before setting the window icon.
QImage Bitmap(int id) {
    return QImage(QStringLiteral("bitmaps:%1.png").arg(id));
}

// Adds the resource folder to the prefix only once, so a second window in the same process does
// not append it again.
void EnsureBitmapSearchPath() {
    const QString resources = QStringLiteral(":/orvane/bitmaps");
    if (!QDir::searchPaths(QStringLiteral("bitmaps")).contains(resources))
        QDir::addSearchPath(QStringLiteral("bitmaps"), resources);
}

// path with a leading "from/" turned into "to/".
std::string ReplaceLeadingFolder(const std::string& path, const std::string& from, const std::string& to) {
    // Only a whole leading folder matches. With from "/d" and to "/c", "/d" becomes "/c" and
    // "/d/x" becomes "/c/x", while "/dx" is left as it is. An empty from, or one equal to to,
    // changes nothing.
    if (from.empty() || from == to) return path;
    if (path == from) return to;
    // The compared prefix includes the slash, so path must start with from followed by "/".
    if (path.compare(0, from.size() + 1, from + "/") == 0) return to + path.substr(from.size());
    return path;
}

// Each search resumes after the inserted text, so the replacement itself is not searched again:
// replacing "a" with "aa" in "aa" gives "aaaa".
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

// Every service left empty is filled with a desktop default, and the object ones are owned by the
// window through its own* members. Later code therefore uses services_ without checks; the default
// pause sleeps on the calling thread. The controls are then built and connected at the table size,
// while cameras and settings wait for OnInitDialog.
COrvaneDlg::COrvaneDlg(OrvaneServices services, std::string exchangeText)
    : QDialog(nullptr), services_(std::move(services)), exchangeText_(std::move(exchangeText)) {
    if (!services_.boxes) {
        ownBoxes_ = std::make_unique<QtMessageNotifier>();
        services_.boxes = ownBoxes_.get();
    }
    if (!services_.opener) {
        ownOpener_ = std::make_unique<DesktopLinkOpener>();
        services_.opener = ownOpener_.get();
    }
    if (!services_.pause)
        services_.pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    if (!services_.dialogs) {
        ownDialogs_ = MakeDesktopCaptureDialogs();
        services_.dialogs = ownDialogs_.get();
    }
    // Comes after the message box service is settled, because the name asker is built on
    // *services_.boxes.
    if (!services_.askName) services_.askName = CCustomFileNameDlg::Asker(this, *services_.boxes);
    if (!services_.playSound) services_.playSound = MakeSoundPlayer(this);
    EnsureBitmapSearchPath();
    // a main window: minimise and maximise buttons in the title bar beside the close button
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(kDialogCaption));
    setFont(DialogFont());
    setMouseTracking(true);
    // Until DoModal runs the window's own loop, its handlers run where it was made.
    ownLoopLevel_ = QThread::currentThread()->loopLevel();
    // Must precede CreateControls, which converts each control's dialog units to pixels with these
    // units.
    baseUnits_ = MeasureBaseUnits();
    CreateControls();
    ConnectControls();
    const IntRect client = DialogUnitsToPixels(0, 0, kDialogWidthDu, kDialogHeightDu, baseUnits_);
    resize(client.Width(), client.Height());
    // Both rectangles start at the built client size, so the first OnSize measures its offsets
    // from the layout CreateControls made.
    lastClientRect = IntRect{0, 0, client.Width(), client.Height()};
    transitionClientRect_ = lastClientRect;
    previewParent_ = std::make_unique<CPreviewParent>(this, this);
    // All -1 until InitLayoutTable fills it in OnInitDialog. OnSize skips -1 entries, so a resize
    // before then moves nothing.
    layoutIds.fill(-1);
}

// Releases whatever DestroyWindow has not, for a window destroyed without it: the application
// event filter, splash, device watch, dialogs, orientation thread, cameras, thumbnails and logo.
COrvaneDlg::~COrvaneDlg() {
    qApp->removeEventFilter(this);
    delete splash_.data();
    // a window destroyed without its shut-down still ends its threads and cameras on this thread
    StopDeviceWatch();
    continuousDlg.reset();
    // the merge dialog has no parent and reports to this window: it must not outlive it
    delete mergeDlg.data();
    orientationThread.reset();
    for (auto* camera : {&docCamera, &portraitCamera, &extraCamera})
        if (*camera) (*camera)->Close();
    // DestroyWindow empties this vector and nulls logo after deleting them, so once it has run
    // these lines find nothing to delete.
    for (CThumbItem* item : thumbnails) delete item;
    delete logo;
    // Only SetUpTempFallback sets this path, so the folder made by CreateTempFolder is not removed
    // here; removal errors are ignored.
    if (!privateTempFolder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(privateTempFolder_, ec);
    }
}

// Builds each control of MainControls in table order as a child of the window. Each is named by
// its id so FindControl finds it, and placed by converting its dialog units to pixels and moving
// it clear of the thumbnail strip. Members keep the controls other code needs: the image buttons,
// the exposure slider and edit, the counter edit, the prefix combo box and the three naming
// radios.
void COrvaneDlg::CreateControls() {
    QButtonGroup* group = nullptr;
    // One style is shared by all check boxes and radios. QWidget::setStyle does not take
    // ownership, so the window is made its parent.
    auto* buttonStyle = new DialogButtonStyle;
    buttonStyle->setParent(this);
    for (const ControlSpec& c : MainControls()) {
        QWidget* w = nullptr;
        const QString text = QString::fromUtf8(c.text);
        switch (c.kind) {
            case ControlKind::ImageButton: {
                auto* b = new CFxButton(this);
                b->setText(text);
                imageButtons_.push_back(b);
                w = b;
                break;
            }
            case ControlKind::Frame: {
                auto* f = new QFrame(this);
                f->setFrameStyle(QFrame::Box | QFrame::Plain);
                w = f;
                break;
            }
            case ControlKind::GroupBox:
                w = new QGroupBox(this);
                w->setStyleSheet(QString::fromUtf8(kGroupBoxStyle));
                break;
            case ControlKind::Label:
                w = new QLabel(text, this);
                break;
            case ControlKind::CentredLabel: {
                auto* l = new QLabel(QString::fromStdString(ResourceNoticeText()), this);
                l->setAlignment(Qt::AlignCenter);
                w = l;
                break;
            }
            case ControlKind::Slider:
                w = exposureSlider_ = new QSlider(Qt::Horizontal, this);
                break;
            case ControlKind::Edit: {
                auto* e = new QLineEdit(this);
                if (c.id == 1043) exposureEdit_ = e;
                if (c.id == 1060) counterEdit_ = e;
                w = e;
                break;
            }
            case ControlKind::CheckBox:
                w = new QCheckBox(text, this);
                w->setStyle(buttonStyle);
                break;
            case ControlKind::Radio: {
                auto* r = new QRadioButton(text, this);
                r->setStyle(buttonStyle);
                // A radio opens a new exclusive group when its spec marks a group start, and the
                // first radio always does. The radios up to the next start share that group.
                if (c.groupStart || !group) group = new QButtonGroup(this);
                group->addButton(r);
                // The three naming radios in table order; UpdateData exchanges this list with
                // shownNamingMode.
                if (c.id == 1058 || c.id == 1057 || c.id == 1089) namingRadios_.push_back(r);
                w = r;
                break;
            }
            case ControlKind::Combo:
                w = prefixCombo_ = new CMyComboBox(this);
                break;
        }
        Named(w, c.id);
        const IntRect r =
            ClearOfThumbnailStrip(c.id, DialogUnitsToPixels(c.x, c.y, c.width, c.height, baseUnits_));
        w->setGeometry(r.left, r.top, r.Width(), r.Height());
    }
    // These two start hidden; OnInitDialog hides them again, together with the preview
    // placeholder, once the preview runs.
    for (int hidden : {1078, 1157}) FindControl<QWidget>(this, hidden)->hide();
}

void COrvaneDlg::ConnectControls() {
    for (CFxButton* b : imageButtons_) {
        // The command id is read back from the object name after its first two characters.
        const int id = b->objectName().mid(2).toInt();
        connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    }
    // Check boxes and radios that act as commands. clicked comes after Qt has toggled the button,
    // so each handler sees the new state.
    for (int id :
         {1013, 1014, 1015, 1077, 1045, 1046, 1047, 1058, 1057, 1089, 1035, 1036, 1037, 1048, 1056}) {
        auto* b = FindControl<QAbstractButton>(this, id);
        connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    }
    // textEdited fires only for the user's typing, not for setText, so UpdateData(false) writing
    // the counter does not call OnCounterChange.
    connect(counterEdit_, &QLineEdit::textEdited, this, [this] { OnCounterChange(); });
    // every user action on the slider (drag, keys, page clicks) is one scroll message
    connect(exposureSlider_, &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnHScroll(action, exposureSlider_->sliderPosition(), exposureSlider_); });
    // The prefix combo box sends window messages such as WM_RESET_COUNTER, which reach OnWndMsg at
    // once rather than queued. The combo box also gets the message service for its own editor.
    connect(prefixCombo_, &CMyComboBox::SendToMainWindow, this,
            [this](int message, qintptr w, qintptr l) { OnWndMsg(message, w, l); });
    prefixCombo_->SetEditorServices(this, services_.boxes);
}

// Start-up, the window's own event loop and the shut-down in one call. The loop runs only when
// OnInitDialog succeeded and no quit was posted during it; done() or PostQuitMessage exits it.
// DestroyWindow runs on every path, including a failed start-up. The result is what done() last
// stored, or 0 when it was not called.
int COrvaneDlg::DoModal() {
    result_ = 0;
    if (OnInitDialog() && !quitPosted_) {
        show();
        QEventLoop loop;
        loop_ = &loop;
        const int outer = ownLoopLevel_;
        // exec() enters one level deeper than the current one; the level saved in outer comes back
        // when the loop ends.
        ownLoopLevel_ = QThread::currentThread()->loopLevel() + 1;
        loop.exec();
        ownLoopLevel_ = outer;
        loop_ = nullptr;
    }
    DestroyWindow();
    return result_;
}

// Records the result for DoModal and ends its loop before QDialog::done hides the window and sets
// QDialog's own result.
void COrvaneDlg::done(int result) {
    result_ = result;
    if (loop_) loop_->exit(result);
    QDialog::done(result);
}

// quitPosted_ is set first, so a quit during OnInitDialog, before any loop exists, still keeps
// DoModal from entering the loop.
void COrvaneDlg::PostQuitMessage(int code) {
    quitPosted_ = true;
    if (loop_) loop_->exit(code);
}

// Returns false so that a start-up step can end with return Quit(...).
bool COrvaneDlg::Quit(int textIndex, MessageIcon icon) {
    Message(textIndex, icon);
    PostQuitMessage(0);
    return false;
}

// textIndex selects from messageTexts, which step 4 of OnInitDialog loads before any Quit there.
void COrvaneDlg::Message(int textIndex, MessageIcon icon) {
    services_.boxes->ShowMessage(messageTexts[textIndex], std::string(), icon);
}

// Runs once before the window shows; the step numbers follow the start-up order. A failing step
// calls Quit, which shows its message, posts the quit and returns false; OpenDocumentCamera quits
// on its own. Returning true lets DoModal show the window.
bool COrvaneDlg::OnInitDialog() {
    // 1. layout table, icon
    InitLayoutTable();
    const QImage icon = Bitmap(128);
    if (!icon.isNull()) setWindowIcon(QIcon(QPixmap::fromImage(icon)));

    // 2.-3. branding record and title
    CBrandingData& branding = BrandingRecord();
    // The branding record is read from data.dat beside the executable, before the title, splash,
    // notice, logo and layout variant read it.
    branding.Load(platform::JoinPath(platform::ExecutableDir(), "data.dat"));
    if (!branding.title.empty())
        setWindowTitle(QStringLiteral("%1 (Ver%2.%3.%4.%5)")
                           .arg(QString::fromStdString(branding.title))
                           .arg(2)
                           .arg(2)
                           .arg(6)
                           .arg(0));
    bus_ = std::make_unique<platform::winmsg::BusWindow>();
    bus_->SetHandler([this](uint32_t m, int64_t w, int64_t l) {
        return OnWndMsg(m, static_cast<uintptr_t>(w), static_cast<intptr_t>(l));
    });
    bus_->SetBringToFront([this] {
        showNormal();
        raise();
        activateWindow();
    });
    // Registered under the final caption, after any branding title has been applied. The handlers
    // set above run OnWndMsg and bring the window to the front.
    bus_->Register(windowTitle().toStdString());

    // 4. settings and message texts
    InitSettings();
    // The message texts follow the language just loaded and are in place before any Quit below
    // shows one.
    LoadMessageTexts(settings.language);
    // A folder that the settings refused to use is reported here as a warning, in the record's
    // language.
    if (!settings.refusedFolder.empty())
        services_.boxes->ShowMessage(ForeignFolderText(settings.language, settings.refusedFolder),
                                     std::string(), MessageIcon::Warning);

    // 5. device selection
    if (!SelectCaptureDevice(settings)) return Quit(kTextNoMatchingDevice, MessageIcon::Warning);
    // The model is identified before its defaults apply; a model the defaults cannot serve ends
    // start-up just like a missing device.
    IdentifyCameraModel(settings);
    if (!ApplyModelDefaults(settings)) return Quit(kTextNoMatchingDevice, MessageIcon::Warning);

    // 6. splash
    if (!branding.splash.empty()) {
        // The splash shows during the slow camera steps. repaint paints it at once, because no
        // event loop is running yet to deliver paint events.
        splash_ = new CSplashDlg(this);
        splash_->show();
        splash_->repaint();
    }

    // 7. notice label
    auto* notice = FindControl<QLabel>(this, 1166);
    // Without the notice flag the label is hidden. With it, a branding notice text replaces the
    // table's text, and an empty one keeps that text.
    if (!branding.noticeFlag) {
        notice->hide();
    } else if (!branding.noticeText.empty()) {
        noticeText = branding.noticeText;
        notice->setText(QString::fromStdString(noticeText));
    }

    // 8. naming state
    shownNamingMode = settings.namingMode;
    shownCounter = settings.counter;
    prefixCombo_->setEnabled(settings.namingMode == 0);
    counterEdit_->setEnabled(settings.namingMode == 0);

    // 9. prefix list
    CSystemInfo copy;
    // The prefix list is split from a copy of the settings. "..." is appended as the last entry
    // and left out of the search, so a prefix not in the list, or an empty list, selects -1.
    GetSystemInfo(copy);
    std::vector<std::string> pieces;
    SplitPrefixList(copy.prefixList, pieces);
    prefixes = pieces;
    prefixes.push_back("...");
    int selected = -1;
    for (size_t i = 0; i + 1 < prefixes.size(); ++i) {
        if (prefixes[i] == settings.prefix) {
            selected = static_cast<int>(i);
            break;
        }
    }
    // The selection is remembered process-wide as well as handed to the combo box.
    RememberedPrefixSelection() = selected;
    prefixCombo_->SetPrefixes(prefixes, selected);
    shownPrefix = settings.prefix;
    // The controls show the naming state (and the barcode switch) from here on: a quit before step 18
    // refreshes them reads back what was loaded, not the zeros they held.
    UpdateData(false);
    namingStateSet_ = true;

    // 10. temporary folder
    CreateTempFolder(tempFolder);
    if (tempFolder.empty()) {
        Message(kTextTempFolder, MessageIcon::Warning);
        SetUpTempFallback();
    }

    // 11. preview area
    const IntRect area = ControlRect(1007);
    previewArea = PreviewRect{area.left, area.top, area.right, area.bottom};
    // A document camera left from an earlier start is closed, and its rotation cleared, before it
    // is opened anew.
    if (docCamera) {
        docCamera->Close();
        docCamera.reset();
        docRotation = 0;
    }

    // 12. capture server
    if (CheckCaptureServer() != 0) return Quit(kTextCameraBusy, MessageIcon::Warning);

    // 13. cameras
    if (!OpenDocumentCamera()) return false;
    // A failed start is retried with MJPG off only when MJPG was on, and a failure of that retry
    // ends start-up. With MJPG already off, start-up goes on.
    if (!docCamera->Start()) {
        if (settings.mjpgMode != 0) {
            settings.mjpgMode = 0;
            docCamera->SetMjpgMode(0);
            if (!docCamera->Start()) return Quit(kTextCameraBusy, MessageIcon::Error);
        }
    }
    // Runs after the start because it compares the settings' sizes with each camera's running
    // resolution.
    FitCaptureSizes();
    // The placeholders are hidden once the document preview takes their place; the portrait
    // preview stays hidden.
    for (int id : {1007, 1078, 1157}) FindControl<QWidget>(this, id)->hide();
    docCamera->ShowPreview(true);
    if (portraitCamera) portraitCamera->ShowPreview(false);

    // 14. focus pass, then the splash goes
    int32_t min = 0, max = 0, step = 0, def = 0, flags = 0;
    // When the focus range can be read, focus is set beyond its maximum. Start-up then waits half
    // the capture width in milliseconds through the replaceable pause service: 1296 ms for a width
    // of 2592.
    if (SUCCEEDED(docCamera->GetCameraControlRange(CameraControl_Focus, &min, &max, &step, &def, &flags)))
        docCamera->SetCameraControl(CameraControl_Focus, max + 10);
    services_.pause(settings.docWidth / 2);
    delete splash_.data();

    // 15. crop margins (those that would leave nothing of the camera's frame read as missing)
    int frameWidth = 0, frameHeight = 0;
    // Margins are checked against the frame the camera actually delivers, and passed on only when
    // one of them is not zero.
    docCamera->GetResolution(&frameWidth, &frameHeight);
    settings.DropMarginsBeyond(frameWidth, frameHeight);
    if (settings.cutLeft != 0 || settings.cutTop != 0 || settings.cutRight != 0 || settings.cutBottom != 0)
        docCamera->SetCropMargins(settings.cutLeft, settings.cutTop, settings.cutRight, settings.cutBottom);

    // 16.-18. buttons and texts, thumbnails and logo, exposure
    SetUpButtons();
    SetUpThumbnails();
    SetUpExposure();

    // 20. saved view options
    RestoreViewOptions();

    // 21. accelerators and the system hot keys
    accelerators = true;
    qApp->installEventFilter(this);
    RegisterHotKeys();
    StartDeviceWatch();

    // 22. orientation thread
    if (settings.orientationCheck) StartOrientationThread();

    // 23. layout variant
    ApplyLayoutVariant();

    // 24. barcode sub-folders
    if (settings.barcodeFolders) {
        // Barcode sub-folders lock merge (1035), TIFF (1037) and PDF (1036), tick and lock the
        // barcode check, and switch barcode reading on.
        for (int id : {1035, 1037, 1036}) FindControl<QWidget>(this, id)->setEnabled(false);
        Check(1048, true);
        FindControl<QWidget>(this, 1048)->setEnabled(false);
        settings.readBarcodes = 1;
    }

    // 25. focus kept where it is now
    int32_t focus = 0;
    if (SUCCEEDED(docCamera->GetCameraControl(CameraControl_Focus, &focus, &flags)))
        docCamera->SetCameraControl(CameraControl_Focus, focus);
    return true;
}

// Opens the document camera into docCamera, then the side cameras. Model 18 uses Init(1, 2) at the
// stored size and is kept even when Open fails; only a successful open resets viewMode. Any other
// model needs a matching device, then tries in turn: with the still pin when asked, without it,
// and at 2048x1536 in MJPG when the camera offers MJPG. Each fallback writes into settings what it
// used. Failure closes the camera and quits with the no-camera message.
bool COrvaneDlg::OpenDocumentCamera() {
    auto camera = std::make_shared<CVideoController>();
    if (settings.cameraModel == 18) {
        camera->Init(1, 2);
        docCamera = camera;
        camera->SetResolution(settings.docWidth, settings.docHeight);
        if (camera->Open(previewParent_.get(), settings.docVid, settings.docPid, "", previewArea, false, 0) ==
            0)
            settings.viewMode = 0;
        docPreviewRect = previewArea;
        return true;
    }
    camera->Init(1, 0);
    bool opened = false;
    if (camera->GetDeviceCount(settings.docVid, settings.docPid) > 0) {
        ProbeCameraCapabilities(settings);
        camera->SetMjpgMode(settings.mjpgMode == 1 ? 1 : 0);
        // The capture size comes from the settings; FitCaptureSizes matches it to the running
        // resolution once the camera has started.
        const auto [width, height] = CaptureSize(settings);
        camera->SetResolution(width, height);
        auto open = [&](bool still) {
            return camera->Open(previewParent_.get(), settings.docVid, settings.docPid, "", previewArea,
                                still, 0) == 0;
        };
        // The still pin is asked for when either the still channel or still capture is set.
        opened = open(settings.stillChannel || settings.stillCapture);
        if (!opened && (settings.stillCapture || settings.stillChannel)) {
            settings.stillCapture = false;
            settings.stillChannel = false;
            opened = open(false);
        }
        if (!opened && settings.docHasMjpg) {
            settings.docWidth = 2048;
            settings.docHeight = 1536;
            camera->SetResolution(2048, 1536);
            camera->SetMjpgMode(1);
            opened = open(false);
            if (opened) settings.mjpgMode = 1;
        }
        // Any successful open resets viewMode to 0.
        if (opened) settings.viewMode = 0;
    }
    if (!opened) {
        camera->Close();
        return Quit(kTextNoCamera, MessageIcon::Warning);
    }
    docCamera = camera;
    docPreviewRect = previewArea;
    // A side camera needs both of its ids. OpenSideCamera returns null when the camera is absent
    // or fails, and the document camera stays in use either way.
    if (!settings.portraitVid.empty() && !settings.portraitPid.empty())
        portraitCamera = OpenSideCamera(settings.portraitVid, settings.portraitPid, settings.portraitWidth,
                                        settings.portraitHeight);
    if (!settings.extraVid.empty() && !settings.extraPid.empty())
        extraCamera =
            OpenSideCamera(settings.extraVid, settings.extraPid, settings.extraWidth, settings.extraHeight);
    return true;
}

namespace {

// Reads the camera's running resolution and lets FitCaptureSize adjust width and height against
// it, with fallback as the size it may fall back to.
void FitToCamera(CVideoController& camera, int& width, int& height, CameraSize fallback) {
    CameraSize running;
    camera.GetResolution(&running.width, &running.height);
    FitCaptureSize(width, height, running, fallback);
}

}  // namespace

// The document camera falls back to its model's capture size and the side cameras to 640x480; a
// camera that is not open is skipped.
void COrvaneDlg::FitCaptureSizes() {
    if (docCamera)
        FitToCamera(*docCamera, settings.docWidth, settings.docHeight,
                    ModelCaptureSize(settings.cameraModel));
    if (portraitCamera)
        FitToCamera(*portraitCamera, settings.portraitWidth, settings.portraitHeight, {640, 480});
    if (extraCamera) FitToCamera(*extraCamera, settings.extraWidth, settings.extraHeight, {640, 480});
}

// Opens a side camera at the given size, then stops it with its preview hidden. Returns null when
// no matching device is found or Open fails, after closing the controller.
std::shared_ptr<CVideoController> COrvaneDlg::OpenSideCamera(const std::string& vid, const std::string& pid,
                                                             int width, int height) {
    auto camera = std::make_shared<CVideoController>();
    camera->Init(1, 0);
    if (camera->GetDeviceCount(vid, pid) > 0) {
        camera->SetResolution(width, height);
        if (camera->Open(previewParent_.get(), vid, pid, "", previewArea, false, 0) == 0) {
            camera->Stop();
            camera->ShowPreview(false);
            return camera;
        }
    }
    camera->Close();
    return nullptr;
}

// Loads Sys.ini, creating it when needed. settingsLoaded_ is true only when the file exists and
// was read, and every Save depends on it. Then the storage folder and its dated effective folder
// are made ready: 1 means both exist and the controls were refreshed, 0 that a folder could not be
// prepared.
int COrvaneDlg::InitSettings() {
    settingsLoaded_ = settings.EnsureFile(SysIniPath()) && settings.Load();
    driveList.Build();
    // With exactly one drive, paths under the D drive's folder move to C's: if those folders are
    // "/d" and "/c", "/d/scans" becomes "/c/scans". The change is saved at once when the file was
    // read.
    if (driveList.count == 1) {
        const std::string d = platform::DriveFolder('D'), c = platform::DriveFolder('C');
        settings.folderPath = ReplaceLeadingFolder(settings.folderPath, d, c);
        settings.effectiveFolder = ReplaceLeadingFolder(settings.effectiveFolder, d, c);
        if (settingsLoaded_) settings.Save();
    }
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    // The effective folder is derived again from the storage folder, the date folder switch and
    // today's local date.
    settings.effectiveFolder = EffectiveFolderOf(settings.folderPath, settings.dateFolder, today);
    // the storage folder is the user's choice; the date folder in it must be the program's own
    std::string refused = settings.refusedFolder;
    // Short-circuits: the effective folder is prepared only when the storage folder exists or
    // could be made.
    const bool folders =
        (PathExists(settings.folderPath) || CreateFolderChain(settings.folderPath, &refused)) &&
        settings.PrepareEffectiveFolder() && PathExists(settings.effectiveFolder);
    if (settings.refusedFolder.empty()) settings.refusedFolder = refused;
    if (!folders) return 0;
    UpdateData(false);
    return 1;
}

// folder is cleared first, so an empty result means failure, which OnInitDialog answers with the
// fallback. On success the process works in the new folder, and folder ends with a slash.
void COrvaneDlg::CreateTempFolder(std::string& folder) {
    folder.clear();
    std::string path = platform::CommonAppDataDir();
    if (path.empty() || !(PathExists(path) || CreateFolderChain(path))) return;
    // Adds one slash unless the path already ends with one.
    if (path.back() != '/') path += '/';
    path += "Varnoy Software";
    // the program's scratch files go there: only a folder of this user's own, no link, will do
    if (platform::MakeOwnFolder(path, platform::FileAccess::OwnerOnly) != platform::OwnFolder::Ready ||
        ::chdir(path.c_str()) != 0)
        return;
    folder = path + "/";
}

void COrvaneDlg::SetUpTempFallback() {
    // The current directory must be a folder of our own: the capture commands write and delete their
    // scratch files relative to it.
    std::string pattern = platform::JoinPath(platform::TempDir(), "orvane-XXXXXX");
    // mkdtemp replaces the six X's with unique characters and creates the folder with owner-only
    // access. Failure leaves tempFolder empty.
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) return;
    // Only this folder is recorded for removal by the destructor.
    privateTempFolder_ = pattern;
    tempFolder = pattern + "/";
}

// 0 when no server window exists or it answers that it is free; -1 when it answers anything else,
// or not at all within kBusTimeout.
int COrvaneDlg::CheckCaptureServer() {
    const auto server = platform::winmsg::FindWindow("OrvaneServer");
    if (!server) return 0;
    const auto answer = platform::winmsg::SendMessage(*server, WM_SERVER_QUERY, 0, 0, kBusTimeout);
    return answer && *answer == kServerAnswerFree ? 0 : -1;
}

// Runs once, guarded by destroyed_, and DoModal calls it after every run. It first stops what can
// still send events. When start-up reached the naming state, it reads the window's state back into
// settings, then saves the record if it was read. Finally it closes dialogs and cameras in order,
// tells the companion window to exit, and unregisters the keys and the bus.
bool COrvaneDlg::DestroyWindow() {
    if (destroyed_) return true;
    destroyed_ = true;
    // A device change still waiting to be handled is dropped, so it cannot run against a window
    // being torn down.
    disconnect(pendingWatch_);
    deviceChangePending_ = false;
    qApp->removeEventFilter(this);
    accelerators = false;
    StopOrientationThread();
    // Start-up that ended before the naming state was set leaves nothing in the controls worth keeping:
    // then only the loaded record, with start-up's own changes, is saved.
    if (namingStateSet_) {
        bool read = false;
        PreviewRect last{};
        PreviewRect box{};
        // The crop boxes go into settings; when both cameras have one, the portrait box is the
        // last read. Custom crop falls back to no crop when no box was read or the last one is
        // empty, for example with left 200 and right 200.
        if (docCamera && docCamera->GetCropBoxRect(&box)) {
            settings.documentBox = IntRect{box.left, box.top, box.right, box.bottom};
            last = box;
            read = true;
        }
        if (portraitCamera && portraitCamera->GetCropBoxRect(&box)) {
            settings.portraitBox = IntRect{box.left, box.top, box.right, box.bottom};
            last = box;
            read = true;
        }
        if (IsChecked(1047) && (!read || last.left >= last.right)) settings.cropMode = 0;
        // Controls into fields, then fields into settings: SyncNamingState needs the values
        // UpdateData has just read.
        UpdateData(true);
        SyncNamingState();
    }
    // Keeps the stored angle below a full turn: 450 is saved as 90.
    settings.rotation %= 360;
    // A Sys.ini that exists but could not be read is never overwritten with defaults.
    if (settingsLoaded_) settings.Save();

    // The continuous-shooting dialog goes first: its thread grabs frames from the document camera.
    DeleteContinuousDialog();
    if (docCamera) docCamera->Close();
    docCamera.reset();
    delete logo;
    logo = nullptr;
    for (auto* camera : {&portraitCamera, &extraCamera}) {
        if (*camera) (*camera)->Close();
        camera->reset();
    }
    // The merge dialog is deleted if it still exists, then the multi-page dialog and the
    // thumbnails go too.
    delete mergeDlg.data();
    multiPageDlg.reset();
    for (CThumbItem* item : thumbnails) delete item;
    thumbnails.clear();

    // When a companion caption is stored, the title searched for is that caption with one fixed
    // word replaced. A window with that title is told to exit, waiting at most kBusTimeout.
    if (!settings.companionCaption.empty()) {
        const std::string title = ReplaceAll(settings.companionCaption, "Brisdel", "Varnoy教学助手");
        if (const auto companion = platform::winmsg::FindWindow(title))
            platform::winmsg::SendMessage(*companion, WM_COMPANION_EXIT, 0, 0, kBusTimeout);
    }
    // Hot keys and the bus name are released before the window hides.
    OnDestroy();
    hide();
    return true;
}

void COrvaneDlg::OnDestroy() {
    StopDeviceWatch();
    // Ids 0 to 5 are the six that RegisterHotKeys uses.
    if (hotKeys_)
        for (int id = 0; id <= 5; ++id) hotKeys_->Unregister(id);
    hotKeys_.reset();
    if (bus_) bus_->Unregister();
}

void COrvaneDlg::RegisterHotKeys() {
    using namespace platform::x11;
    // Hot keys need an X display. Without DISPLAY, or when the key service cannot open, none are
    // registered and HotKeyRegistered reports false.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return;
    hotKeys_ = std::make_unique<SystemHotKeys>();
    if (!hotKeys_->IsOpen()) return;
    // Win+Space, Win+F1, Win+keypad "/", Ctrl+F2, Ctrl+F8, Ctrl+keypad 5 (Windows virtual-key codes)
    const std::pair<unsigned, int> keys[] = {{kModWin, 0x20},     {kModWin, 0x70},     {kModWin, 0x6F},
                                             {kModControl, 0x71}, {kModControl, 0x77}, {kModControl, 0x65}};
    // The registration id is the index in keys, the same ids OnDestroy releases; a failed
    // registration is not reported here.
    for (int id = 0; id < 6; ++id) hotKeys_->Register(id, keys[id].first, keys[id].second);
}

bool COrvaneDlg::HotKeyRegistered(int id) const {
    return hotKeys_ && hotKeys_->IsRegistered(id);
}

void COrvaneDlg::GetSystemInfo(CSystemInfo& out) const {
    out = settings;
}

void COrvaneDlg::SetPrefixList(const std::string& text) {
    settings.prefixList = text;
}

// Copies the shown naming state into settings; callers run UpdateData(true) first so that it holds
// what the user typed.
void COrvaneDlg::SyncNamingState() {
    settings.counter = shownCounter;
    settings.namingMode = shownNamingMode;
    settings.prefix = shownPrefix;
}

// save true copies the controls into the fields and false the fields into the controls, for the
// barcode check, exposure edit, counter edit and naming radio.
void COrvaneDlg::UpdateData(bool save) {
    DataExchange dx(save, *services_.boxes, settings.language);
    dx.Check(FindControl<QCheckBox>(this, 1048), settings.readBarcodes);
    dx.Int(exposureEdit_, exposureValue);
    dx.Int(counterEdit_, shownCounter);
    dx.Radio(namingRadios_, shownNamingMode);
}

// --- layout and texts ---

void COrvaneDlg::InitLayoutTable() {
    layoutIds = LayoutTable();
}

// right and bottom lie one past the last pixel: a control at x 10 with width 30 gives left 10 and
// right 40. An unknown id gives an empty rectangle.
IntRect COrvaneDlg::ControlRect(int id) const {
    const QWidget* w = FindControl<QWidget>(this, id);
    if (!w) return {};
    const QRect g = w->geometry();
    return IntRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void COrvaneDlg::MoveControl(int id, const IntRect& r) {
    if (QWidget* w = FindControl<QWidget>(this, id)) w->setGeometry(r.left, r.top, r.Width(), r.Height());
}

// When the size tracker says this kind of size change moves controls, every control in layoutIds
// moves by the change since lastClientRect. Growing from 800 to 1000 pixels wide gives dx 200. The
// preview area follows control 1007. The new size is always stored and the view mode shown again.
void COrvaneDlg::OnSize(int type, int width, int height) {
    if (sizeTracker_.ShouldMove(type)) {
        const int dx = width - lastClientRect.right;
        const int dy = height - lastClientRect.bottom;
        for (int id : layoutIds) {
            if (id == -1) continue;
            const IntRect moved = FollowSizeChange(id, ControlRect(id), dx, dy);
            MoveControl(id, moved);
            if (id == 1007) previewArea = PreviewRect{moved.left, moved.top, moved.right, moved.bottom};
        }
        update();
    }
    lastClientRect = IntRect{0, 0, width, height};
    ShowViewMode(settings.viewMode);
}

// Both events only post a size message, so OnSize runs after Qt has finished the geometry change.
void COrvaneDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PostSizeMessage();
}

void COrvaneDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) PostSizeMessage();
}

void COrvaneDlg::PostSizeMessage() {
    // At most one size message is queued: several events before it runs produce one OnSize with
    // the final size.
    if (sizeMessagePosted_) return;
    sizeMessagePosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            sizeMessagePosted_ = false;
            SendSizeMessage();
        },
        Qt::QueuedConnection);
}

// Works out the size type from the window state. When the tracker would move controls for that
// type, the offsets are taken from the size saved at the last such change, and the present size is
// saved for the next. A call still at the saved size waits for the new one to arrive.
void COrvaneDlg::SendSizeMessage() {
    const int type = isMinimized()   ? SizeTracker::Minimised
                     : isMaximized() ? SizeTracker::Maximised
                                     : SizeTracker::Restored;
    const IntRect client{0, 0, width(), height()};
    if (sizeTracker_.WouldMove(type)) {
        if (client == transitionClientRect_) return;  // its new size has not come yet
        lastClientRect = transitionClientRect_;
        transitionClientRect_ = client;
    }
    OnSize(type, client.Width(), client.Height());
}

// An unknown language keeps the texts already loaded. The Qt translations object is made once and
// switched to the language on each call.
void COrvaneDlg::LoadMessageTexts(int language) {
    if (auto texts = MessageTextsOf(language)) messageTexts = *texts;
    if (!qtTexts_) qtTexts_ = std::make_unique<platform::qtsupport::QtTranslations>();
    qtTexts_->Use(platform::qtsupport::UiLanguageOf(language), MakeCameraNamesTranslator(language));
}

void COrvaneDlg::LoadControlTexts(int language) {
    // Languages 1 and 2 have their own column; every other value, including 0 and out-of-range
    // ones such as 7, uses column 0.
    const int column = language == 1 || language == 2 ? language : 0;
    ApplyControlTexts(this, MainControlTexts(), column);
    ApplyDialogFace(column);
    // Column 0 shows noticeText, kept in step 7 of start-up; the other columns show a notice line
    // of their own.
    FindControl<QLabel>(this, 1166)
        ->setText(QString::fromStdString(column == 0 ? noticeText : NoticeLineOf(column)));
    const QPalette tips = QToolTip::palette();
    // Button tooltips take the colours of the application's tooltip palette.
    for (const ControlText& tip : MainTooltips())
        FindControl<CFxButton>(this, tip.id)
            ->SetTip(TextIn(tip, column), tips.color(QPalette::ToolTipText),
                     tips.color(QPalette::ToolTipBase));
    for (const LanguageBitmaps& b : LanguageButtonBitmaps()) {
        const ButtonBitmaps& bm = b.byLanguage[column];
        FindControl<CFxButton>(this, b.id)
            ->SetStateBitmaps(Bitmap(bm.normal), b.id == kFilledBitmapButton, Bitmap(bm.pressed),
                              Bitmap(bm.hover));
    }
}

void COrvaneDlg::ApplyDialogFace(int language) {
    // every control but the notice, whose text may be the branding's
    std::vector<const QWidget*> controls;
    for (const ControlSpec& c : MainControls())
        if (c.id != 1166) controls.push_back(FindControl<QWidget>(this, c.id));
    const QFont face =
        DialogFace(language, FittingPixelSize(controls, language, kDialogFontPixels, kSmallestFacePixels));
    setFont(face);
    // the group boxes have style sheets, whose widgets keep the font they were first polished with
    for (const ControlSpec& c : MainControls())
        if (c.kind == ControlKind::GroupBox) FindControl<QWidget>(this, c.id)->setFont(face);
}

// Fixed bitmaps are set first, then the language's texts and bitmaps, then the look shared by
// every image button. The state texts are cleared both before and after.
void COrvaneDlg::SetUpButtons() {
    for (CFxButton* b : imageButtons_) b->SetStateTexts(QString(), true);
    for (const FixedBitmaps& f : FixedButtonBitmaps())
        FindControl<CFxButton>(this, f.id)
            ->SetStateBitmaps(Bitmap(f.bitmaps.normal), false, Bitmap(f.bitmaps.pressed),
                              Bitmap(f.bitmaps.hover));
    LoadControlTexts(settings.language);
    for (CFxButton* b : imageButtons_) {
        b->SetCornerSize(8, 8);
        b->SetStateKeyColours(MakeColourRef(0, 0, 0), true);
        b->SetStateBorderWidths(0, true);
        b->SetStateTexts(QString(), true);
        b->ApplyLook(nullptr, false);
    }
}

// Creates kThumbnailSlots items, each keeping its place rectangle in stripPlaces_ and notifying
// WM_THUMB_NOTIFY with its slot, plus the logo item with index -1. The logo picture is 129x55 in
// the client colour. The branding logo is scaled over it only when it is an 8-bit three-channel
// image.
void COrvaneDlg::SetUpThumbnails() {
    const int clientHeight = height();
    for (int i = 0; i < kThumbnailSlots; ++i) {
        auto* item = new CThumbItem();
        const IntRect r = ThumbnailSlot(i, clientHeight);
        stripPlaces_[i] = r;
        item->Init(WM_THUMB_NOTIFY, i, r.left, r.top, r.right, r.bottom, this, true);
        item->LoadFromResource(kEmptySlotBitmap);
        thumbnails.push_back(item);
    }
    logo = new CThumbItem();
    logo->Init(WM_THUMB_NOTIFY, -1, kLogoRect.left, kLogoRect.top, kLogoRect.right, kLogoRect.bottom, this,
               false);
    QImage picture(129, 55, QImage::Format_RGB888);
    picture.fill(kClientColour);
    const cv::Mat& brand = BrandingRecord().logo;
    if (!brand.empty() && brand.type() == CV_8UC3) {
        // Wraps the OpenCV bytes without copying, in OpenCV's blue-green-red order. brand refers
        // to the branding record, which outlives this painting.
        const QImage source(brand.data, brand.cols, brand.rows, static_cast<qsizetype>(brand.step),
                            QImage::Format_BGR888);
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(picture.rect(), source);
    }
    logo->SetPicture(picture);
}

// Puts a file on the next strip place; nothing happens until SetUpThumbnails has made every slot.
// Kind 0 shows the picture (picturePath when given, else path) and remembers path; kind 1 shows
// the document bitmap. Any other kind changes only the picture and keeps the slot's old path. When
// the strip reorders, every item is placed again; otherwise only this one repaints.
void COrvaneDlg::AddThumbnail(const std::string& path, int kind, const std::string& picturePath) {
    if (thumbnails.size() != static_cast<size_t>(kThumbnailSlots)) return;
    const ThumbnailOrder::Place place = strip_.Add();
    CThumbItem* item = thumbnails[place.slot];
    if (kind == 0) {
        item->LoadThumbnail(picturePath.empty() ? path : picturePath);
        item->SetPath(path);
    } else if (kind == 1) {
        item->LoadFromResource(kDocumentBitmap);
        item->SetPath(path);
    } else {
        const std::string old = item->GetPath();
        item->LoadThumbnail(path);
        item->SetPath(old);
    }
    if (place.moved)
        PlaceThumbnails();
    else
        item->Redraw();
}

// Places each item at its place in the strip, finding the slot through strip_'s place-to-slot
// order.
void COrvaneDlg::PlaceThumbnails() {
    for (int place = 0; place < kThumbnailSlots; ++place) {
        // the old place and the new one are painted again
        CThumbItem* item = thumbnails[strip_.SlotAt(place)];
        item->Redraw();
        item->SetRect(stripPlaces_[place]);
        item->Redraw();
    }
}

// Reads the exposure range into the slider. Auto exposure sends a value one past the maximum and
// disables the slider; otherwise the stored exposure is sent. The slider, and through
// UpdateData(false) the edit, then show the stored value.
void COrvaneDlg::SetUpExposure() {
    int32_t min = 0, max = 0, step = 0, def = 0, flags = 0;
    docCamera->GetCameraControlRange(CameraControl_Exposure, &min, &max, &step, &def, &flags);
    exposureSlider_->setRange(min, max);
    if (settings.autoExposure) {
        docCamera->SetCameraControl(CameraControl_Exposure, max + 1);
        exposureSlider_->setEnabled(false);
        Check(1056, true);
    } else {
        docCamera->SetCameraControl(CameraControl_Exposure, settings.exposure);
        exposureSlider_->setEnabled(true);
        Check(1056, false);
    }
    exposureSlider_->setValue(min + 1);
    exposureValue = settings.exposure;
    exposureSlider_->setValue(exposureValue);
    UpdateData(false);
}

// Replays the saved view options through the handlers the controls use: PDF or TIFF check,
// rotation, crop mode, barcode check, merge and colour mode.
void COrvaneDlg::RestoreViewOptions() {
    Check(1036, settings.pdfOrTiff == 2);
    Check(1037, settings.pdfOrTiff == 1);
    const int rotation = settings.rotation;
    // The rotation is cleared and replayed through one handler; stored values other than 90, 180
    // and 270 leave it 0.
    settings.rotation = 0;
    if (rotation == 90) OnRotateRight();
    if (rotation == 180) OnRotate180();
    if (rotation == 270) OnRotateLeft();
    if (settings.cropMode == 0) Check(1045, true);
    if (settings.cropMode == 1) {
        Check(1046, true);
        OnAutoCrop();
    }
    if (settings.cropMode == 2) {
        Check(1047, true);
        OnCustomCrop();
    }
    if (settings.readBarcodes) Check(1048, true);
    if (settings.mergeMode) {
        Check(1035, true);
        OnMergeCheck();
    }
    const int colourRadios[] = {1013, 1014, 1015, 1077};
    // A colour mode outside 0 to 3 checks no colour radio.
    if (settings.colorMode >= 0 && settings.colorMode <= 3) Check(colourRadios[settings.colorMode], true);
}

// Applies only when the branding's matched device ids have at least four entries, with the third
// and fourth equal to the two listed values. It hides the record-video button 1083 and the
// exposure controls. It moves the capture, PDF capture, print and recognise buttons down by 6 to
// 24 pixels, and the rotate, switch-camera and autofocus buttons up by 25.
void COrvaneDlg::ApplyLayoutVariant() {
    const auto& ids = BrandingRecord().m_matchedDeviceIds;
    if (ids.size() < 4 || ids[3] != "1772" || ids[2] != "1012") return;
    layoutVariant = true;
    FindControl<QWidget>(this, 1083)->hide();
    const std::pair<int, int> down[] = {{1018, 6}, {1024, 12}, {1023, 18}, {1034, 24}};
    for (auto [id, dy] : down) {
        const IntRect r = ControlRect(id);
        MoveControl(id, IntRect{r.left, r.top + dy, r.right, r.bottom + dy});
    }
    for (int id : {1106, 1042, 1043, 1056}) FindControl<QWidget>(this, id)->hide();
    for (int id : {1011, 1008, 1010, 1032, 1081}) {
        const IntRect r = ControlRect(id);
        MoveControl(id, IntRect{r.left, r.top - 25, r.right, r.bottom - 25});
    }
}

void COrvaneDlg::Check(int id, bool on) {
    auto* b = FindControl<QAbstractButton>(this, id);
    if (!b) return;
    // a radio of an exclusive group can only be cleared with the group's exclusiveness off
    QButtonGroup* group = on ? nullptr : b->group();
    const bool exclusive = group && group->exclusive();
    if (exclusive) group->setExclusive(false);
    b->setChecked(on);
    if (exclusive) group->setExclusive(true);
}

// False for an unknown id.
bool COrvaneDlg::IsChecked(int id) const {
    const auto* b = FindControl<QAbstractButton>(this, id);
    return b && b->isChecked();
}

// --- painting and the mouse ---

void COrvaneDlg::paintEvent(QPaintEvent*) {
    // Background first, then the insides of the four group regions, then thumbnails and logo, so
    // the items lie above the fills.
    QPainter p(this);
    p.fillRect(rect(), kClientColour);
    for (int id : {1051, 1052, 1053, 1012}) {
        const IntRect r = ControlRect(id);
        p.fillRect(ToQRect(r), kGroupColour);
    }
    for (CThumbItem* item : thumbnails) item->Draw(p);
    if (logo) logo->Draw(p);
}

void COrvaneDlg::InvalidateArea(const IntRect& area) {
    update(ToQRect(area));
}

void COrvaneDlg::ShowHandCursor() {
    setCursor(Qt::PointingHandCursor);
}

ILinkOpener& COrvaneDlg::Opener() {
    return *services_.opener;
}

// The cursor is reset first so that only an item under the pointer sets the hand again, through
// ShowHandCursor. The position is kept for the thumbnail menu.
void COrvaneDlg::OnMouseMove(int x, int y) {
    unsetCursor();
    for (CThumbItem* item : thumbnails) item->OnMouseMove(x, y);
    if (logo) logo->OnSetCursor(x, y);
    lastMousePos_ = QPoint(x, y);
}

void COrvaneDlg::OnLButtonDown(int x, int y) {
    for (CThumbItem* item : thumbnails) item->OnLButtonDown(x, y);
    // The logo opens the branding link only when there is one.
    if (logo && !BrandingRecord().link.empty()) logo->OpenLink(x, y);
}

void COrvaneDlg::OnLButtonUp(int x, int y) {
    for (CThumbItem* item : thumbnails) item->OnLButtonUp(x, y);
}

void COrvaneDlg::OnRButtonDown(int x, int y) {
    // Saved before the items see the click, so a menu they ask for opens at it.
    lastMousePos_ = QPoint(x, y);
    for (CThumbItem* item : thumbnails) item->OnRButtonDown(x, y);
}

// The handlers work in client coordinates rounded from the event's position; QDialog still gets
// every event.
void COrvaneDlg::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
    QDialog::mouseMoveEvent(event);
}

void COrvaneDlg::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) OnLButtonDown(at.x(), at.y());
    if (event->button() == Qt::RightButton) OnRButtonDown(at.x(), at.y());
    QDialog::mousePressEvent(event);
}

void COrvaneDlg::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) OnLButtonUp(at.x(), at.y());
    QDialog::mouseReleaseEvent(event);
}

// --- messages and commands ---

void COrvaneDlg::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Queued: OnWndMsg runs later from the event loop, after the caller has returned.
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { OnWndMsg(message, wParam, lParam); }, Qt::QueuedConnection);
}

// Handles the program's own window messages from the bus, the combo box and Post. Unknown
// messages, and WM_REGION_SELECTED, return 0.
int64_t COrvaneDlg::OnWndMsg(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case WM_RESET_COUNTER:
            // the combobox sends this when another prefix becomes current: that prefix names the next files
            if (prefixCombo_ && !prefixCombo_->CurrentPrefix().empty())
                shownPrefix = prefixCombo_->CurrentPrefix();
            shownCounter = 0;
            settings.counter = 0;
            UpdateData(false);
            return 0;
        case WM_CONTINUOUS_SHOOT:
            return OnContinuousShoot(wParam);
        case WM_MULTIPAGE_CLOSED:
            return OnMultiPageClosed(wParam);
        case WM_MERGE_DONE:
            return OnMergeDone();
        case WM_THUMB_NOTIFY:
            OnThumbNotify(wParam, lParam);
            return 0;
        case WM_SNAPSHOT_REQUEST:
            OnCapture();
            return 0;
        case WM_ORIENTATION_RESULT:
            return OnOrientationResult(wParam, lParam);
        case WM_PUBLISH_IMAGE_PATH:
            return OnPublishImagePath();
        case WM_REGION_SELECTED:
        default:
            return 0;
    }
}

// Maps a control or command id to its handler; unknown ids do nothing. Capture is reached both by
// button 1018 and by kCmdCapture, and capture to PDF by 1024 and by kCmdCaptureToPdf.
void COrvaneDlg::OnCommand(int id) {
    switch (id) {
        case 1002:
            OnFormatPage();
            break;
        case 1003:
            OnVideoParams();
            break;
        case 1005:
            OnExit();
            break;
        case 1008:
            OnRotate180();
            break;
        case 1010:
            OnRotateRight();
            break;
        case 1011:
            OnRotateLeft();
            break;
        case 1013:
            OnColor();
            break;
        case 1014:
            OnGray();
            break;
        case 1015:
            OnBlackWhite();
            break;
        case 1018:
            OnCapture();
            break;
        case 1023:
            OnPrint();
            break;
        case 1024:
            OnCaptureToPdf();
            break;
        case 1032:
            OnSwitchCamera();
            break;
        case 1033:
            OnBrowseFolder();
            break;
        case 1034:
            OnRecognize();
            break;
        case 1035:
            OnMergeCheck();
            break;
        case 1036:
            OnPdfCheck();
            break;
        case 1037:
            OnTiffCheck();
            break;
        case 1041:
            OnSystemSettings();
            break;
        case 1045:
            OnNoCrop();
            break;
        case 1046:
            OnAutoCrop();
            break;
        case 1047:
            OnCustomCrop();
            break;
        case 1048:
            OnBarcodeCheck();
            break;
        case 1056:
            OnAutoExposureCheck();
            break;
        case 1057:
            OnNamingDate();
            break;
        case 1058:
            OnNamingPrefix();
            break;
        case 1077:
            OnInverse();
            break;
        case 1081:
            OnAutoFocus();
            break;
        case 1083:
            OnRecordVideo();
            break;
        case 1085:
            OnContinuousShootButton();
            break;
        case 1089:
            OnNamingCustom();
            break;
        case kCmdDeleteFile:
            OnDeleteFile();
            break;
        case kCmdOpenFile:
            OnOpenFile();
            break;
        case kCmdCapture:
            OnCapture();
            break;
        case kCmdMiddleKey:
            OnMiddleKey();
            break;
        case kCmdCaptureToPdf:
            OnCaptureToPdf();
            break;
        default:
            break;
    }
}

bool COrvaneDlg::eventFilter(QObject* watched, QEvent* event) {
    // Installed on qApp, this filter sees every key press in the application. A press turned into
    // a command stops here and reaches neither the control nor the window.
    if (accelerators && event->type() == QEvent::KeyPress && TranslateAccelerator(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

void COrvaneDlg::keyPressEvent(QKeyEvent* event) {
    // Escape is swallowed so that QDialog does not reject and close the main window.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Space or Ctrl+E captures, Ctrl+Q or o captures to PDF, and Ctrl+W or p runs the middle-key
// function. o and p count only without Ctrl, Alt or Meta and outside controls that take text. They
// compare the typed text, so Shift+o, which types "O", is no command.
bool COrvaneDlg::TranslateAccelerator(QObject* receiver, QEvent* event) {
    if (!accelerators || event->type() != QEvent::KeyPress) return false;
    // Only keys aimed at this window or its controls, or at the multi-page dialog, which collects what
    // the capture keys bring: a modal dialog or a popup is a window of its own.
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || (widget->window() != this && widget->window() != multiPageDlg.get())) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only these four modifiers count; keypad and other flags are masked out.
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    int command = 0;
    if (mods == Qt::NoModifier && key->key() == Qt::Key_Space) {
        command = kCmdCapture;
    } else if (mods == Qt::ControlModifier) {
        if (key->key() == Qt::Key_E) command = kCmdCapture;
        if (key->key() == Qt::Key_Q) command = kCmdCaptureToPdf;
        if (key->key() == Qt::Key_W) command = kCmdMiddleKey;
    } else if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // Typed letters are text, not commands, while the focus is in a control that takes text (a key
        // that control leaves goes on to its parents, and the window, with the focus still there).
        const QWidget* focus = QApplication::focusWidget();
        if (TakesText(widget) || (focus && focus->window() == this && TakesText(focus))) return false;
        if (key->text() == QStringLiteral("o")) command = kCmdCaptureToPdf;
        if (key->text() == QStringLiteral("p")) command = kCmdMiddleKey;
    }
    if (command == 0) return false;
    OnCommand(command);
    return true;
}

// Middle-key function 0 prints and 1 toggles the barcode check; any other value does nothing.
// Check sends no click, so OnBarcodeCheck does not run for the toggle.
void COrvaneDlg::OnMiddleKey() {
    if (settings.middleKeyFunction == 0) OnPrint();
    if (settings.middleKeyFunction == 1) Check(1048, !IsChecked(1048));
}

// Ends DoModal with kIdOk, unless the multi-page dialog refuses to close.
void COrvaneDlg::OnExit() {
    if (EndCollection()) done(kIdOk);
}

// The close box ends the window only when the multi-page dialog lets it.
void COrvaneDlg::closeEvent(QCloseEvent* event) {
    if (!EndCollection()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool COrvaneDlg::EndCollection() {
    // the dialog asks about its pages as it does for its own close box
    return !multiPageDlg || multiPageDlg->isHidden() || multiPageDlg->close();
}

// Drops the multi-page dialog. When its output file was not written, every thumbnail naming that
// file is emptied and taken out of the strip order. A removal that shifts places places every item
// again.
void COrvaneDlg::DropMultiPage() {
    multiPageDlg.reset();
    // pages that were not combined leave no file behind: the thumbnail that stood for it goes
    // and leaves no blank place: the thumbnails below move up, and the next one takes the free place
    std::error_code ec;
    if (!multiPageOutput_.empty() && !std::filesystem::exists(std::filesystem::u8path(multiPageOutput_), ec))
        for (size_t slot = 0; slot < thumbnails.size(); ++slot)
            if (thumbnails[slot]->GetPath() == multiPageOutput_) {
                EmptyThumbnail(*thumbnails[slot]);
                if (strip_.Remove(static_cast<int>(slot))) PlaceThumbnails();
            }
    multiPageOutput_.clear();
}

// Back to an empty slot: no picture, the empty-slot bitmap, no path and a reset state.
void COrvaneDlg::EmptyThumbnail(CThumbItem& item) {
    item.SetPicture(QImage());
    item.LoadFromResource(kEmptySlotBitmap);
    item.SetPath(std::string());
    item.ResetState();
}

// Opens the effective folder with the desktop opener; when that fails, a warning names the folder.
void COrvaneDlg::OnBrowseFolder() {
    if (!services_.opener->Open(settings.effectiveFolder))
        services_.boxes->ShowMessage(NoFolderOpenerText(settings.language, settings.effectiveFolder),
                                     std::string(), MessageIcon::Warning);
}

// Only code 2 opens the menu. The slot index is kept in menuItemIndex for the delete and open
// commands. The menu pops up at the last mouse position and deletes itself when closed.
void COrvaneDlg::OnThumbNotify(uintptr_t index, intptr_t code) {
    if (code != 2) return;
    menuItemIndex = static_cast<int>(index);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("删除文件"), this, [this] { OnCommand(kCmdDeleteFile); });
    menu->addAction(QStringLiteral("浏览文件"), this, [this] { OnCommand(kCmdOpenFile); });
    menu->popup(mapToGlobal(lastMousePos_));
}

// Deletes the file of the menu's slot and empties the slot, which keeps its place in the strip.
// The slot of a multi-page file still being collected is refused with a note instead.
// menuItemIndex is reset on every path, so a repeated command does nothing.
void COrvaneDlg::OnDeleteFile() {
    if (menuItemIndex >= 0 && menuItemIndex < static_cast<int>(thumbnails.size())) {
        CThumbItem* item = thumbnails[menuItemIndex];
        if (multiPageDlg && !item->GetPath().empty() && item->GetPath() == multiPageOutput_) {
            // its file is not written yet and its pages belong to the multi-page dialog
            services_.boxes->ShowMessage(CollectingThumbnailText(settings.language), std::string(),
                                         imaging::MessageIcon::Information);
            menuItemIndex = -1;
            return;
        }
        if (!item->GetPath().empty()) std::remove(item->GetPath().c_str());
        EmptyThumbnail(*item);
    }
    menuItemIndex = -1;
}

// Opens the slot's file with the desktop opener, then forgets the slot.
void COrvaneDlg::OnOpenFile() {
    if (menuItemIndex >= 0 && menuItemIndex < static_cast<int>(thumbnails.size()))
        services_.opener->Open(thumbnails[menuItemIndex]->GetPath());
    menuItemIndex = -1;
}

// Ignored when no merge dialog is tracked. Otherwise the merged file, if one was named, gets a
// thumbnail, and the dialog is forgotten without being deleted here.
int64_t COrvaneDlg::OnMergeDone() {
    if (!mergeDlg) return 0;
    if (!pendingMergeFile.empty()) AddThumbnail(pendingMergeFile, 0);
    pendingMergeFile.clear();
    mergeDlg.clear();
    return 0;
}

// wParam 0 drops the dialog along with its unwritten thumbnail; the answer is always 1.
int64_t COrvaneDlg::OnMultiPageClosed(uintptr_t wParam) {
    if (wParam == 0 && multiPageDlg) DropMultiPage();
    return 1;
}

int64_t COrvaneDlg::OnContinuousShoot(uintptr_t wParam) {
    // The controls are read first so that a shot names its file from what they show.
    UpdateData(true);
    SyncNamingState();
    if (!continuousDlg) return 0;
    if (wParam == 0) {
        // a request made before the series stopped (a save that failed, Pause) takes no picture
        if (!Dialogs().ContinuousShooting(*continuousDlg)) return 0;
        // the dialog counts the shots that were written; the capture's message boxes may have let the
        // dialog end meanwhile
        if (OnCapture() && continuousDlg) Dialogs().ContinuousShotWritten(*continuousDlg);
    } else if (wParam == 1) {
        continuousDlg.reset();
        UpdateData(false);
    }
    return 0;
}

int64_t COrvaneDlg::OnPublishImagePath() {
    // 2 when the image program has not made its mapping; 0 when it is there but cannot be mapped
    constexpr const char* kMapping = "OrvaneImageDataMap";
    // The mapping stays open between calls and is opened only when it is not open yet.
    if (!exchangeMapping.IsOpen() && !exchangeMapping.Open(kMapping, true))
        return platform::winmsg::SharedMemory::Exists(kMapping) ? 0 : 2;
    // The text and its terminator in 256 bytes, within the size the object has now: the image program
    // may have changed it since the mapping was opened. An object emptied meanwhile is let go of.
    constexpr size_t kTextBytes = 255;
    // At most 255 bytes of text are written: a 300-byte text is cut to its first 255, leaving room
    // for the terminator.
    if (!exchangeMapping.WriteText(std::string_view(exchangeText_).substr(0, kTextBytes))) {
        exchangeMapping.Close();
        return 0;
    }
    // The image program's window, when found, is told the text is ready; PostMessage does not wait
    // for it.
    if (const auto image = platform::winmsg::FindWindow("Image"))
        platform::winmsg::PostMessage(*image, WM_IMAGE_PATH_READY, 0, 0);
    return 0;
}
