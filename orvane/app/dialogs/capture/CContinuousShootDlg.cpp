/*
 * Runs the continuous-capture dialog in two modes. In timed mode a repeating 1000 ms QTimer counts
 * remaining_ down and posts WM_CONTINUOUS_SHOOT with 0 to the owner each time it runs out. In
 * intelligent mode inspect_ runs with the camera and owner, and its states are queued back to the
 * GUI thread as OnInspectState. Start reads and checks the interval box first. Pause stops either
 * mode and re-enables Start. Stop, also reached through reject, stops both and posts
 * WM_CONTINUOUS_SHOOT with 1. The owner reports each written shot through OnShotWritten and a
 * failed save through OnSaveFailed, which pauses.
 */
#include "dialogs/capture/CContinuousShootDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

#include "OrvaneMessages.h"
#include "controls/CLabel.h"
#include "dialogs/capture/DialogCamera.h"

namespace {

// interval · 1000 as the countdown's milliseconds.
int Milliseconds(float interval) {
    // Truncates toward zero: 1.5 gives 1500 and 0.0004 gives 0.
    return static_cast<int>(interval * 1000);
}

// Whether the countdown can count an interval: its milliseconds fit an int, also once a tick has taken
// 1000 from them.
bool Countable(float interval) {
    // NaN and the infinities are refused; they have no millisecond count.
    if (!std::isfinite(interval)) return false;
    const double milliseconds = static_cast<double>(interval * 1000);  // as Milliseconds computes it
    // The upper bound keeps the cast within int. The lower bound keeps remaining_ - 1000 from
    // going under INT_MIN. A zero or negative interval passes: its countdown runs out at every
    // tick, so each tick posts a shot.
    return milliseconds < 2147483648.0 && milliseconds >= static_cast<double>(INT_MIN) + 1000;
}

QString Format(const QString& format, double value) {
    // The two overloads pass the value as the type the format expects: a double for %.1f, an int
    // for %d.
    return QString::asprintf(format.toUtf8().constData(), value);
}

QString Format(const QString& format, int value) {
    return QString::asprintf(format.toUtf8().constData(), value);
}

}  // namespace

CContinuousShootDlg::CContinuousShootDlg(ICaptureDialogOwner* owner, float interval, int language,
                                         CaptureDialogServices services)
    : language_(language),
      // Cut to tenths; the small lift keeps a typed 0.3 (2.9999... tenths in binary) at 0.3.
      interval_(static_cast<float>(std::floor(static_cast<double>(interval) * 10 + 1e-6) / 10)),
      remaining_(Milliseconds(interval_)),
      owner_(owner),
      services_(std::move(services), this) {
    // The simplified Chinese texts stay in place unless LoadTexts replaces them for language 2.
    texts_ = {QStringLiteral("检测到新文档，采集图像"),     QStringLiteral("没有检测到新文档"),
              QStringLiteral("当前文档已扫描，请更换文档"), QStringLiteral("检测文档图像"),
              QStringLiteral("获取视频数据失败"),           QStringLiteral("请单击开始连拍"),
              QStringLiteral("当前已经拍摄%d张图像"),       QStringLiteral("%.1f秒后拍摄下一张图像"),
              QStringLiteral("请输入有效的间隔时间")};
    setWindowTitle(QStringLiteral("连续拍摄"));

    auto* layout = new QVBoxLayout(this);
    counterLabel_ = new CLabel(this);
    counterLabel_->setObjectName(QString::number(kCounterLabel));
    counterLabel_->setText(QStringLiteral("当前已经拍摄0张图像"));
    stateLabel_ = new CLabel(this);
    layout->addWidget(counterLabel_);
    layout->addWidget(stateLabel_);

    auto* group = new QGroupBox(QStringLiteral("连拍方式"), this);
    auto* groupLayout = new QHBoxLayout(group);
    timedRadio_ = new QRadioButton(QStringLiteral("定时"), group);
    intervalEdit_ = new QLineEdit(QString::number(static_cast<double>(interval_), 'g', 7), group);
    auto* seconds = new QLabel(QStringLiteral("秒"), group);
    // LoadTexts finds this label and the group (1139) by these object names, so the names must
    // stay the same in both places.
    seconds->setObjectName(QStringLiteral("1140"));
    intelligentRadio_ = new QRadioButton(QStringLiteral("智能连拍"), group);
    groupLayout->addWidget(timedRadio_);
    groupLayout->addWidget(intervalEdit_);
    groupLayout->addWidget(seconds);
    groupLayout->addWidget(intelligentRadio_);
    group->setObjectName(QStringLiteral("1139"));
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    startButton_ = new QPushButton(QStringLiteral("开始连拍"), this);
    pauseButton_ = new QPushButton(QStringLiteral("暂停连拍"), this);
    stopButton_ = new QPushButton(QStringLiteral("停止连拍"), this);
    for (QPushButton* b : {startButton_, pauseButton_, stopButton_}) {
        // With auto-default off on all three buttons, Enter always means Start.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    startButton_->setDefault(true);
    layout->addLayout(buttons);
    connect(startButton_, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(pauseButton_, &QPushButton::clicked, this, [this] { OnPause(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { OnStop(); });

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kCountdownTimer); });
}

CContinuousShootDlg::~CContinuousShootDlg() {
    // The same stop that Pause and Stop make, taken before the members that the detection's
    // callback uses are destroyed.
    StopInspect();
}

QWidget* CContinuousShootDlg::Control(int id) const {
    switch (id) {
        case kStart:
            return startButton_;
        case kPause:
            return pauseButton_;
        case kStop:
            return stopButton_;
        case kTimed:
            return timedRadio_;
        case kIntelligent:
            return intelligentRadio_;
        case kIntervalEdit:
            return intervalEdit_;
        case kCounterLabel:
            return counterLabel_;
        case kStateLabel:
            return stateLabel_;
        default:
            return nullptr;
    }
}

void CContinuousShootDlg::LoadTexts(int language) {
    // Only English replaces the texts; any other language keeps the Chinese ones.
    if (language != 2) return;
    texts_ = {QStringLiteral("New doc. has been detected"),
              QStringLiteral("No doc."),
              QStringLiteral("Current doc. has been scanned, please change doc."),
              QStringLiteral("Detecting image"),
              QStringLiteral("Failed to get video data"),
              QStringLiteral("Please click \"Start\" to continuous Capturing"),
              QStringLiteral("Already shot %d image now"),
              QStringLiteral("Capture next pic in %.1f seconds"),
              QStringLiteral("Please enter a valid interval")};
    setWindowTitle(QStringLiteral("Continuous capturing"));
    findChild<QGroupBox*>(QStringLiteral("1139"))->setTitle(QStringLiteral("Continuous mode"));
    timedRadio_->setText(QStringLiteral("Timing"));
    findChild<QLabel*>(QStringLiteral("1140"))->setText(QStringLiteral("Sec"));
    intelligentRadio_->setText(QStringLiteral("Intelligent"));
    counterLabel_->setText(QStringLiteral("Already shot 0 image now"));
    startButton_->setText(QStringLiteral("Start"));
    pauseButton_->setText(QStringLiteral("Pause"));
    stopButton_->setText(QStringLiteral("Stop"));
}

bool CContinuousShootDlg::OnInitDialog() {
    LoadTexts(language_);
    ShowCounter();
    stateText_ = texts_.clickStart;
    stateLabel_->SetCaption(stateText_);
    counterLabel_->SetBold(true).SetPointSize(8);
    stateLabel_->SetBold(true).SetPointSize(8);
    mode_ = kModeTimed;
    // Camera kind 1 allows only the timed mode. Every other kind starts in intelligent mode.
    if (cameraKind_ == 1) {
        intelligentRadio_->setEnabled(false);
        timedRadio_->setChecked(true);
    } else {
        mode_ = kModeIntelligent;
        intelligentRadio_->setChecked(true);
    }
    pauseButton_->setEnabled(false);
    return true;
}

QString CContinuousShootDlg::CounterText() const {
    return counterLabel_->text();
}
QString CContinuousShootDlg::StateText() const {
    return stateText_;
}

void CContinuousShootDlg::ShowCounter() {
    counterLabel_->SetCaption(Format(texts_.counterFormat, counter_));
}

bool CContinuousShootDlg::ReadControls() {
    bool ok = false;
    // Surrounding spaces are accepted. Empty or non-numeric text fails the parse.
    const float typed = intervalEdit_->text().trimmed().toFloat(&ok);
    if (!ok || !Countable(typed)) return false;
    interval_ = typed;
    // A disabled intelligent radio can never select intelligent mode, even when checked.
    mode_ = intelligentRadio_->isChecked() && intelligentRadio_->isEnabled() ? kModeIntelligent : kModeTimed;
    return true;
}

void CContinuousShootDlg::OnStart() {
    if (!ReadControls()) {
        // the message box is a nested loop, which the dialog may not outlive
        const QPointer<CContinuousShootDlg> alive(this);
        services_.Boxes().ShowMessage(texts_.badInterval.toStdString(), {}, imaging::MessageIcon::Warning);
        // ReadControls left interval_ unchanged, so the box gets back the last accepted interval.
        // This is skipped when the dialog went away during the box.
        if (alive) intervalEdit_->setText(QString::number(static_cast<double>(interval_), 'g', 7));
        return;
    }
    startButton_->setEnabled(false);
    shooting_ = true;
    if (mode_ == kModeIntelligent) {
        stateText_ = texts_.detecting;
        // Starts the detection only when none is present, so a second Start does not start a
        // second one.
        if (!inspect_.HasThread()) {
            inspect_.Start(camera_, owner_, [this](int state) {
                // Queued with the dialog as context, so OnInspectState runs on the GUI thread
                // whichever thread calls the callback.
                QMetaObject::invokeMethod(
                    this, [this, state] { OnInspectState(state); }, Qt::QueuedConnection);
            });
        }
    } else {
        // Each Start counts the full interval again, so resuming after Pause starts the countdown
        // over.
        remaining_ = Milliseconds(interval_);
        stateText_ = Format(texts_.countdownFormat, remaining_ / 1000.0);
        SetTimer(kCountdownTimer, 1000);
    }
    stateLabel_->SetCaption(stateText_);
    pauseButton_->setEnabled(true);
}

void CContinuousShootDlg::OnTimer(int id) {
    if (id != kCountdownTimer) return;
    remaining_ -= 1000;
    // Example: an interval of 2.5 goes 2500, 1500, 500, then -500 at the third tick. That tick
    // posts a shot and resets the count, so the label reads 1.5, 0.5, 2.5.
    if (remaining_ < 1) {
        remaining_ = Milliseconds(interval_);
        if (owner_) owner_->Post(WM_CONTINUOUS_SHOOT, 0, 0);
    }
    stateText_ = Format(texts_.countdownFormat, remaining_ / 1000.0);
    stateLabel_->SetCaption(stateText_);
}

void CContinuousShootDlg::OnPause() {
    shooting_ = false;
    StopInspect();
    // Intelligent mode runs no timer, so only timed mode stops one.
    if (mode_ == kModeTimed) KillTimer(kCountdownTimer);
    stateText_ = texts_.clickStart;
    stateLabel_->SetCaption(stateText_);
    pauseButton_->setEnabled(false);
    startButton_->setEnabled(true);
}

void CContinuousShootDlg::OnStop() {
    shooting_ = false;
    StopInspect();
    // No countdown request may follow the end.
    KillTimer(kCountdownTimer);
    // wParam 1 marks the end of the series; each countdown shot posts 0.
    if (owner_) owner_->Post(WM_CONTINUOUS_SHOOT, 1, 0);
}

void CContinuousShootDlg::reject() {
    OnStop();
}

void CContinuousShootDlg::StopInspect() {
    inspect_.Stop();
}

void CContinuousShootDlg::OnInspectState(int state) {
    // An unknown state keeps the previous text but still repaints both labels.
    switch (state) {
        case kInspectNewPage:
            stateText_ = texts_.newPage;
            break;
        case kInspectNoPage:
            stateText_ = texts_.noPage;
            break;
        case kInspectScanned:
            stateText_ = texts_.scanned;
            break;
        case kInspectNoVideo:
            stateText_ = texts_.noVideo;
            break;
        default:
            break;
    }
    stateLabel_->SetCaption(stateText_);
    counterLabel_->update();
    stateLabel_->update();
}

void CContinuousShootDlg::OnShotWritten() {
    ++counter_;
    ShowCounter();
}

void CContinuousShootDlg::OnSaveFailed() {
    // Pauses only while shooting, so a failure reported after Pause or Stop changes nothing.
    if (shooting_) OnPause();
}

void CContinuousShootDlg::SetTimer(int id, int milliseconds) {
    // Only the countdown id is backed by timer_; other ids are ignored.
    if (id == kCountdownTimer) timer_->start(milliseconds);
}

void CContinuousShootDlg::KillTimer(int id) {
    if (id == kCountdownTimer) timer_->stop();
}
