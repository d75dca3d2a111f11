// libCHD_WMP.so: a simulated network document scanner with the 20 entry points of the scanner's streamer
// library, driven by the scenario file described in ChdScenario.h. The scenario is read again whenever
// the file changed (or another executable folder is set) at a search or a connect. All entry points take
// one process-wide lock (a blocked or waiting Poll releases it), so they may be called from any thread.
//
// Entry points (C calling convention); handles are 1, 2, 3, ... in connect order:
//   int CHD_WMP_ScanDevice_Init(int mode)                 0 for mode 1, else -1
//   int CHD_WMP_Scan_GetDeviceInfo(void* record, int* count)   count 1 and the address from byte 24 from
//                                                         the scenario's FoundOn-th attempt on, else count 0
//   int CHD_WMP_ScanDevice_UnInit()                       0
//   int CHD_WMP_ConnectDevice(int* handle, const char* address, const char* text)   0 connected; -1 no
//                                                         scanner at that address; -4 wrong connect text;
//                                                         or the scenario's ConnectResult
//   int CHD_WMP_Video_Begin(int handle)                   the scenario's VideoBeginResult (-1 unknown
//   handle);
//                                                         0 restarts the poll script and the regular stream
//   int CHD_WMP_Serial_Begin(int handle)                  0
//   int CHD_WMP_Poll(int handle, int* events, int ms)     the poll script, then the regular stream;
//                                                         -6 for a handle that is not connected
//   int CHD_WMP_Video_RequestVideoData(int, void** rec)   lends a record: length at 24, data from 28
//   int CHD_WMP_Video_ReleaseVideoData(int, void* rec)    frees it
//   int CHD_WMP_Video_End(int), CHD_WMP_Disconnect(int)   0 (Disconnect: -1 for an unknown handle)
//   int CHD_WMP_Video_GetAbility(int, void* table)        fills 400 bytes (or AbilityResult)
//   int CHD_WMP_Video_SetResolu(int, int packed), CHD_WMP_Video_GetResolu(int, int* packed)
//   int CHD_WMP_Video_SetVideoCtrl(int, int id, const int* rec), CHD_WMP_Video_GetVideoCtrl(int, int, int*)
//   int CHD_WMP_Gpio_SetAll(int, int), CHD_WMP_Gpio_GetAll(int, int*), CHD_WMP_Gpio_SetStatus(int, int, int)
//   int CHD_WMP_GetParamChangeType(int, int* type)        the scenario's ParamType
// A build may leave out one entry point (CHDSIM_OMIT_<name without CHD_WMP_>) to imitate an incomplete
// library.
//
// For tests, beyond the library's entry points:
//   int ChdSim_Counter(const char* name)   a counter since ChdSim_Reset: "scan_init", "scan_info",
//       "scan_uninit", "connect", "disconnect", "open" (connections open now), "video_begin",
//       "video_end", "poll", "timeout", "blocked" (polls blocked now), "request", "release", "lent"
//       (records not given back), "ability", "set_resolu", "last_resolu", "set_ctrl", "last_ctrl_id",
//       "last_ctrl_value", "last_poll_ms"; 0 for other names
//   void ChdSim_Release()   lets every blocked poll (B) return, now and later, until ChdSim_Reset
//   void ChdSim_Reset()     clears the counters and closes the gate again
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ChdScenario.h"

#define CHDSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using chdsim::ChdScenario;
using chdsim::PollStep;
using chdsim::PollToken;
using Clock = std::chrono::steady_clock;

constexpr int kAddressOffset = 24;
constexpr size_t kMaxAddressCopy = 64;
constexpr int kFrameLengthOffset = 24;
constexpr int kFrameDataOffset = 28;
constexpr int kAbilityTableBytes = 400;
constexpr int kAbilityGroupBytes = 100;
constexpr int kAbilityEntryBytes = 8;
constexpr int kControlInts = 7;

struct Sim {
    std::mutex lock;
    std::condition_variable gate;
    bool gateOpen = false;

    std::string scenarioPath;
    off_t scenarioSize = -2;
    timespec scenarioStamp{};
    ChdScenario sc;
    int resolution = 0;
    std::array<chdsim::ControlRecord, chdsim::kControlIds> controls{};

    std::set<int> open;
    int nextHandle = 1;

    // the stream of the last Video_Begin
    std::vector<std::vector<unsigned char>> frames;
    size_t frameIndex = 0;
    size_t scriptPos = 0;
    Clock::time_point nextFrame;
    PollToken frameToken;
    bool requestFails = false;

    std::map<std::string, int> counters;
};

Sim& State() {
    static Sim sim;
    return sim;
}

void Count(Sim& s, const char* name, int by = 1) {
    s.counters[name] += by;
}

// Reads the scenario again when the file changed; the scanner's resolution and controls start afresh.
void Refresh(Sim& s) {
    const std::string path = chdsim::ScenarioPath();
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    const off_t size = exists ? st.st_size : -1;
    if (path == s.scenarioPath && size == s.scenarioSize && st.st_mtim.tv_sec == s.scenarioStamp.tv_sec &&
        st.st_mtim.tv_nsec == s.scenarioStamp.tv_nsec)
        return;
    s.scenarioPath = path;
    s.scenarioSize = size;
    s.scenarioStamp = st.st_mtim;
    s.sc = chdsim::LoadChdScenario(path);
    s.resolution = static_cast<int>((static_cast<uint32_t>(s.sc.resolutionWidth) << 16) |
                                    static_cast<uint32_t>(s.sc.resolutionHeight));
    s.controls = s.sc.controls;
}

[[maybe_unused]] std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Connected(const Sim& s, int handle) {
    return s.open.count(handle) != 0;
}

void PutInt(unsigned char* at, int value) {
    std::memcpy(at, &value, sizeof value);
}

}  // namespace

#ifndef CHDSIM_OMIT_ScanDevice_Init
CHDSIM_EXPORT int CHD_WMP_ScanDevice_Init(int mode) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Refresh(s);
    Count(s, "scan_init");
    return mode == 1 ? 0 : -1;
}
#endif

CHDSIM_EXPORT int CHD_WMP_Scan_GetDeviceInfo(void* record, int* count) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "scan_info");
    const int attempt = s.counters["scan_info"];
    if (record == nullptr || count == nullptr) return -1;
    *count = 0;
    if (s.sc.foundOn <= 0 || attempt < s.sc.foundOn) return 0;
    std::memcpy(static_cast<char*>(record) + kAddressOffset, s.sc.address.data(),
                std::min(s.sc.address.size(), kMaxAddressCopy));
    *count = 1;
    return 0;
}

#ifndef CHDSIM_OMIT_ScanDevice_UnInit
CHDSIM_EXPORT int CHD_WMP_ScanDevice_UnInit() {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "scan_uninit");
    return 0;
}
#endif

CHDSIM_EXPORT int CHD_WMP_ConnectDevice(int* handle, const char* address, const char* text) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Refresh(s);
    Count(s, "connect");
    if (handle == nullptr || address == nullptr || text == nullptr) return -1;
    if (s.sc.address.empty() || s.sc.address != address) return -1;
    if (s.sc.connectText != text) return -4;
    if (s.sc.connectResult != 0) return s.sc.connectResult;
    *handle = s.nextHandle++;
    s.open.insert(*handle);
    s.counters["open"] = static_cast<int>(s.open.size());
    return 0;
}

#ifndef CHDSIM_OMIT_Video_Begin
CHDSIM_EXPORT int CHD_WMP_Video_Begin(int handle) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "video_begin");
    if (!Connected(s, handle)) return -1;
    if (s.sc.videoBeginResult != 0) return s.sc.videoBeginResult;
    s.frames.clear();
    for (const std::string& path : s.sc.framePaths) s.frames.push_back(ReadFile(path));
    s.frameIndex = 0;
    s.scriptPos = 0;
    s.requestFails = false;
    s.nextFrame = Clock::now();
    return 0;
}
#endif

CHDSIM_EXPORT int CHD_WMP_Serial_Begin(int) {
    return 0;
}

#ifndef CHDSIM_OMIT_Poll
CHDSIM_EXPORT int CHD_WMP_Poll(int handle, int* events, int timeoutMs) {
    Sim& s = State();
    std::unique_lock<std::mutex> guard(s.lock);
    Count(s, "poll");
    s.counters["last_poll_ms"] = timeoutMs;
    if (events == nullptr) return -1;
    *events = 0;
    if (!Connected(s, handle)) return -6;
    auto timeout = [&] {
        Count(s, "timeout");
        return -2;
    };
    if (s.scriptPos < s.sc.polls.size()) {
        const PollToken token = s.sc.polls[s.scriptPos++];
        switch (token.step) {
            case PollStep::Timeout:
                return timeout();
            case PollStep::Frame:
            case PollStep::FrameAndParam:
                s.frameToken = token;
                *events = token.step == PollStep::Frame ? 0x01 : 0x11;
                return 0;
            case PollStep::ParamChange:
                *events = 0x10;
                return 0;
            case PollStep::Lost:
                return -6;
            case PollStep::Other:
                return -1;
            case PollStep::RequestFails:
                s.requestFails = true;
                *events = 0x01;
                return 0;
            case PollStep::Block:
                Count(s, "blocked");
                s.gate.wait(guard, [&] { return s.gateOpen; });
                Count(s, "blocked", -1);
                return timeout();
        }
    }
    // the regular stream
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    if (s.frames.empty() || s.nextFrame > deadline) {
        s.gate.wait_until(guard, deadline, [] { return false; });
        return timeout();
    }
    s.gate.wait_until(guard, s.nextFrame, [] { return false; });
    const auto now = Clock::now();
    s.nextFrame += std::chrono::milliseconds(s.sc.frameMs);
    if (s.nextFrame < now) s.nextFrame = now + std::chrono::milliseconds(s.sc.frameMs);
    s.frameToken = PollToken{PollStep::Frame};
    *events = 0x01;
    return 0;
}
#endif

CHDSIM_EXPORT int CHD_WMP_Video_RequestVideoData(int handle, void** record) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "request");
    if (record == nullptr) return -1;
    *record = nullptr;
    if (!Connected(s, handle) || s.frames.empty()) return -1;
    if (s.requestFails) {
        s.requestFails = false;
        return -1;
    }
    const std::vector<unsigned char>& data = s.frames[s.frameIndex++ % s.frames.size()];
    auto* rec = new unsigned char[kFrameDataOffset + data.size()];
    std::memset(rec, 0, kFrameDataOffset);
    PutInt(rec + kFrameLengthOffset,
           s.frameToken.overrideLength ? s.frameToken.length : static_cast<int>(data.size()));
    if (!data.empty()) std::memcpy(rec + kFrameDataOffset, data.data(), data.size());
    s.frameToken = PollToken{};
    *record = rec;
    Count(s, "lent");
    return 0;
}

CHDSIM_EXPORT int CHD_WMP_Video_ReleaseVideoData(int, void* record) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "release");
    if (record == nullptr) return -1;
    delete[] static_cast<unsigned char*>(record);
    Count(s, "lent", -1);
    return 0;
}

CHDSIM_EXPORT int CHD_WMP_Video_End(int) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "video_end");
    return 0;
}

CHDSIM_EXPORT int CHD_WMP_Disconnect(int handle) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "disconnect");
    if (s.open.erase(handle) == 0) return -1;
    s.counters["open"] = static_cast<int>(s.open.size());
    return 0;
}

CHDSIM_EXPORT int CHD_WMP_Video_GetAbility(int handle, void* table) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "ability");
    if (table == nullptr || !Connected(s, handle)) return -1;
    if (s.sc.abilityResult != 0) return s.sc.abilityResult;
    auto* bytes = static_cast<unsigned char*>(table);
    std::memset(bytes, 0, kAbilityTableBytes);
    for (int g = 0; g < chdsim::kAbilityGroups; ++g) {
        unsigned char* group = bytes + g * kAbilityGroupBytes;
        PutInt(group, s.sc.groupEnabled[g] ? 1 : 0);
        for (size_t i = 0; i < s.sc.groups[g].size(); ++i) {
            const auto [w, h] = s.sc.groups[g][i];
            PutInt(group + 4 + i * kAbilityEntryBytes,
                   static_cast<int>((static_cast<uint32_t>(w) << 16) | static_cast<uint32_t>(h)));
        }
    }
    return 0;
}

CHDSIM_EXPORT int CHD_WMP_Video_SetResolu(int handle, int packed) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "set_resolu");
    s.counters["last_resolu"] = packed;
    if (!Connected(s, handle)) return -1;
    s.resolution = packed;
    return 0;
}

CHDSIM_EXPORT int CHD_WMP_Video_GetResolu(int handle, int* packed) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (packed == nullptr || !Connected(s, handle)) return -1;
    *packed = s.resolution;
    return 0;
}

CHDSIM_EXPORT int CHD_WMP_Video_SetVideoCtrl(int handle, int id, const int* record) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "set_ctrl");
    if (record == nullptr || !Connected(s, handle) || id < 0 || id >= chdsim::kControlIds ||
        !s.controls[id].present)
        return -1;
    s.counters["last_ctrl_id"] = id;
    s.counters["last_ctrl_value"] = record[2];
    s.controls[id].values[2] = record[2];
    return 0;
}

CHDSIM_EXPORT int CHD_WMP_Video_GetVideoCtrl(int handle, int id, int* record) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (record == nullptr || !Connected(s, handle) || id < 0 || id >= chdsim::kControlIds ||
        !s.controls[id].present)
        return -1;
    std::memcpy(record, s.controls[id].values, kControlInts * sizeof(int));
    return 0;
}

CHDSIM_EXPORT int CHD_WMP_Gpio_SetAll(int, int) {
    return 0;
}

CHDSIM_EXPORT int CHD_WMP_Gpio_GetAll(int, int* value) {
    if (value) *value = 0;
    return 0;
}

CHDSIM_EXPORT int CHD_WMP_Gpio_SetStatus(int, int, int) {
    return 0;
}

CHDSIM_EXPORT int CHD_WMP_GetParamChangeType(int, int* type) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (type == nullptr) return -1;
    *type = s.sc.paramType;
    return 0;
}

CHDSIM_EXPORT int ChdSim_Counter(const char* name) {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (name == nullptr) return 0;
    const auto it = s.counters.find(name);
    return it == s.counters.end() ? 0 : it->second;
}

CHDSIM_EXPORT void ChdSim_Release() {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.gateOpen = true;
    s.gate.notify_all();
}

CHDSIM_EXPORT void ChdSim_Reset() {
    Sim& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const int open = static_cast<int>(s.open.size());
    const int blocked = s.counters["blocked"];
    s.counters.clear();
    s.counters["open"] = open;
    s.counters["blocked"] = blocked;
    s.gateOpen = false;
}
