#include "record/AsfRecorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;  // 100-ns units
constexpr int kMaxFrameRate = 1000;
constexpr int kMaxSampleRate = 48000;

struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoDeleter>;

bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

HRESULT FromAvError(int err) {
    return err == AVERROR(ENOMEM) ? E_OUTOFMEMORY : E_FAIL;
}

// The system error behind an FFmpeg error code; EIO for FFmpeg's own codes (an encoder's failure).
int ErrnoOf(int err) {
    return err < 0 && err > -4096 ? -err : EIO;
}

}  // namespace

struct AsfRecorder::Impl {
    AVFormatContext* format = nullptr;
    bool headerWritten = false;
    bool createdFile = false;
    std::string path;
    std::mutex muxLock;
    std::atomic<int> failure{0};  // errno of the first failed write; changed under muxLock once writers run

    // Video: used by the video writer only.
    CodecPtr video;
    AVStream* videoStream = nullptr;
    FramePtr videoFrame;
    PacketPtr videoPacket;
    SwsContext* scaler = nullptr;

    // Sound: used by the audio writer only.
    CodecPtr audio;
    AVStream* audioStream = nullptr;
    FramePtr audioFrame;
    PacketPtr audioPacket;
    FifoPtr fifo;
    int64_t audioSamples = 0;   // samples handed to the encoder so far
    int64_t audioShift = 0;     // encoder priming, in samples
    std::vector<float> planes;  // conversion buffer, channel after channel

    ~Impl() { Close(); }

    void Close() {
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
        video.reset();
        audio.reset();
        videoFrame.reset();
        audioFrame.reset();
        videoPacket.reset();
        audioPacket.reset();
        fifo.reset();
        sws_freeContext(scaler);
        scaler = nullptr;
        videoStream = audioStream = nullptr;
        headerWritten = false;
        audioSamples = audioShift = 0;
    }

    // Notes the first failure (an FFmpeg error code). Call with muxLock held.
    void NoteFailure(int err) {
        if (failure == 0) failure = ErrnoOf(err);
    }
    void MarkFailed(int err = AVERROR_EXTERNAL) {
        std::lock_guard<std::mutex> lock(muxLock);
        NoteFailure(err);
    }

    // Drains the encoder's packets into the container. False on an encoder or write error.
    bool Drain(AVCodecContext* codec, AVStream* stream, AVPacket* packet, int64_t shift) {
        for (;;) {
            int rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            // A video frame lasts one tick of its time base (one frame), so the last one counts too.
            if (codec == video.get() && packet->duration <= 0) packet->duration = 1;
            if (packet->pts != AV_NOPTS_VALUE) packet->pts += shift;
            if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            std::lock_guard<std::mutex> lock(muxLock);
            rc = av_interleaved_write_frame(format, packet);  // takes the packet's reference
            if (rc < 0) {
                NoteFailure(rc);
                return false;
            }
        }
    }

    bool Encode(AVCodecContext* codec, AVStream* stream, AVPacket* packet, const AVFrame* frame,
                int64_t shift) {
        if (avcodec_send_frame(codec, frame) < 0) return false;
        return Drain(codec, stream, packet, shift);
    }

    HRESULT OpenVideo(int width, int height, int frameRate, int bitRate) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
        if (!codec) return E_FAIL;
        video.reset(avcodec_alloc_context3(codec));
        if (!video) return E_OUTOFMEMORY;
        const int64_t duration = kUnitsPerSecond / frameRate;
        AVRational tb;
        av_reduce(&tb.num, &tb.den, duration, kUnitsPerSecond, INT32_MAX);
        video->time_base = tb;
        video->framerate = AVRational{tb.den, tb.num};
        video->width = width;
        video->height = height;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->bit_rate = bitRate;
        video->gop_size = frameRate;
        if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(video.get(), codec, nullptr);
        if (rc < 0) return FromAvError(rc);
        videoStream = avformat_new_stream(format, nullptr);
        if (!videoStream) return E_OUTOFMEMORY;
        videoStream->time_base = video->time_base;
        if (avcodec_parameters_from_context(videoStream->codecpar, video.get()) < 0) return E_OUTOFMEMORY;
        videoFrame.reset(av_frame_alloc());
        videoPacket.reset(av_packet_alloc());
        if (!videoFrame || !videoPacket) return E_OUTOFMEMORY;
        videoFrame->format = AV_PIX_FMT_YUV420P;
        videoFrame->width = width;
        videoFrame->height = height;
        rc = av_frame_get_buffer(videoFrame.get(), 0);
        return rc < 0 ? FromAvError(rc) : S_OK;
    }

    HRESULT OpenAudio(const AsfAudioFormat& fmt) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
        if (!codec) return E_FAIL;
        audio.reset(avcodec_alloc_context3(codec));
        if (!audio) return E_OUTOFMEMORY;
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = fmt.sampleRate;
        av_channel_layout_default(&audio->ch_layout, fmt.channels);
        audio->bit_rate = 64000 * fmt.channels;
        audio->time_base = AVRational{1, fmt.sampleRate};
        if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(audio.get(), codec, nullptr);
        if (rc < 0) return FromAvError(rc);
        if (audio->frame_size <= 0) return E_FAIL;
        // The encoder stamps its first packet before 0 by its priming; the container cannot hold negative
        // times, so sound packets are moved forward by it and video keeps its exact time line.
        audioShift = audio->initial_padding;
        audioStream = avformat_new_stream(format, nullptr);
        if (!audioStream) return E_OUTOFMEMORY;
        audioStream->time_base = audio->time_base;
        if (avcodec_parameters_from_context(audioStream->codecpar, audio.get()) < 0) return E_OUTOFMEMORY;
        audioFrame.reset(av_frame_alloc());
        audioPacket.reset(av_packet_alloc());
        fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, fmt.channels, audio->frame_size * 4));
        if (!audioFrame || !audioPacket || !fifo) return E_OUTOFMEMORY;
        audioFrame->format = AV_SAMPLE_FMT_FLTP;
        audioFrame->sample_rate = fmt.sampleRate;
        audioFrame->nb_samples = audio->frame_size;
        if (av_channel_layout_copy(&audioFrame->ch_layout, &audio->ch_layout) < 0) return E_OUTOFMEMORY;
        rc = av_frame_get_buffer(audioFrame.get(), 0);
        return rc < 0 ? FromAvError(rc) : S_OK;
    }

    // Encodes one full block of sound from the FIFO.
    bool EncodeAudioBlock() {
        if (av_frame_make_writable(audioFrame.get()) < 0) return false;
        const int n = audio->frame_size;
        if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(audioFrame->data), n) != n) return false;
        audioFrame->pts = audioSamples;
        audioSamples += n;
        return Encode(audio.get(), audioStream, audioPacket.get(), audioFrame.get(), audioShift);
    }
};

AsfRecorder::AsfRecorder() : impl_(std::make_unique<Impl>()) {}

AsfRecorder::~AsfRecorder() {
    Finish();
}

bool AsfRecorder::IsOpen() const {
    return impl_->headerWritten;
}

bool AsfRecorder::HasAudio() const {
    return impl_->headerWritten && impl_->audio != nullptr;
}

HRESULT AsfRecorder::Open(const std::string& path, int width, int height, int frameRate, int bitRate,
                          const AsfAudioFormat* audio) {
    Impl& d = *impl_;
    if (d.headerWritten) return E_UNEXPECTED;
    if (path.empty() || width < 2 || height < 2 || width % 2 || height % 2 || width > kMaxSide ||
        height > kMaxSide || frameRate < 1 || frameRate > kMaxFrameRate || bitRate <= 0)
        return E_INVALIDARG;
    if (audio && (audio->sampleRate < 1 || audio->sampleRate > kMaxSampleRate || audio->channels < 1 ||
                  audio->channels > 2))
        return E_INVALIDARG;

    d.Close();
    d.failure = 0;
    d.path = path;
    d.createdFile = false;
    // The container is chosen by name, never by the file's extension.
    if (avformat_alloc_output_context2(&d.format, nullptr, "asf", nullptr) < 0 || !d.format) {
        d.Close();
        return E_OUTOFMEMORY;
    }
    HRESULT hr = d.OpenVideo(width, height, frameRate, bitRate);
    if (SUCCEEDED(hr) && audio) hr = d.OpenAudio(*audio);
    if (FAILED(hr)) {
        d.Close();
        return hr;
    }

    const bool existed = PathExists(path);
    // "file:" keeps a colon in the name from being read as another protocol.
    int rc = avio_open(&d.format->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        d.Close();
        return FromAvError(rc);
    }
    d.createdFile = !existed;
    rc = avformat_write_header(d.format, nullptr);
    if (rc < 0) {
        d.Close();
        if (d.createdFile) ::unlink(path.c_str());
        return FromAvError(rc);
    }
    d.headerWritten = true;
    return S_OK;
}

bool AsfRecorder::WriteVideo(const cv::Mat& bgr, int64_t index) {
    Impl& d = *impl_;
    if (!d.headerWritten || bgr.empty() || bgr.type() != CV_8UC3) return false;
    d.scaler =
        sws_getCachedContext(d.scaler, bgr.cols, bgr.rows, AV_PIX_FMT_BGR24, d.video->width, d.video->height,
                             AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!d.scaler || av_frame_make_writable(d.videoFrame.get()) < 0) {
        d.MarkFailed();
        return false;
    }
    const uint8_t* src[1] = {bgr.data};
    const int srcStride[1] = {static_cast<int>(bgr.step[0])};
    sws_scale(d.scaler, src, srcStride, 0, bgr.rows, d.videoFrame->data, d.videoFrame->linesize);
    d.videoFrame->pts = index;
    if (!d.Encode(d.video.get(), d.videoStream, d.videoPacket.get(), d.videoFrame.get(), 0)) {
        d.MarkFailed();
        return false;
    }
    return true;
}

bool AsfRecorder::WriteAudio(const int16_t* samples, int frames) {
    Impl& d = *impl_;
    if (!d.headerWritten || !d.audio || frames < 0 || (frames > 0 && !samples)) return false;
    if (frames == 0) return true;
    const int channels = d.audio->ch_layout.nb_channels;
    d.planes.resize(static_cast<size_t>(frames) * channels);
    void* planes[2] = {d.planes.data(), d.planes.data() + frames};
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            d.planes[static_cast<size_t>(c) * frames + i] = samples[i * channels + c] / 32768.0f;
    if (av_audio_fifo_write(d.fifo.get(), planes, frames) != frames) {
        d.MarkFailed();
        return false;
    }
    while (av_audio_fifo_size(d.fifo.get()) >= d.audio->frame_size) {
        if (!d.EncodeAudioBlock()) {
            d.MarkFailed();
            return false;
        }
    }
    return true;
}

void AsfRecorder::Discard() {
    Impl& d = *impl_;
    const bool remove = d.headerWritten && d.createdFile;
    d.Close();
    if (remove) ::unlink(d.path.c_str());
}

HRESULT AsfRecorder::Finish() {
    Impl& d = *impl_;
    if (!d.headerWritten) {
        d.Close();
        return S_OK;
    }
    bool ok = true;
    if (d.audio) {
        const int left = av_audio_fifo_size(d.fifo.get());
        if (left > 0) {
            const int channels = d.audio->ch_layout.nb_channels;
            const int pad = d.audio->frame_size - left;
            std::vector<float> silence(static_cast<size_t>(pad) * channels, 0.0f);
            void* planes[2] = {silence.data(), silence.data() + pad};
            ok = av_audio_fifo_write(d.fifo.get(), planes, pad) == pad && d.EncodeAudioBlock() && ok;
        }
        ok = d.Encode(d.audio.get(), d.audioStream, d.audioPacket.get(), nullptr, d.audioShift) && ok;
    }
    ok = d.Encode(d.video.get(), d.videoStream, d.videoPacket.get(), nullptr, 0) && ok;
    {
        std::lock_guard<std::mutex> lock(d.muxLock);
        const int rc = av_write_trailer(d.format);
        if (rc < 0) d.NoteFailure(rc);
        if (d.format->pb && d.format->pb->error < 0) d.NoteFailure(d.format->pb->error);
        if (!ok) d.NoteFailure(AVERROR_EXTERNAL);
    }
    const int rc = avio_closep(&d.format->pb);
    if (rc < 0) d.MarkFailed(rc);
    const bool failed = d.failure != 0;
    const bool remove = failed && d.createdFile;
    d.Close();
    if (remove) ::unlink(d.path.c_str());
    return failed ? E_FAIL : S_OK;
}

int AsfRecorder::WriteError() const {
    return impl_->failure;
}
