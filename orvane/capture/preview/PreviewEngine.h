#pragma once
// The preview's two worker threads and its four frame slots. The decode thread turns raw frames (raw slot
// 0: the main camera, raw slot 1: the picture-in-picture camera) into packed top-down BGR frames in the
// decoded slots: MJPG through the frame decoder, YUY2 through its conversion, bottom-up RGB24 by turning
// the row order. The process thread takes decoded main frames, cuts the crop margins (camera pixels,
// before the turn), turns the frame by the rotation, outlines the detected documents (blue while
// automatic cropping runs, green in detect-only mode) and hands the result to the state
// (CPreviewState::OnFrame); decoded sub frames go to CPreviewState::OnSubFrame unchanged.
//
// Each thread wakes every 5 ms and handles at most one frame per slot pair; a decoded frame waiting for
// the process thread holds back the decode of the next raw frame, so nothing queues. The slots' state
// fields are the only hand-off between the threads (see FrameSlot.h). Dropped, with the raw slot consumed:
// frames of an unknown subtype, YUY2 and RGB24 frames shorter than their size needs, MJPG frames that do
// not decode to their stated size.
//
// While ORVANE_DEBUG_DIR is set, the first decode pass of the process opens the capture debug log
// "QX.log", each MJPG frame writes two log lines and its raw bytes replace the file "data" there.
//
// Start and Stop run on the thread that owns the engine; Stop waits for both threads to end (they never
// wait on another thread, so the wait is short). The destructor stops.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "preview/BGR24Data.h"
#include "source/decode/DecoderEngine.h"
#include "common/FrameSlot.h"
#include "preview/PreviewState.h"

class PreviewEngine {
public:
    // Binds the frame decoder; state receives the frames and supplies the settings (not owned).
    explicit PreviewEngine(CPreviewState& state);
    ~PreviewEngine();
    PreviewEngine(const PreviewEngine&) = delete;
    PreviewEngine& operator=(const PreviewEngine&) = delete;

    // Starts the process thread, then the decode thread; nothing when they run already.
    void Start();
    // Sets the stop flag, wakes both threads and joins them.
    void Stop();
    bool Running() const { return running_; }

    // Raw slots 0 (main camera) and 1 (picture-in-picture) that the sources fill with WriteFrameSlot;
    // null for another index.
    FrameSlot* RawSlot(int index);
    FrameSlot* DecodedSlot(int index);

    // rect (0, 0, width, height) narrowed by the crop margins when all four are set and none is negative
    // and something is left; otherwise unchanged.
    void ApplyCropMargins(PreviewRect& rect) const;

    // One pass of each thread, for tests that drive the engine without its threads.
    void DecodePass();
    void ProcessPass();

private:
    void DecodePair(FrameSlot& raw, FrameSlot& decoded);
    // Steps of a main frame: margins, turn, outlines; the message stays empty when a step fails. Hands the
    // slot back once its pixels are no longer read.
    void ProcessMainFrame(FrameSlot& main, PreviewFrameMessage& message);
    void DecodeLoop();
    void ProcessLoop();
    // Waits up to 5 ms; false when the stop flag is set.
    bool WaitTick();

    CPreviewState& state_;
    DecoderEngine decoder_;
    FrameSlot raw_[2];
    FrameSlot decoded_[2];

    std::mutex stopMutex_;
    std::condition_variable stopEvent_;
    std::atomic<bool> stop_{false};
    bool running_ = false;
    std::thread processThread_;
    std::thread decodeThread_;

    // Process thread only: the turned frame that outlines are drawn into.
    qxcam::CBGR24Data rotated_;
    qxcam::CBGR24Data sub_;
};
