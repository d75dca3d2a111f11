#include "record/AsfRecorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;  // 100-ns units
constexpr int kMaxFrameRate = 1000;
constexpr int kMaxSampleRate = 48000;
constexpr int kIoBufferSize = 64 * 1024;
// What the trailer's index may take per frame or sound block (an AVI index entry is 16 bytes).
constexpr int64_t kIndexBytesPerEntry = 32;
// The span of recent data counted as not yet in the file; the container holds back at most
// kInterleaveSeconds of it for interleaving.
constexpr double kRecentSeconds = 2.0;
constexpr int64_t kInterleaveSeconds = 1;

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

HRESULT FromAvError(int err) {
    return err == AVERROR(ENOMEM) ? E_OUTOFMEMORY : E_FAIL;
}

// The system error behind an FFmpeg error code; EIO for FFmpeg's own codes (an encoder's failure).
int ErrnoOf(int err) {
    return err < 0 && err > -4096 ? -err : EIO;
}

bool EndsWithAvi(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".avi";
}

// The file the recording writes: its descriptor, the folder it was made in, and the writes.
struct OutputFile {
    int fd = -1;
    int folder = -1;       // the folder the name was made in (O_PATH), for the removal by name
    int held = -1;         // a second descriptor of the file, kept after Close while it may be removed
    std::string name;      // the file's name in folder
    bool created = false;  // made by this recording and not yet the user's
    int64_t written = 0;   // bytes handed to the file system
    int error = 0;         // errno of the first write or seek that failed

    // Makes path as a new file (never an existing name, never through a link). errno on failure:
    // EEXIST when the name is taken.
    bool Open(const std::string& path) {
        const size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? std::string(".")
                                : slash == 0               ? std::string("/")
                                                           : path.substr(0, slash);
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        folder = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return false;
        fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int why = errno;
            ::close(folder);
            folder = -1;
            errno = why;
            return false;
        }
        created = true;
        written = 0;
        error = 0;
        return true;
    }
    // Closes the descriptor written through; false when the close reported a failed write. While the
    // file may still be removed a second descriptor stays open, so the name can be compared with it.
    bool Close() {
        if (fd < 0) return true;
        if (created && held < 0) held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        const int rc = ::close(fd);
        fd = -1;
        if (rc != 0 && error == 0 && errno != EINTR) error = errno;
        return rc == 0 || errno == EINTR;
    }
    // Removes the file when this recording made it and its name still leads to it: the name is compared
    // with a descriptor of the file still open (same device and inode), so the inode cannot have been
    // reused meanwhile. Then lets go of the file.
    void RemoveIfOurs() {
        const int mine = fd >= 0 ? fd : held;
        struct stat own, named;
        if (created && mine >= 0 && folder >= 0 && ::fstat(mine, &own) == 0 &&
            ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && own.st_dev == named.st_dev &&
            own.st_ino == named.st_ino)
            ::unlinkat(folder, name.c_str(), 0);
        Release();
    }
    // The file is the user's now: closes everything but the descriptor written through.
    void Release() {
        created = false;
        if (held >= 0) ::close(held);
        if (folder >= 0) ::close(folder);
        held = folder = -1;
    }

    static int Write(void* opaque, uint8_t* data, int size) {
        auto* file = static_cast<OutputFile*>(opaque);
        for (int done = 0; done < size;) {
            const ssize_t n = ::write(file->fd, data + done, static_cast<size_t>(size - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int error = n < 0 ? errno : ENOSPC;
                if (file->error == 0) file->error = error;
                return AVERROR(error);
            }
            done += static_cast<int>(n);
            file->written += n;
        }
        return size;
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* file = static_cast<OutputFile*>(opaque);
        if (whence & AVSEEK_SIZE) {
            struct stat st;
            return ::fstat(file->fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
        }
        const off_t at = ::lseek(file->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
    }
};

}  // namespace

int64_t AsfRecorder::RoomLeft(int fd, int* error) {
    int64_t room = INT64_MAX;
    int why = ENOSPC;
    struct statvfs fs;
    if (::fstatvfs(fd, &fs) == 0) {
        // root may use the blocks kept back for it
        const auto blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
        room = static_cast<int64_t>(
            std::min<unsigned long long>(static_cast<unsigned long long>(blocks) * fs.f_frsize,
                                         static_cast<unsigned long long>(INT64_MAX)));
    }
    rlimit limit;
    struct stat st;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && ::fstat(fd, &st) == 0) {
        const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(limit.rlim_cur) - st.st_size);
        if (left < room) {
            room = left;
            why = EFBIG;
        }
    }
    if (error) *error = why;
    return room;
}

struct AsfRecorder::Impl {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    bool headerWritten = false;
    OutputFile file;
    RoomQuery roomQuery = &AsfRecorder::RoomLeft;
    std::mutex muxLock;
    std::atomic<int> failure{0};  // why writing stopped (errno); changed under muxLock once writers run
    bool outputFailed = false;    // a write to the file failed: it cannot be finished (under muxLock)

    // What went into the container lately (under muxLock): (time in seconds, bytes) by packet, for the
    // room that finishing needs.
    std::deque<std::pair<double, int64_t>> recent;
    int64_t recentBytes = 0;
    int64_t indexEntries = 0;
    int64_t videoPackets = 0;  // video packets that went into the container (under muxLock)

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

    ~Impl() {
        Close();
        file.Close();
        file.Release();
    }

    // Frees the container and the codecs; the file stays open.
    void Close() {
        if (format) {
            avformat_free_context(format);
            format = nullptr;
        }
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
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
        recent.clear();
        recentBytes = indexEntries = videoPackets = 0;
    }

    // Notes why writing stops (an errno), the first reason only. Call with muxLock held.
    void NoteStop(int error) {
        if (failure == 0) failure = error;
    }
    void MarkFailed(int err = AVERROR_EXTERNAL) {
        std::lock_guard<std::mutex> lock(muxLock);
        NoteStop(ErrnoOf(err));
    }
    // A write to the file failed. Call with muxLock held.
    void NoteOutputFailure(int err) {
        outputFailed = true;
        NoteStop(file.error != 0 ? file.error : ErrnoOf(err));
    }

    // Whether the file still has room for a packet of size bytes at time seconds and for finishing it
    // afterwards; notes the lack of room as the reason writing stops. Call with muxLock held.
    bool RoomFor(double time, int64_t size) {
        recent.emplace_back(time, size);
        recentBytes += size;
        ++indexEntries;
        while (!recent.empty() && recent.front().first < time - kRecentSeconds) {
            recentBytes -= recent.front().second;
            recent.pop_front();
        }
        const int64_t needed = kFinishMargin + indexEntries * kIndexBytesPerEntry + recentBytes;
        int error = ENOSPC;
        if (roomQuery(file.fd, &error) >= needed) return true;
        NoteStop(error);
        return false;
    }

    // Drains the encoder's packets into the container. False when writing stopped or an encoder or write
    // error.
    bool Drain(AVCodecContext* codec, AVStream* stream, AVPacket* packet, int64_t shift) {
        for (;;) {
            int rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            // A video frame lasts one tick of its time base (one frame), so the last one counts too.
            if (codec == video.get() && packet->duration <= 0) packet->duration = 1;
            if (packet->pts != AV_NOPTS_VALUE) packet->pts += shift;
            if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
            const double time = packet->pts != AV_NOPTS_VALUE
                                    ? static_cast<double>(packet->pts) * av_q2d(codec->time_base)
                                    : 0;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            std::lock_guard<std::mutex> lock(muxLock);
            if (Stopped() || !RoomFor(time, packet->size)) {
                av_packet_unref(packet);
                return false;
            }
            const bool isVideo = codec == video.get();
            rc = av_interleaved_write_frame(format, packet);  // takes the packet's reference
            if (rc >= 0 && isVideo) ++videoPackets;
            if (rc < 0) {
                // Only a failed write to the file spoils it; the container's own refusals (a time stamp
                // out of order, no memory for its interleaving queue) leave what is in the file whole, and
                // it is finished like after an encoder's failure.
                if (file.error != 0 || io->error < 0)
                    NoteOutputFailure(rc);
                else
                    NoteStop(ErrnoOf(rc));
                return false;
            }
        }
    }

    bool Encode(AVCodecContext* codec, AVStream* stream, AVPacket* packet, const AVFrame* frame,
                int64_t shift) {
        if (avcodec_send_frame(codec, frame) < 0) return false;
        return Drain(codec, stream, packet, shift);
    }

    bool Stopped() const { return failure != 0; }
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

void AsfRecorder::SetRoomQuery(RoomQuery query) {
    impl_->roomQuery = query ? std::move(query) : RoomQuery(&AsfRecorder::RoomLeft);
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
    d.file.Close();
    d.file.Release();
    d.failure = 0;
    d.outputFailed = false;
    // The container is chosen by name from the file's extension: AVI for ".avi", ASF for anything else.
    const char* container = EndsWithAvi(path) ? "avi" : "asf";
    if (avformat_alloc_output_context2(&d.format, nullptr, container, nullptr) < 0 || !d.format) {
        d.Close();
        return E_OUTOFMEMORY;
    }
    // Packets the container holds back for interleaving stay within a second of the other stream's.
    d.format->max_interleave_delta = kInterleaveSeconds * AV_TIME_BASE;
    HRESULT hr = d.OpenVideo(width, height, frameRate, bitRate);
    if (SUCCEEDED(hr) && audio) hr = d.OpenAudio(*audio);
    if (FAILED(hr)) {
        d.Close();
        return hr;
    }

    if (!d.file.Open(path)) {
        const int error = errno;
        d.failure = error;
        d.Close();
        return error == ENOMEM ? E_OUTOFMEMORY : E_FAIL;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (buffer)
        d.io = avio_alloc_context(buffer, kIoBufferSize, 1, &d.file, nullptr, &OutputFile::Write,
                                  &OutputFile::Seek);
    if (!d.io) {
        av_free(buffer);
        d.failure = ENOMEM;
        Discard();
        return E_OUTOFMEMORY;
    }
    d.format->pb = d.io;
    d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int rc = avformat_write_header(d.format, nullptr);
    if (rc < 0) {
        d.failure = d.file.error != 0 ? d.file.error : ErrnoOf(rc);
        Discard();
        return FromAvError(rc);
    }
    d.headerWritten = true;
    return S_OK;
}

bool AsfRecorder::WriteVideo(const cv::Mat& bgr, int64_t index) {
    Impl& d = *impl_;
    if (!d.headerWritten || bgr.empty() || bgr.type() != CV_8UC3 || d.Stopped()) return false;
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
    if (!d.headerWritten || !d.audio || frames < 0 || (frames > 0 && !samples) || d.Stopped()) return false;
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
    d.Close();
    d.file.Close();
    d.file.RemoveIfOurs();
}

HRESULT AsfRecorder::Finish() {
    Impl& d = *impl_;
    if (!d.headerWritten) {
        d.Close();
        return S_OK;
    }
    // What the encoders still hold goes in while writing goes on; once it stopped (no room, a failed
    // encoder) the file ends with what is in.
    if (!d.Stopped() && d.audio) {
        const int left = av_audio_fifo_size(d.fifo.get());
        bool ok = true;
        if (left > 0) {
            const int channels = d.audio->ch_layout.nb_channels;
            const int pad = d.audio->frame_size - left;
            std::vector<float> silence(static_cast<size_t>(pad) * channels, 0.0f);
            void* planes[2] = {silence.data(), silence.data() + pad};
            ok = av_audio_fifo_write(d.fifo.get(), planes, pad) == pad && d.EncodeAudioBlock();
        }
        ok = ok && d.Encode(d.audio.get(), d.audioStream, d.audioPacket.get(), nullptr, d.audioShift);
        if (!ok) d.MarkFailed();
    }
    if (!d.Stopped() && !d.Encode(d.video.get(), d.videoStream, d.videoPacket.get(), nullptr, 0))
        d.MarkFailed();
    {
        std::lock_guard<std::mutex> lock(d.muxLock);
        // writing stopped before the first picture went in (no room from the start): a file without a
        // picture is no recording, and goes
        if (d.Stopped() && d.videoPackets == 0) d.outputFailed = true;
        if (!d.outputFailed) {
            const int rc = av_write_trailer(d.format);
            if (rc < 0 || d.io->error < 0 || d.file.error != 0)
                d.NoteOutputFailure(rc < 0 ? rc : d.io->error);
        }
    }
    d.Close();
    if (!d.file.Close()) {
        std::lock_guard<std::mutex> lock(d.muxLock);
        d.NoteOutputFailure(AVERROR(EIO));
    }
    if (!d.outputFailed) {
        d.file.Release();  // finished: it is the user's now
        return S_OK;
    }
    d.file.RemoveIfOurs();
    return E_FAIL;
}

int AsfRecorder::WriteError() const {
    return impl_->failure;
}
