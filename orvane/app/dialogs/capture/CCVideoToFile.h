#pragma once
// The recording dialog: records the live preview of the camera shown into a video file. The main window
// builds it with the recording size and the language, sets the output path, the camera and the placement
// rectangle (its preview area, screen coordinates) and runs it modally. Start (1) starts the recording at
// 10 frames per second and 462,500 bit/s and shows the elapsed time every 200 ms; a recording that does
// not start is reported in a message box (error icon) and the dialog stays ready to start; the second
// button (2: Cancel, Stop while recording; also Escape and the close box) stops the recording and closes;
// 1154 opens the desktop's sound settings (pavucontrol, pavucontrol-qt, GNOME's or MATE's, the first
// installed that starts) so a microphone can be chosen; a message box says when none is installed or
// none could be started.
//
// A recording that stops writing (its disk nearly full, or a write that failed) ends at the next tick of
// the elapsed time: the recording is stopped and the dialog closes after a message box. When the file
// could be finished (the disk was nearly full) it is kept and the box (warning icon) says why the
// recording stopped and where the video is (RecordingStoppedText); when it could not (a write failed) it
// is removed and the box (error icon) names the folder and the reason as for still captures
// (RecordingFailureText). A stop found only when Stop is pressed is reported the same way.
//
// When the camera is unplugged the owner calls OnCameraRemoved: a running recording is stopped at once,
// which finishes its file up to that moment, and a message box (warning icon) says so; then the dialog
// forgets the camera and closes. Recorded() tells the owner afterwards whether a finished video was
// written. GUI thread only.
#include <QDialog>
#include <QRect>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "save/MessageNotifier.h"

class CLabel;
class IDialogCamera;
class QPushButton;
class QTimer;

struct RecordingDialogServices {
    // The message boxes (null: the desktop's).
    imaging::MessageNotifier* boxes = nullptr;
    // Milliseconds of a steady clock (the recording's elapsed time).
    std::function<int64_t()> tickCount;
    // Finds an installed program by name on the PATH (empty when missing) and starts it detached, without
    // a shell (false when it could not be started). Tests record instead of starting programs.
    std::function<QString(const QString& name)> findProgram;
    std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
};

class CCVideoToFile : public QDialog {
    Q_OBJECT
public:
    enum { kStart = 1, kCancel = 2, kLabel = 1086, kAudioDevices = 1154, kElapsedTimer = 1 };
    static constexpr int kFramesPerSecond = 10;
    static constexpr int kBitRate = 462500;

    CCVideoToFile(QWidget* parent, int width, int height, int language,
                  RecordingDialogServices services = {});
    ~CCVideoToFile() override;

    void SetFilePath(const std::string& path) { filePath_ = path; }
    // The camera shown (not owned beyond the shared reference; may be null).
    void SetCamera(std::shared_ptr<IDialogCamera> camera) { camera_ = std::move(camera); }
    void SetPlacement(const QRect& screenRect) { placement_ = screenRect; }

    bool OnInitDialog();
    void OnStart();
    // Button 2: stops the recording (when there is a camera) and closes.
    void OnCancel();
    void OnAudioDevices();
    void OnTimer(int id);
    // The camera was unplugged: stop a running recording (its file is finished), say so, forget the
    // camera and close.
    void OnCameraRemoved();

    QString LabelText() const;
    QPushButton* Button(int id) const;
    bool Recording() const { return recording_; }
    // A recording ran and its file was finished (false before Start, after a failed start and after a
    // write failure that left no file).
    bool Recorded() const { return recorded_; }

    void reject() override;

private:
    void LoadTexts(int language);
    // Stops the running recording and notes whether its file was finished (Recorded). Returns why it
    // stopped writing (0 when it did not).
    int StopRecording();
    // The message box of a recording that stopped writing (error: its errno), told by recorded_ whether
    // its file was finished and kept.
    void ReportWriteFailure(int error);
    // Stops the recording the timer found failed, reports it and closes.
    void EndFailedRecording();

    QString prompt_;
    QString elapsedPrefix_;
    QString stopText_;
    QString startFailedText_;
    QString unpluggedText_;
    QString noMixerText_;
    QString mixerFailedText_;  // %1: the program
    int language_;
    std::string filePath_;
    int width_;
    int height_;
    CLabel* label_ = nullptr;
    std::shared_ptr<IDialogCamera> camera_;
    int64_t startTick_ = 0;
    QRect placement_;
    bool recording_ = false;
    bool recorded_ = false;
    bool closing_ = false;  // the dialog is being closed (a message box of its end may be open)
    RecordingDialogServices services_;
    std::unique_ptr<imaging::MessageNotifier> ownBoxes_;
    QPushButton* startButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* audioButton_ = nullptr;
    QTimer* timer_ = nullptr;
};
