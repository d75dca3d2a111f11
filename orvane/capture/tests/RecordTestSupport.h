#pragma once
// Fakes and probes shared by the recording tests: a preview that hands out a fixed picture, a synthetic
// sound input that delivers a tone in real time, a clock that moves only when told, a per-test folder,
// and ffprobe/ffmpeg read-backs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "record/AudioSource.h"
#include "record/RecordClock.h"
#include "common/RecordImageSource.h"
#include "TestWait.h"
#include "../../imaging/tests/support/RunCommand.h"
#include "../../imaging/tests/support/TestFolder.h"

namespace recordtest {

class FakePreview : public IRecordImageSource {
public:
    explicit FakePreview(cv::Mat picture = {}) : picture_(std::move(picture)) {}

    cv::Mat GetRecordImage() override {
        ++calls;
        if (gone) ++callsAfterGone;
        inCall = true;
        if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
        cv::Mat copy;
        {
            std::lock_guard<std::mutex> lock(lock_);
            copy = picture_.clone();
        }
        inCall = false;
        return copy;
    }
    void SetPicture(const cv::Mat& picture) {
        std::lock_guard<std::mutex> lock(lock_);
        picture_ = picture.clone();
    }

    std::atomic<int> calls{0};
    std::atomic<int> callsAfterGone{0};
    std::atomic<bool> gone{false};  // set by a test once the preview must no longer be asked
    std::atomic<bool> inCall{false};
    std::atomic<int> delayMs{0};

private:
    std::mutex lock_;
    cv::Mat picture_;
};

// Lets a recording from preview run for at least ms and then until the writer has asked for three more
// pictures: each picture starts a new frame period, so by then every frame that fell due within ms has
// been written, however busy the machine is. False only when the hang guard ran out.
inline bool KeepRecording(FakePreview& preview, int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const int asked = preview.calls.load();
    return testsupport::WaitUntil([&] { return preview.calls.load() >= asked + 3; });
}

// A 440 Hz tone, 44,100 Hz stereo, delivered at the pace a sound card would deliver it.
class ToneSource : public IAudioSource {
public:
    int SampleRate() const override { return 44100; }
    int Channels() const override { return 2; }
    bool Start() override {
        start_ = std::chrono::steady_clock::now();
        started = true;
        return startSucceeds;
    }
    int Read(int16_t* buffer, int maxFrames, int timeoutMs) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
            const int64_t due = static_cast<int64_t>(elapsed * SampleRate()) - produced_;
            if (due > 0) {
                const int n = static_cast<int>(std::min<int64_t>(due, maxFrames));
                for (int i = 0; i < n; ++i) {
                    const auto v =
                        static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * (produced_ + i) / 44100.0));
                    buffer[2 * i] = buffer[2 * i + 1] = v;
                }
                produced_ += n;
                return n;
            }
            if (std::chrono::steady_clock::now() >= deadline) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    bool startSucceeds = true;
    bool started = false;

private:
    std::chrono::steady_clock::time_point start_;
    int64_t produced_ = 0;
};

// A recording clock that moves only when the test's fakes say that time passed (Advance) or when the
// writer waits for a time to come: a wait jumps there at once. The recording runs until the clock reaches
// the end the test set: then the clock stands still, and whoever moves or waits on it parks, until Stop's
// Wake lets it go on (the user pressed Stop at that moment). No real time is measured or slept.
class FakeRecordClock : public IRecordClock {
public:
    using Ms = std::chrono::milliseconds;

    explicit FakeRecordClock(Ms recording) : end_(now_ + recording) {}

    TimePoint Now() override {
        std::lock_guard<std::mutex> lock(lock_);
        return now_;
    }
    bool WaitUntil(TimePoint t, const std::function<bool()>& stopped) override {
        std::unique_lock<std::mutex> lock(lock_);
        if (stopped()) return true;
        if (t <= now_) return false;
        if (released_ || t < end_) {
            now_ = t;
            return false;
        }
        now_ = std::max(now_, end_);
        Park(lock);
        return stopped();
    }
    void Wake() override {
        {
            std::lock_guard<std::mutex> lock(lock_);
            released_ = true;
        }
        changed_.notify_all();
    }

    // Time passes by d (a picture or a write took that long); parks once the end is reached.
    void Advance(Ms d) {
        std::unique_lock<std::mutex> lock(lock_);
        now_ += d;
        if (!released_ && now_ >= end_) Park(lock);
    }
    // Waits (hang guard) until the writer stands parked at the end; the clock then reads the moment the
    // recording is stopped.
    bool WaitParked() {
        return testsupport::WaitUntil([this] {
            std::lock_guard<std::mutex> lock(lock_);
            return parked_;
        });
    }
    TimePoint Start() const { return start_; }

private:
    void Park(std::unique_lock<std::mutex>& lock) {
        parked_ = true;
        changed_.wait(lock, [this] { return released_; });
        parked_ = false;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    const TimePoint start_{std::chrono::hours(1)};
    TimePoint now_{start_};
    const TimePoint end_;
    bool released_ = false;
    bool parked_ = false;
};

// A fresh folder under the test temporary root, removed at the end of the test.
class RecordFolder : public testsupport::TestFolder {
protected:
    RecordFolder() : TestFolder("record_") {}
};

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

using testsupport::RunCommand;

// What ffprobe reports about a file: the container name and, per stream, its key=value entries.
struct ProbeResult {
    std::string format;
    double formatDuration = -1;
    std::vector<std::map<std::string, std::string>> streams;
    const std::map<std::string, std::string>* Stream(const std::string& type) const {
        for (const auto& s : streams)
            if (s.count("codec_type") && s.at("codec_type") == type) return &s;
        return nullptr;
    }
};

inline ProbeResult Probe(const std::string& path) {
    ProbeResult r;
    std::istringstream in(
        RunCommand("ffprobe -v error -show_entries "
                   "stream=codec_type,codec_name,width,height,duration:format=format_name,"
                   "duration -of default=nw=0 " +
                   Quote(path) + " 2>/dev/null"));
    std::string line;
    std::map<std::string, std::string>* current = nullptr;
    bool inFormat = false;
    while (std::getline(in, line)) {
        if (line == "[STREAM]") {
            r.streams.emplace_back();
            current = &r.streams.back();
        } else if (line == "[FORMAT]") {
            inFormat = true;
            current = nullptr;
        } else if (line.rfind("[/", 0) == 0) {
            current = nullptr;
            inFormat = false;
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (current) (*current)[key] = value;
            if (inFormat && key == "format_name") r.format = value;
            if (inFormat && key == "duration" && value != "N/A") r.formatDuration = std::atof(value.c_str());
        }
    }
    return r;
}

// Presentation times in seconds of the video frames, in decoding order.
inline std::vector<double> VideoFrameTimes(const std::string& path) {
    std::istringstream in(
        RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time "
                   "-of csv=p=0 " +
                   Quote(path) + " 2>/dev/null"));
    std::vector<double> times;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) times.push_back(std::atof(line.c_str()));
    return times;
}

// The first video frame decoded into a BGR image (empty on failure).
inline cv::Mat FirstFrame(const std::string& path, const std::string& pngPath) {
    RunCommand("ffmpeg -v error -y -i " + Quote(path) + " -frames:v 1 " + Quote(pngPath) + " 2>/dev/null");
    return cv::imread(pngPath, cv::IMREAD_COLOR);
}

}  // namespace recordtest
