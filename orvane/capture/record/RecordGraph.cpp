/*
 * Assembles and tears down a recording: StartRecordGraph checks sizes and rates, opens the sound
 * input and the file, then starts the audio thread before the video thread, unwinding on any
 * failure; StopRecordGraph ends both threads before finishing the file.
 */
#include "record/RecordGraph.h"

#include "record/AlsaAudioSource.h"

namespace {
constexpr int kMaxFrameRate = 1000;

// Clears the lowest bit: 1281 becomes 1280, and 1 becomes 0 and is then refused.
int EvenDown(int v) {
    return v & ~1;
}
}  // namespace

RecordGraph::~RecordGraph() {
    StopRecordGraph(*this);
}

std::unique_ptr<IAudioSource> FindAudioCaptureDevice() {
    return AlsaAudioSource::Open("default");
}

HRESULT StartRecordGraph(RecordGraph& graph, IRecordImageSource* preview, const std::string& path, int width,
                         int height, int frameRate, int bitRate, const RecordDevices& devices,
                         int* startError) {
    if (startError) *startError = 0;
    if (graph.writer) StopRecordGraph(graph);
    const int frameWidth = EvenDown(width), frameHeight = EvenDown(height);
    if (path.empty() || frameWidth < 2 || frameHeight < 2 || frameWidth > AsfRecorder::kMaxSide ||
        frameHeight > AsfRecorder::kMaxSide || frameRate < 1 || frameRate > kMaxFrameRate || bitRate <= 0)
        return E_INVALIDARG;

    std::unique_ptr<IAudioSource> sound = devices.openAudio ? devices.openAudio() : FindAudioCaptureDevice();
    cv::Size videoSize(frameWidth, frameHeight);
    AsfAudioFormat format;
    if (sound) {
        format.sampleRate = sound->SampleRate();
        format.channels = sound->Channels();
    } else if (devices.screenSize) {
        const cv::Size screen = devices.screenSize();
        if (EvenDown(screen.width) >= 2 && EvenDown(screen.height) >= 2)
            videoSize = cv::Size(EvenDown(screen.width), EvenDown(screen.height));
    }

    auto writer = std::make_unique<AsfRecorder>();
    writer->SetRoomQuery(devices.roomLeft);
    HRESULT hr =
        writer->Open(path, videoSize.width, videoSize.height, frameRate, bitRate, sound ? &format : nullptr);
    if (FAILED(hr)) {
        if (startError) *startError = writer->WriteError();
        return hr;
    }

    // The pin draws at the requested even size; WriteVideo scales that frame to the video size,
    // which may be the screen's.
    auto source = std::make_unique<CPushSourceVideo>(frameRate, frameWidth, frameHeight);
    source->Pin().SetPreview(preview);
    std::unique_ptr<AudioRecordThread> audio;
    if (sound) {
        audio = std::make_unique<AudioRecordThread>(std::move(sound));
        if (!audio->Start(writer.get())) {
            audio.reset();
            // No writer thread is running here, as Discard requires; it removes the file Open
            // made.
            writer->Discard();
            return E_FAIL;
        }
    }
    // Sound and video share one time origin: the moment the sound input started.
    AsfRecorder* file = writer.get();
    if (!source->Start(
            [file](const cv::Mat& frame, int64_t index) { return file->WriteVideo(frame, index); })) {
        // The audio thread is joined before Discard, because Discard may not run while a writer
        // does.
        if (audio) audio->Stop();
        audio.reset();
        writer->Discard();
        return E_FAIL;
    }
    // The graph takes the parts only after everything started, so every failure above leaves it
    // idle.
    graph.writer = std::move(writer);
    graph.source = std::move(source);
    graph.audio = std::move(audio);
    return S_OK;
}

HRESULT StopRecordGraph(RecordGraph& graph, int* writeError) {
    if (!graph.writer) return S_FALSE;
    // Both threads are joined before Finish, which must not run while a writer runs; video goes
    // first so its closing frame is written.
    if (graph.source) graph.source->Stop();
    if (graph.audio) graph.audio->Stop();
    const HRESULT hr = graph.writer->Finish();
    if (writeError) *writeError = graph.writer->WriteError();
    graph.audio.reset();
    graph.source.reset();
    graph.writer.reset();
    return hr;
}
