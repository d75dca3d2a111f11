#pragma once
// Writes one recording with FFmpeg: a WMV 8 ("wmv2") video stream and, when a sound format is given, a
// Windows Media Audio 2 ("wmav2") stream, in the container the file's name says: an AVI file for a name
// ending in ".avi" (any case), a Windows Media (ASF) file for every other name (.asf, .wmv).
//
// Room: a recording stops itself while its file can still be finished. Before each block goes into the
// file the recorder asks how much the file may still grow (the file system's free space, and the
// process's file-size limit less the file's size); when that falls below what finishing needs (a fixed
// margin, the index the trailer writes, and what went in during the last two seconds, which covers what
// the container still holds back for interleaving: at most one second), nothing more is written:
// WriteError reports ENOSPC (EFBIG for the file-size limit) and Finish still writes the trailer, so the
// video up to then plays.
//
// The file is made new by Open (O_EXCL, never through a link): a name already taken, by a file or a link,
// is refused, so a recording never writes into a file it did not make. A file that cannot be finished is
// removed only when its name still leads to that file (same device and inode as a descriptor of the file
// still held): a file moved away or put in its place meanwhile stays.
//
// Time stamps: video frame n is shown at n * (10,000,000 / frame rate) in 100-ns units (integer
// division), so at 10 frames per second frames are 100 ms apart starting at 0, and lasts one frame's time;
// numbers may be skipped (the frame before stays on screen meanwhile). Sound starts at 0 too and is timed
// by its sample count.
//
// Threads: Open and Finish on one thread while no writer runs; WriteVideo from one thread (the video
// writer) and WriteAudio from one other thread (the audio writer) at the same time; the container is
// written under a lock of its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "common/CaptureResult.h"

struct AsfAudioFormat {
    int sampleRate = 0;  // 1 to 48,000 Hz
    int channels = 0;    // 1 or 2
};

class AsfRecorder {
public:
    // Largest video width or height.
    static constexpr int kMaxSide = 16384;
    // The room a file needs beyond its index and recent data to be finished.
    static constexpr int64_t kFinishMargin = 512 * 1024;

    // How many bytes the open file (its descriptor) may still grow, and the errno a write past that gets
    // (ENOSPC, EFBIG) in *error.
    using RoomQuery = std::function<int64_t(int fd, int* error)>;
    // The default: the free space of the file's file system (its blocks kept for root included when
    // running as root) and the file-size limit (RLIMIT_FSIZE) less the file's size, whichever is smaller.
    static int64_t RoomLeft(int fd, int* error);

    AsfRecorder();
    AsfRecorder(const AsfRecorder&) = delete;
    AsfRecorder& operator=(const AsfRecorder&) = delete;
    // Finishes an open file (its trailer is written), so a recording is never left without one.
    ~AsfRecorder();

    // Replaces the room query (before Open; tests).
    void SetRoomQuery(RoomQuery query);

    // Creates the file (O_EXCL | O_NOFOLLOW: a name already taken is refused with EEXIST) and writes its
    // header. The video is width x height (both even, at
    // least 2 and at most kMaxSide: the encoder refuses odd sizes) at frameRate (1 to 1000) frames per
    // second and bitRate (> 0) bit/s; audio null records video only. Returns S_OK; E_INVALIDARG for sizes
    // or rates out of range; E_UNEXPECTED when already open; E_OUTOFMEMORY or E_FAIL when an encoder, the
    // file or the header fails. On failure the file is removed when this call created it (an existing file
    // of that name is never touched), WriteError tells the system error when the file could not be made or
    // written (EEXIST, EACCES, EROFS, ENOSPC, ...; 0 for an encoder's failure), and the recorder stays
    // closed.
    HRESULT Open(const std::string& path, int width, int height, int frameRate, int bitRate,
                 const AsfAudioFormat* audio);
    bool IsOpen() const;
    bool HasAudio() const;

    // Encodes a BGR picture (CV_8UC3 of any size, scaled to the video size) as video frame number index;
    // indexes must increase. False when closed, when the picture is not CV_8UC3 or empty, or when writing
    // has stopped (WriteError: no room left, a failed write or encoder).
    bool WriteVideo(const cv::Mat& bgr, int64_t index);
    // Appends frames frames of interleaved signed 16-bit sound in the format given to Open. False when
    // closed, without a sound stream, or when writing has stopped.
    bool WriteAudio(const int16_t* samples, int frames);

    // Why writing stopped (errno): ENOSPC or EFBIG when the room left fell below what finishing the file
    // needs (see above), the system error of a write to the file that failed (ENOSPC, EFBIG, EIO, ...), EIO
    // for an encoder's failure; the container's own refusal of a packet (a time stamp out of order: EINVAL)
    // stops writing the same way and the file is still finished. 0 while writing goes on. Any thread, also
    // while writers run; it keeps its value after Finish, or after a failed Open, until the next Open.
    int WriteError() const;

    // Encodes what is still buffered (a last partial block of sound is completed with silence) unless
    // writing stopped, writes the trailer and closes the file. S_OK when the file was finished, also after
    // writing stopped for lack of room or an encoder's failure (WriteError tells), or when not open.
    // E_FAIL when a write to the file failed, so it cannot be made playable, or when writing stopped before
    // the first picture went in (a file without a picture is no recording; WriteError tells why): it is
    // removed when Open created it and the name still leads to it.
    HRESULT Finish();
    // Closes without finishing (for a recording that failed to start): the file is removed when Open
    // created it and the name still leads to it. No writer may run.
    void Discard();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
