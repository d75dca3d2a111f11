#pragma once
// The continuous-shooting dialog: requests captures from the main window without the capture button,
// timed (every interval seconds, counted down in tenths) or intelligent (a worker watches the camera and
// asks whenever a new page has come to rest; see InspectThread.h). It never captures itself: it posts
// WM_CONTINUOUS_SHOOT (0, 0) to its owner for each picture and (1, 0) when the user stops, after which
// the owner deletes it. Start (1), Pause (1151), Stop (2, also Escape and the close box). The counter
// line counts the pictures taken: the owner reports each capture that wrote a file (OnShotWritten), so a
// request whose capture failed is not counted. A capture that could not be saved ends the series as
// Pause does (OnSaveFailed), before the owner says why: the series would fail again at every request,
// and the owner drops the requests that arrive once it has stopped (Shooting).
//
// The worker is stopped and joined by Pause, Stop and the destructor, before anything it uses goes; it
// holds its own reference to the camera. With a camera of kind 1 (portrait or additional camera) only
// timed shooting can be chosen. GUI thread only.
#include <QDialog>
#include <chrono>
#include <memory>
#include <string>

#include "ICaptureDialogOwner.h"
#include "dialogs/capture/CaptureDialogServices.h"
#include "dialogs/capture/InspectThread.h"

class CLabel;
class IDialogCamera;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class CContinuousShootDlg : public QDialog {
    Q_OBJECT
public:
    enum {
        kStart = 1,
        kStop = 2,
        kPause = 1151,
        kCounterLabel = 1067,
        kStateLabel = 1068,
        kTimed = 1156,
        kIntelligent = 1084,
        kIntervalEdit = 1026,
        kCountdownTimer = 2
    };
    enum { kModeTimed = 0, kModeIntelligent = 1 };

    // interval: seconds, cut to tenths. owner (not owned) receives the requests.
    CContinuousShootDlg(ICaptureDialogOwner* owner, float interval, int language,
                        CaptureDialogServices services = {});
    ~CContinuousShootDlg() override;

    // Set by the owner before OnInitDialog: the camera shown (may be null) and its kind (0 document
    // camera, 1 portrait or additional camera).
    void SetCamera(std::shared_ptr<IDialogCamera> camera) { camera_ = std::move(camera); }
    void SetCameraKind(int kind) { cameraKind_ = kind; }
    // The wait between two inspections (800 ms); tests shorten it.
    void SetInspectPeriod(std::chrono::milliseconds period) { inspect_.SetPeriod(period); }

    bool OnInitDialog();
    void OnStart();
    void OnPause();
    void OnStop();
    void OnTimer(int id);
    void OnInspectState(int state);
    // A requested capture wrote at least one file: the counter grows by one.
    void OnShotWritten();
    // A capture could not be saved: a running series stops, as with Pause.
    void OnSaveFailed();
    // Between Start and Pause or Stop: the dialog asks for pictures.
    bool Shooting() const { return shooting_; }
    void StopInspect();

    float Interval() const { return interval_; }
    int Remaining() const { return remaining_; }
    int Counter() const { return counter_; }
    int Mode() const { return mode_; }
    const InspectThread& Inspector() const { return inspect_; }
    QString CounterText() const;
    QString StateText() const;
    QWidget* Control(int id) const;

    // Escape and the close box: Stop.
    void reject() override;

protected:
    // The countdown timer; tests replace them to tick by hand.
    virtual void SetTimer(int id, int milliseconds);
    virtual void KillTimer(int id);

private:
    void LoadTexts(int language);
    // Controls into interval and mode; false when the typed interval cannot be used.
    bool ReadControls();
    void ShowCounter();

    struct Texts {
        QString newPage, noPage, scanned, detecting, noVideo, clickStart, counterFormat, countdownFormat,
            badInterval;
    };
    Texts texts_;
    int language_;
    float interval_;
    int remaining_;
    int counter_ = 0;
    bool shooting_ = false;
    InspectThread inspect_;
    CLabel* counterLabel_ = nullptr;
    CLabel* stateLabel_ = nullptr;
    QString stateText_;
    int cameraKind_ = 0;
    int mode_ = kModeTimed;
    std::shared_ptr<IDialogCamera> camera_;
    ICaptureDialogOwner* owner_;
    DesktopServices services_;
    QPushButton* startButton_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QRadioButton* timedRadio_ = nullptr;
    QRadioButton* intelligentRadio_ = nullptr;
    QLineEdit* intervalEdit_ = nullptr;
    QTimer* timer_ = nullptr;
};
