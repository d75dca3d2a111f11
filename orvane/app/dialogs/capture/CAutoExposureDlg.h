#pragma once
// The automatic exposure search: finds the document camera's exposure value (camera control 4) for which
// the paper in the picture reaches brightness level 190. Nothing in the program opens it.
//
// A timer-driven state machine on the GUI thread: 500 ms after OnInitDialog the search reads the range
// and the current value c and measures the picture; it then tries c + 1, c + 2, ... upward and c - 1,
// c - 2, ... downward, giving the camera 3 s to settle after each value (the progress bar advances one
// step per value tried). A direction ends at its range limit, or when a value is further from the target
// than the best so far while already past it. The best value is set, and after 1 s more the dialog ends
// with OK (Exposure() holds it). Without a camera, or when the range cannot be read (message), it ends
// with Cancel. Enter, Escape and the close box do nothing while it runs. GUI thread only.
#include <QDialog>
#include <cstdint>
#include <memory>

#include "dialogs/capture/CaptureDialogServices.h"

class IDialogCamera;
class QProgressBar;

class CAutoExposureDlg : public QDialog {
    Q_OBJECT
public:
    enum { kProgress = 1082, kSearchTimer = 1, kSettleTimer = 2 };
    static constexpr int32_t kExposureProperty = 4;
    static constexpr int kTargetLevel = 190;
    static constexpr int kSettleMs = 3000;
    static constexpr int kFinalSettleMs = 1000;

    CAutoExposureDlg(QWidget* parent, std::shared_ptr<IDialogCamera> camera,
                     CaptureDialogServices services = {});
    ~CAutoExposureDlg() override;

    // With a camera: the search starts 500 ms later; true. Without: the dialog ends with Cancel; false.
    bool OnInitDialog();
    void OnTimer(int id);

    int Exposure() const { return exposure_; }
    int Progress() const;
    int ProgressMaximum() const;

    // Enter, Escape and the close box: nothing.
    void accept() override {}
    void reject() override {}

protected:
    // Tests replace them to run the timers by hand.
    virtual void SetTimer(int id, int milliseconds);
    virtual void KillTimer(int id);

private:
    enum class Phase { Waiting, Up, Down, Final, Done };
    void Begin();
    // Sets value and waits for the camera to settle.
    void Try(int32_t value);
    void Settled();
    void StartDown();
    void Finish();
    void End(int result);
    int Measure();

    std::shared_ptr<IDialogCamera> camera_;
    int exposure_ = 0;
    QProgressBar* progress_ = nullptr;
    DesktopServices services_;
    Phase phase_ = Phase::Waiting;
    int32_t min_ = 0, max_ = 0, current_ = 0, value_ = 0, best_ = 0;
    int bestDiff_ = 0;
};
