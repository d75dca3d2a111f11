/*
 * Carries out the exposure search as a chain of one-shot timers. Begin reads the range and the
 * starting value, Try sets one value and arms the settle timer, and Settled measures the picture,
 * updates best_ and bestDiff_, then picks the next value or turns direction. Finish sets the best
 * value, and a last settle timer leads to End. phase_ decides what each timer firing means, so a
 * settle timer that fires after End (phase Done) does nothing.
 */
#include "dialogs/capture/CAutoExposureDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

#include "dialogs/capture/DialogCamera.h"
#include "geometry/FrameMeasures.h"

CAutoExposureDlg::CAutoExposureDlg(QWidget* parent, std::shared_ptr<IDialogCamera> camera,
                                   CaptureDialogServices services)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint),
      camera_(std::move(camera)),
      services_(std::move(services), this) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("软件自动曝光控制中，请稍后..."), this));
    progress_ = new QProgressBar(this);
    layout->addWidget(progress_);
}

CAutoExposureDlg::~CAutoExposureDlg() = default;

int CAutoExposureDlg::Progress() const {
    return progress_->value();
}
int CAutoExposureDlg::ProgressMaximum() const {
    return progress_->maximum();
}

bool CAutoExposureDlg::OnInitDialog() {
    if (!camera_) {
        End(Rejected);
        return false;
    }
    // Begin runs from this timer, not here, so OnInitDialog returns before any camera call.
    SetTimer(kSearchTimer, 500);
    return true;
}

void CAutoExposureDlg::OnTimer(int id) {
    KillTimer(id);
    if (id == kSearchTimer && phase_ == Phase::Waiting)
        Begin();
    else if (id == kSettleTimer)
        Settled();
}

int CAutoExposureDlg::Measure() {
    return imaging::MeasureBrightLevel(GetReducedFrame(*camera_));
}

void CAutoExposureDlg::Begin() {
    if (!camera_) {
        End(Rejected);
        return;
    }
    int32_t step = 0, defaultValue = 0, flags = 0;
    if (camera_->GetCameraControlRange(kExposureProperty, &min_, &max_, &step, &defaultValue, &flags) < 0) {
        services_.Boxes().ShowMessage("软件自动控制曝光失败！", {}, imaging::MessageIcon::Warning);
        End(Rejected);
        return;
    }
    // The bar counts the measurements. Upward tries at most max_ - c values and downward at most c
    // - min_, plus the first measurement, so max_ - min_ + 1 is never passed. Example: range
    // -13..-1 gives 13 steps.
    progress_->setRange(0, max_ - min_ + 1);
    progress_->setValue(1);
    camera_->GetCameraControl(kExposureProperty, &current_, &flags);
    best_ = current_;
    // The starting value's distance is the baseline that the first tried value must beat.
    bestDiff_ = std::abs(Measure() - kTargetLevel);
    phase_ = Phase::Up;
    if (current_ + 1 <= max_)
        Try(current_ + 1);
    else
        StartDown();
}

void CAutoExposureDlg::Try(int32_t value) {
    value_ = value;
    camera_->SetCameraControl(kExposureProperty, value);
    SetTimer(kSettleTimer, kSettleMs);
}

void CAutoExposureDlg::StartDown() {
    phase_ = Phase::Down;
    if (current_ - 1 >= min_)
        Try(current_ - 1);
    else
        Finish();
}

void CAutoExposureDlg::Settled() {
    if (phase_ == Phase::Final) {
        End(Accepted);
        return;
    }
    if (phase_ != Phase::Up && phase_ != Phase::Down) return;
    progress_->setValue(progress_->value() + 1);
    const int level = Measure();
    const int diff = std::abs(level - kTargetLevel);
    if (phase_ == Phase::Up) {
        // Turns down only when a value is worse and already above the target. A worse value whose
        // level is at or below the target still becomes best_.
        if (bestDiff_ < diff && level > kTargetLevel) {
            // StartDown starts from current_, so downward tries begin at c - 1 however far up the
            // search went.
            StartDown();
            return;
        }
        bestDiff_ = diff;
        best_ = value_;
        if (value_ + 1 <= max_)
            Try(value_ + 1);
        else
            StartDown();
    } else {
        // The mirror of the upward rule: it stops only when a value is worse and already below the
        // target.
        if (bestDiff_ < diff && level < kTargetLevel) {
            Finish();
            return;
        }
        bestDiff_ = diff;
        best_ = value_;
        if (value_ - 1 >= min_)
            Try(value_ - 1);
        else
            Finish();
    }
}

void CAutoExposureDlg::Finish() {
    phase_ = Phase::Final;
    // Exposure() holds the result from here, before the final settle ends the dialog.
    exposure_ = best_;
    camera_->SetCameraControl(kExposureProperty, best_);
    SetTimer(kSettleTimer, kFinalSettleMs);
}

void CAutoExposureDlg::End(int result) {
    phase_ = Phase::Done;
    QDialog::done(result);
}

void CAutoExposureDlg::SetTimer(int id, int milliseconds) {
    // The dialog is the timer's context, so a timer still pending when the dialog is destroyed
    // never calls OnTimer.
    QTimer::singleShot(milliseconds, this, [this, id] { OnTimer(id); });
}

// The timers run once each, so there is nothing left to kill.
void CAutoExposureDlg::KillTimer(int) {}
