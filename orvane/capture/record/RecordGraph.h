#pragma once
// Video recording: what the document camera's preview shows, written into a video file (AVI for a name
// ending in ".avi", Windows Media (ASF) otherwise; see AsfRecorder.h), with the sound of the audio input
// when there is one. A recording whose disk is nearly full stops writing while its file can still be
// finished (AsfRecorder's room rule).
//
// A recording has a video writer thread that pulls the preview's picture at the frame rate
// (CPushSourceVideo with its pin CPushPinVideo), an audio thread when a sound input opened
// (AudioRecordThread), and the file they write into (AsfRecorder). RecordGraph holds the three while a
// recording runs; the capture controller owns it.
//
// Video size: the requested size when a sound input is recorded; the screen's size (RecordDevices::
// screenSize) when there is none. Both are rounded down to even numbers, as the encoder refuses odd
// sizes. The preview's picture is drawn into a frame of the requested (even) size, aspect ratio kept,
// centred, margins black, and that frame is scaled to the video size.
//
// The capture controller (CVideoController::StartRecord, StopRecord and Close, on the GUI thread) makes
// one RecordGraph per recording, turns its preview's recording flag on for as long as it runs, and stops
// it before the preview goes: the writer thread must have ended before its picture source is deleted.
// Deleting a RecordGraph stops it too, so the file gets its trailer on every path. The program's
// RecordDevices uses the default sound input and the primary screen's size.
//
// There is no COM apartment to enter or leave and no window messages to pump while stopping: the writer
// thread never waits on the GUI thread.
#include <functional>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "record/AsfRecorder.h"
#include "record/AudioRecordThread.h"
#include "record/AudioSource.h"
#include "common/CaptureResult.h"
#include "record/PushSourceVideo.h"
#include "common/RecordImageSource.h"

// Where a recording finds its sound input and the screen size. Both are asked on the GUI thread at the
// start of each recording.
struct RecordDevices {
    // Opens the sound input; a null result records video only. Empty: FindAudioCaptureDevice.
    std::function<std::unique_ptr<IAudioSource>()> openAudio;
    // The screen's size in pixels (the program passes its primary screen's size). Empty, or a size below
    // 2 x 2: the requested size is used.
    std::function<cv::Size()> screenSize;
    // How much the file may still grow. Empty: AsfRecorder::RoomLeft.
    AsfRecorder::RoomQuery roomLeft;
};

// The recording a controller owns while it records; every member is null when idle.
struct RecordGraph {
    RecordGraph() = default;
    RecordGraph(const RecordGraph&) = delete;
    RecordGraph& operator=(const RecordGraph&) = delete;
    // Stops a running recording (StopRecordGraph).
    ~RecordGraph();

    std::unique_ptr<AsfRecorder> writer;       // the file; non-null exactly while recording (a write that
                                               // failed meanwhile shows in its WriteError)
    std::unique_ptr<CPushSourceVideo> source;  // the video writer thread and its pin
    std::unique_ptr<AudioRecordThread> audio;  // the sound thread, or null without a sound input
};

// Opens the first audio input: the ALSA default capture device (which the user picks in the desktop's
// sound settings). Null when it cannot be opened.
std::unique_ptr<IAudioSource> FindAudioCaptureDevice();

// Starts a recording into path, a new file (a name already taken is refused). A recording still held by
// graph is stopped
// first. preview (may be null: the video stays black) is not owned and must stay alive until
// StopRecordGraph returns. frameRate 1 to 1000 frames per second; bitRate the video bit rate in bit/s
// (the recording dialog passes 10 and 462,500).
// Returns S_OK with the recording running; E_INVALIDARG for an empty path, a size below 2 x 2 once
// rounded to even or with a side above AsfRecorder::kMaxSide, or rates out of range; otherwise the file's
// failure code (AsfRecorder::Open), or E_FAIL when the sound input or a thread cannot start. On failure
// graph is left idle, the file is removed when this start created it, and startError (when given)
// receives the system error that kept the file from being made or written (AsfRecorder::WriteError after
// its Open; 0 when the file was not the cause). It is set to 0 on success.
HRESULT StartRecordGraph(RecordGraph& graph, IRecordImageSource* preview, const std::string& path, int width,
                         int height, int frameRate, int bitRate, const RecordDevices& devices = {},
                         int* startError = nullptr);

// Stops a recording: clears the pin's preview (under the pin's lock, so the preview is never called
// afterwards), ends and joins the video and sound threads, finishes the file (trailer) and empties
// graph. Returns 1 when graph holds no recording (nothing changes), else S_OK when the file was finished
// (also when writing stopped early: no room left, a failed encoder), or E_FAIL when a write to the file
// failed, so it could not be finished: then the file is removed (AsfRecorder::Finish). writeError (when
// given) receives why writing stopped (AsfRecorder::WriteError; 0 after a recording that was written
// wholly, unchanged when nothing was recording).
HRESULT StopRecordGraph(RecordGraph& graph, int* writeError = nullptr);
