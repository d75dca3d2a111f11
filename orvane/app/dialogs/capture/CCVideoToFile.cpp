/*
 * Implements the recording dialog. The constructor fills in desktop defaults for any service the
 * owner left empty, lays out the controls in dialog units, and wires them and the elapsed timer to
 * the handlers. Three flags hold the state: OnStart sets recording_, StopRecording clears it and
 * sets recorded_ from the camera's stop result, and closing_ guards against a second close.
 * OnCancel, OnCameraRemoved and EndFailedRecording all stop the timer and leave through
 * QDialog::reject, because reject itself is routed into OnCancel. Every message goes through
 * services_.boxes.
 */
#include "dialogs/capture/CCVideoToFile.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <array>
#include <utility>

#include "QtMessageNotifier.h"
#include "controls/CLabel.h"
#include "controls/TextFit.h"
#include "dialogs/capture/DialogCamera.h"
#include "main/MainLayout.h"
#include "main/SaveFailure.h"

namespace {

// The desktop's mixers, with the arguments that open their recording page where they have one.
struct Mixer {
    const char* name;
    QStringList arguments;
};
// OnAudioDevices tries these in this order and stops at the first one that starts.
const std::array<Mixer, 4> kMixers{{{"pavucontrol", {QStringLiteral("--tab=4")}},
                                    {"pavucontrol-qt", {}},
                                    {"gnome-control-center", {QStringLiteral("sound")}},
                                    {"mate-volume-control", {}}}};

void SetGeometry(QWidget* widget, int x, int y, int width, int height) {
    // IntRect holds edges, not a size, so the width and height are right - left and bottom - top.
    const IntRect r = DialogUnitsToPixels(x, y, width, height, DialogBaseUnits{});
    widget->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace

CCVideoToFile::CCVideoToFile(QWidget* parent, int width, int height, int language,
                             RecordingDialogServices services)
    : QDialog(parent),
      prompt_(QStringLiteral("请单击开始录像按钮")),
      elapsedPrefix_(QStringLiteral("视频录制中，录制时长：")),
      stopText_(QStringLiteral("停止录像")),
      startFailedText_(QStringLiteral("视频录制无法开始，没有写入视频文件。")),
      unpluggedText_(QStringLiteral("设备被拔出，录像已停止。已录制的视频已保存。")),
      noMixerText_(QStringLiteral("没有找到声音设置程序（如 pavucontrol），无法打开音频设备管理。")),
      mixerFailedText_(QStringLiteral("声音设置程序 %1 无法启动。")),
      language_(language),
      width_(width),
      height_(height),
      services_(std::move(services)) {
    if (!services_.boxes) {
        // The dialog owns the fallback notifier. services_.boxes points into ownBoxes_, which
        // lives exactly as long as the dialog.
        ownBoxes_ = std::make_unique<QtMessageNotifier>();
        services_.boxes = ownBoxes_.get();
    }
    if (!services_.tickCount) {
        // Copies of the lambda share one clock, which starts at its first call (OnStart). Example:
        // a call 1,500 ms later returns 1500, and the label shows 1.5.
        services_.tickCount = [clock = std::make_shared<QElapsedTimer>()] {
            if (!clock->isValid()) clock->start();
            return static_cast<int64_t>(clock->elapsed());
        };
    }
    if (!services_.findProgram)
        services_.findProgram = [](const QString& name) { return QStandardPaths::findExecutable(name); };
    if (!services_.startProgram)
        services_.startProgram = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    setWindowTitle(QStringLiteral("视频录制"));
    const IntRect size = DialogUnitsToPixels(0, 0, 269, 68, DialogBaseUnits{});
    // From the origin 0,0, right and bottom are the width and height.
    setFixedSize(size.right, size.bottom);
    startButton_ = new QPushButton(QStringLiteral("开始录像"), this);
    SetGeometry(startButton_, 17, 34, 65, 24);
    startButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    SetGeometry(cancelButton_, 180, 34, 70, 24);
    audioButton_ = new QPushButton(QStringLiteral("管理音频设备"), this);
    SetGeometry(audioButton_, 87, 34, 87, 24);
    label_ = new CLabel(this);
    label_->setText(QStringLiteral("Static"));
    SetGeometry(label_, 18, 12, 232, 18);
    connect(startButton_, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(audioButton_, &QPushButton::clicked, this, [this] { OnAudioDevices(); });
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kElapsedTimer); });
}

CCVideoToFile::~CCVideoToFile() = default;

QPushButton* CCVideoToFile::Button(int id) const {
    switch (id) {
        case kStart:
            return startButton_;
        case kCancel:
            return cancelButton_;
        case kAudioDevices:
            return audioButton_;
        default:
            return nullptr;
    }
}

QString CCVideoToFile::LabelText() const {
    return label_->text();
}

// Only 1 and 2 replace texts; any other language keeps the constructor's simplified Chinese texts.
void CCVideoToFile::LoadTexts(int language) {
    if (language == 1) {
        setWindowTitle(QStringLiteral("錄影"));
        startButton_->setText(QStringLiteral("開始錄影"));
        audioButton_->setText(QStringLiteral("管理音訊裝置"));
        cancelButton_->setText(QStringLiteral("取消"));
        prompt_ = QStringLiteral("請按一下“開始錄影”按鈕");
        elapsedPrefix_ = QStringLiteral("錄影中,錄製時長為");
        stopText_ = QStringLiteral("停止");
        startFailedText_ = QStringLiteral("錄影無法開始，沒有寫入視訊檔案。");
        unpluggedText_ = QStringLiteral("裝置被拔出，錄影已停止。已錄製的視訊已儲存。");
        noMixerText_ = QStringLiteral("沒有找到聲音設定程式（如 pavucontrol），無法開啟音訊裝置管理。");
        mixerFailedText_ = QStringLiteral("聲音設定程式 %1 無法啟動。");
    } else if (language == 2) {
        setWindowTitle(QStringLiteral("Video recording"));
        startButton_->setText(QStringLiteral("Start"));
        audioButton_->setText(QStringLiteral("Manage audio devices"));
        cancelButton_->setText(QStringLiteral("Cancel"));
        prompt_ = QStringLiteral("Please click \"Start\" button to start video recording");
        elapsedPrefix_ = QStringLiteral("Video is being recorded ");
        stopText_ = QStringLiteral("Stop");
        startFailedText_ = QStringLiteral("The video recording could not start: no video file is written.");
        unpluggedText_ = QStringLiteral(
            "The camera was unplugged: the recording stopped. The video recorded until then is saved.");
        noMixerText_ = QStringLiteral(
            "No sound settings program (such as pavucontrol) is installed: the audio devices cannot be "
            "managed from here.");
        mixerFailedText_ = QStringLiteral("The sound settings program %1 could not be started.");
    }
}

bool CCVideoToFile::OnInitDialog() {
    LoadTexts(language_);
    // the buttons' texts fit them, the cancel button's stop text included
    const QString cancelText = cancelButton_->text();
    setFont(DialogFace(
        language_, FittingPixelSize({startButton_, audioButton_, cancelButton_}, language_, kDialogFontPixels,
                                    kSmallestFacePixels, *cancelButton_, {stopText_, cancelText})));
    label_->SetCaption(prompt_);
    label_->SetBold(true).SetPointSize(8);
    // Centres the dialog horizontally on the preview and puts its bottom edge on the preview's
    // bottom edge. Example: a preview at left 100, 800 wide, with a 400-wide frame, gives x = 300.
    if (!placement_.isNull()) {
        const QRect frame = frameGeometry();
        const int x = placement_.left() + (placement_.width() - frame.width()) / 2;
        const int y = placement_.top() + placement_.height() - frame.height();
        move(x, y);
    }
    return true;
}

void CCVideoToFile::OnStart() {
    // Without a camera Start does nothing and no message appears.
    if (!camera_) return;
    if (FAILED(camera_->StartRecord(filePath_, width_, height_, kFramesPerSecond, kBitRate))) {
        // nothing records: say so, with the folder and the cause when the file was what failed, and stay
        // ready to start
        const int error = camera_->RecordError();
        // A nonzero error means the file was the cause, so the text names the folder and the
        // diagnosed reason. A zero error gets the generic text.
        const std::string text = error != 0
                                     ? RecordingStartFailureText(language_, SaveFailureFolder(filePath_),
                                                                 DiagnoseSaveFailure(filePath_, error))
                                     : startFailedText_.toStdString();
        services_.boxes->ShowMessage(text, std::string(), imaging::MessageIcon::Error);
        label_->SetCaption(prompt_);
        return;
    }
    recording_ = true;
    timer_->start(200);
    startButton_->setEnabled(false);
    cancelButton_->setText(stopText_);
    // The start tick is taken only after the recording started, so the elapsed time counts from
    // there.
    startTick_ = services_.tickCount();
}

int CCVideoToFile::StopRecording() {
    recording_ = false;
    timer_->stop();
    const HRESULT hr = camera_->StopRecord();
    const int error = camera_->RecordError();
    // recorded_ comes from the stop result alone. The returned error is read after the stop, so a
    // failure found only while stopping is caught too.
    recorded_ = SUCCEEDED(hr);
    return error;
}

void CCVideoToFile::ReportWriteFailure(int error) {
    const SaveFailureReason reason = DiagnoseSaveFailure(filePath_, error);
    const std::string folder = SaveFailureFolder(filePath_);
    if (recorded_)
        services_.boxes->ShowMessage(RecordingStoppedText(language_, folder, reason), std::string(),
                                     imaging::MessageIcon::Warning);
    else
        services_.boxes->ShowMessage(RecordingFailureText(language_, folder, reason), std::string(),
                                     imaging::MessageIcon::Error);
}

void CCVideoToFile::OnCancel() {
    if (camera_) {
        if (recording_) {
            // A clean stop closes without a box. When nothing is recording, StopRecord is still
            // called but recorded_ keeps its value.
            if (const int error = StopRecording()) ReportWriteFailure(error);
        } else {
            camera_->StopRecord();
        }
    }
    // Cleared also without a camera, so the dialog never closes with the timer running.
    recording_ = false;
    timer_->stop();
    QDialog::reject();
}

void CCVideoToFile::reject() {
    // Escape and the close box go through OnCancel, so they stop a recording rather than only
    // hiding the dialog.
    OnCancel();
}

void CCVideoToFile::OnCameraRemoved() {
    // told again while its message box is open: the first call closes the dialog
    if (closing_) return;
    // Set before any message box, because the box's nested loop can deliver the same notice again.
    closing_ = true;
    if (camera_ && recording_) {
        // A write error gets its own report. A clean stop with a finished file gets the unplugged
        // notice, and a clean stop without one gets no box.
        if (const int error = StopRecording())
            ReportWriteFailure(error);
        else if (recorded_)
            services_.boxes->ShowMessage(unpluggedText_.toStdString(), std::string(),
                                         imaging::MessageIcon::Warning);
    }
    // Later calls of OnStart or OnCancel find no camera and leave the removed device alone.
    camera_.reset();
    recording_ = false;
    timer_->stop();
    QDialog::reject();
}

void CCVideoToFile::EndFailedRecording() {
    // Set first, so an OnCameraRemoved arriving while the report's box is open returns at once.
    closing_ = true;
    const int error = StopRecording();
    ReportWriteFailure(error);
    QDialog::reject();
}

void CCVideoToFile::OnAudioDevices() {
    QString notStarted;  // the first installed one that could not be started
    for (const Mixer& mixer : kMixers) {
        const QString program = services_.findProgram(QString::fromUtf8(mixer.name));
        if (program.isEmpty()) continue;
        // The first mixer that starts ends the search with no message.
        if (services_.startProgram(program, mixer.arguments)) return;
        if (notStarted.isEmpty()) notStarted = program;
    }
    // An empty notStarted means none was installed (information icon). Otherwise the box names the
    // first installed program that failed to start.
    if (notStarted.isEmpty())
        services_.boxes->ShowMessage(noMixerText_.toStdString(), std::string(),
                                     imaging::MessageIcon::Information);
    else
        services_.boxes->ShowMessage(mixerFailedText_.arg(notStarted).toStdString(), std::string(),
                                     imaging::MessageIcon::Error);
}

void CCVideoToFile::OnTimer(int id) {
    if (id != kElapsedTimer || !recording_) return;
    // A write failure is checked at every tick before the elapsed time is shown, so a failed
    // recording ends within 200 ms.
    if (camera_ && camera_->RecordError() != 0) {
        EndFailedRecording();
        return;
    }
    // Example: 12,345 ms since the start shows as 12.3.
    const double seconds = static_cast<double>(services_.tickCount() - startTick_) / 1000.0;
    label_->SetCaption(elapsedPrefix_ + QString::asprintf("%.1f", seconds));
}
