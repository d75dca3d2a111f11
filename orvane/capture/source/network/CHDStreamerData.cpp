/*
 * Drives the network scanner through its streamer library. Start connects on handle_ and runs a
 * poll thread and a decode thread that share a one-frame slot. The poll thread copies a frame in
 * only while the slot's length is 0, and it publishes that length last. The decode thread passes
 * the JPEG to the sink, decodes it into latest_ under lock_, and frees the slot by storing length
 * 0 last. Size queries keep the list once it is read; the ...Of queries connect on a handle of
 * their own.
 */
#include "source/network/CHDStreamerData.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "DebugOutput.h"
#include "files/ImageFiles.h"

namespace {

using chdwmp::VideoCtrl;
using platform::DebugPrint;

// A miss is logged in the vendor's form: the init entry by its full name, the others as QX_ plus
// the name after its CHD_WMP_ prefix, whose 8 characters are sizeof kPrefix - 1. For example,
// CHD_WMP_Poll logs QX_Poll.
template <typename Fn>
bool BindEntry(const platform::DynamicLibrary& library, const char* name, Fn* slot) {
    *slot = library.Function<Fn>(name);
    if (*slot != nullptr) return true;
    constexpr const char kPrefix[] = "CHD_WMP_";
    if (std::strcmp(name, "CHD_WMP_ScanDevice_Init") == 0)
        DebugPrint("Tovi, Get %s() failed\n", name);
    else
        DebugPrint("Tovi, Get QX_%s() failed\n", name + sizeof kPrefix - 1);
    return false;
}

int ReadInt(const unsigned char* at) {
    int value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

// The bind result is dropped. A failed bind shows later as an unloaded library (Open gives 1) or
// as null entries that each caller checks.
CCHDStreamerData::CCHDStreamerData(std::string connectText) : connectText_(std::move(connectText)) {
    BindChdWmp();
}

CCHDStreamerData::~CCHDStreamerData() {
    // Stop comes first: it joins both threads, which call through api_, before the table is
    // cleared and the library unloaded.
    Stop();
    api_ = chdwmp::ChdWmpApi{};
    library_.Unload();
}

int CCHDStreamerData::BindChdWmp() {
    if (!library_.Load("CHD_WMP")) return 1;
    const platform::DynamicLibrary& l = library_;
    chdwmp::ChdWmpApi& a = api_;
    // The && chain stops at the first missing entry, so later slots keep their null defaults while
    // earlier ones stay bound.
    const bool all =
        BindEntry(l, "CHD_WMP_ScanDevice_Init", &a.scanInit) &&
        BindEntry(l, "CHD_WMP_Scan_GetDeviceInfo", &a.scanGetDeviceInfo) &&
        BindEntry(l, "CHD_WMP_ScanDevice_UnInit", &a.scanUnInit) &&
        BindEntry(l, "CHD_WMP_ConnectDevice", &a.connectDevice) &&
        BindEntry(l, "CHD_WMP_Video_Begin", &a.videoBegin) &&
        BindEntry(l, "CHD_WMP_Serial_Begin", &a.serialBegin) && BindEntry(l, "CHD_WMP_Poll", &a.poll) &&
        BindEntry(l, "CHD_WMP_Video_RequestVideoData", &a.requestVideoData) &&
        BindEntry(l, "CHD_WMP_Video_ReleaseVideoData", &a.releaseVideoData) &&
        BindEntry(l, "CHD_WMP_Video_End", &a.videoEnd) && BindEntry(l, "CHD_WMP_Disconnect", &a.disconnect) &&
        BindEntry(l, "CHD_WMP_Video_GetAbility", &a.getAbility) &&
        BindEntry(l, "CHD_WMP_Video_SetResolu", &a.setResolu) &&
        BindEntry(l, "CHD_WMP_Video_GetResolu", &a.getResolu) &&
        BindEntry(l, "CHD_WMP_Video_SetVideoCtrl", &a.setVideoCtrl) &&
        BindEntry(l, "CHD_WMP_Video_GetVideoCtrl", &a.getVideoCtrl) &&
        BindEntry(l, "CHD_WMP_Gpio_SetAll", &a.gpioSetAll) &&
        BindEntry(l, "CHD_WMP_Gpio_GetAll", &a.gpioGetAll) &&
        BindEntry(l, "CHD_WMP_Gpio_SetStatus", &a.gpioSetStatus) &&
        BindEntry(l, "CHD_WMP_GetParamChangeType", &a.getParamChangeType);
    return all ? 0 : 1;
}

int CCHDStreamerData::Open(const std::string& address, const std::string&, const std::string&, INotifyWindow*,
                           bool, int) {
    if (!library_.IsLoaded() || address.empty()) return 1;
    // refused rather than cut: a shortened address would name another scanner
    if (address.size() > kMaxAddressBytes) return E_INVALIDARG;
    // A running stream is ended first. Stop joins the poll thread, which ends the video and
    // disconnects, before the address changes under it.
    Stop();
    // Zeroing first leaves a NUL after at most 19 copied bytes in the 20-byte field.
    std::memset(address_, 0, sizeof address_);
    std::memcpy(address_, address.data(), address.size());
    stop_ = false;
    state_ = 1;
    return 0;
}

void CCHDStreamerData::SetFrameSink(FrameSlot* sink) {
    std::lock_guard<std::mutex> guard(sinkLock_);
    sink_ = sink;
}

bool CCHDStreamerData::Start() {
    if (!api_.connectDevice || !api_.videoBegin || !api_.serialBegin) return false;
    if (pollThread_.joinable()) return state_ == 2;
    if (state_ != 1) return false;
    // A stream the poll thread could neither poll nor end and close is never begun.
    if (!api_.poll || !api_.requestVideoData || !api_.releaseVideoData || !api_.videoEnd || !api_.disconnect)
        return false;
    int result = api_.connectDevice(&handle_, address_, connectText_.c_str());
    if (result != 0) {
        DebugPrint("connect fail, error code:%d\n", result);
        return false;
    }
    result = api_.videoBegin(handle_);
    if (result != 0) {
        DebugPrint("open video stream fail, error code:%d\n", result);
        api_.disconnect(handle_);
        return false;
    }
    connected_ = true;
    deviceLost_ = false;
    // connected_ is set first, so SetResolution sends the size kept from before the connection
    // instead of storing it again.
    if (pendingWidth_ > 0 && pendingHeight_ > 0) SetResolution(pendingWidth_, pendingHeight_);
    // Cleared before the threads start, since both loops exit at once while stop_ is true.
    stop_ = false;
    pollThread_ = std::thread(&CCHDStreamerData::PollLoop, this);
    decodeThread_ = std::thread(&CCHDStreamerData::DecodeLoop, this);
    state_ = 2;
    return true;
}

bool CCHDStreamerData::Stop() {
    // A poll thread that ended on its own after a lost connection is still joinable with state 2,
    // so it is joined here too.
    if (!pollThread_.joinable() || state_ != 2) return true;
    stop_ = true;
    // The decode thread sees stop_ within about 1 ms. The poll thread may sit in one poll for up
    // to 500 ms before it ends the stream and disconnects.
    if (decodeThread_.joinable()) decodeThread_.join();
    pollThread_.join();
    FreeFrameSlot();
    state_ = 1;
    // A size asked for while disconnected is forgotten here, so the next Start sends none unless
    // one is asked for again.
    pendingWidth_ = -1;
    pendingHeight_ = -1;
    DebugPrint("CCHDStreamerData::Stop\n");
    return true;
}

int CCHDStreamerData::GetState() {
    return state_;
}

HRESULT CCHDStreamerData::SetResolution(int width, int height) {
    if (!api_.setResolu) return 1;
    // The library's result is ignored. After a lost connection connected_ is false, so the size is
    // kept for the next Start.
    if (connected_) {
        api_.setResolu(handle_, chdwmp::PackSize(width, height));
    } else {
        pendingWidth_ = width;
        pendingHeight_ = height;
    }
    return 0;
}

void CCHDStreamerData::GetResolution(int* width, int* height) {
    int w = 0, h = 0;
    if (connected_ && api_.getResolu) {
        int packed = 0;
        api_.getResolu(handle_, &packed);
        chdwmp::UnpackSize(packed, &w, &h);
    }
    if (width) *width = w;
    if (height) *height = h;
}

int CCHDStreamerData::ReadAbilityTable(int handle) {
    // The table holds kAbilityGroups groups of kAbilityGroupBytes each. A group whose leading int
    // is 0 is unused; otherwise kAbilityEntries packed sizes follow from byte 4,
    // kAbilityEntryBytes apart.
    unsigned char table[chdwmp::kAbilityTableBytes] = {};
    const int result = api_.getAbility(handle, table);
    if (result != 0) return result;
    int appended = 0;
    for (int g = 0; g < chdwmp::kAbilityGroups; ++g) {
        const unsigned char* group = table + g * chdwmp::kAbilityGroupBytes;
        if (ReadInt(group) == 0) continue;
        for (int i = 0; i < chdwmp::kAbilityEntries; ++i) {
            int width = 0, height = 0;
            chdwmp::UnpackSize(ReadInt(group + 4 + i * chdwmp::kAbilityEntryBytes), &width, &height);
            if (width == 0 || height == 0) continue;
            // Appends without clearing; the callers read the table only while the list is empty,
            // and entries with a zero width or height are skipped.
            resolutions_.emplace_back(width, height);
            DebugPrint("Tovi, Resolution: %d * %d, i = %d\n", width, height, i);
            ++appended;
        }
    }
    resolutionsRead_ = true;
    return appended;
}

int CCHDStreamerData::GetFormatCount() {
    if (!api_.getAbility) return -1;
    if (!resolutions_.empty()) return static_cast<int>(resolutions_.size());
    return ReadAbilityTable(handle_);
}

int CCHDStreamerData::GetFormatSize(int format, int* width, int* height) {
    // Only a count of exactly 0 is refused here. A negative count (no GetAbility, or a failed
    // read) leaves the index check to SizeAt on the list as it stands.
    if (GetFormatCount() == 0) return -1;
    return SizeAt(resolutions_, format, width, height);
}

bool CCHDStreamerData::TestConnect(const std::string& address, int* count) {
    if (!api_.connectDevice || address.empty() || address.size() > kMaxAddressBytes) return false;
    char field[kMaxAddressBytes + 1] = {};
    std::memcpy(field, address.data(), address.size());
    // a connection of its own: the stream's handle stays as it is
    int handle = 0;
    const int result = api_.connectDevice(&handle, field, connectText_.c_str());
    if (result != 0) {
        DebugPrint("connect fail, error code:%d\n", result);
        return false;
    }
    // Stays -1 when GetAbility is missing, and a failed read gives its nonzero result; both count
    // as nonzero below.
    int n = -1;
    if (!resolutions_.empty())
        n = static_cast<int>(resolutions_.size());
    else if (api_.getAbility)
        n = ReadAbilityTable(handle);
    if (api_.disconnect) api_.disconnect(handle);
    *count = n;
    return n != 0;
}

int CCHDStreamerData::GetFormatCountOf(const std::string& address, const std::string&, int) {
    int count = 0;
    return TestConnect(address, &count) ? count : -1;
}

int CCHDStreamerData::GetFormatSizeOf(const std::string& address, const std::string&, int, int format,
                                      int* width, int* height) {
    int count = 0;
    if (!TestConnect(address, &count)) return -1;
    // TestConnect has filled the kept list if it was empty, so format indexes into that list.
    return SizeAt(resolutions_, format, width, height);
}

int CCHDStreamerData::GetDeviceCount(const std::string& address, const std::string&) {
    int count = 0;
    return TestConnect(address, &count) && !resolutions_.empty() ? 1 : 0;
}

HRESULT CCHDStreamerData::SetFormatIndex(int format) {
    // GetFormatCount may read the table first. A negative count leaves the list empty, so the
    // index check refuses every format then.
    if (GetFormatCount() == 0 || format < 0 || static_cast<size_t>(format) >= resolutions_.size()) return 1;
    SetResolution(resolutions_[format].first, resolutions_[format].second);
    return 0;
}

int CCHDStreamerData::ControlIdOf(int32_t property) {
    // camera-control property -> streamer control id, up to the end marker
    static constexpr int kTable[][2] = {{CameraControl_Pan, -1},
                                        {CameraControl_Tilt, -1},
                                        {CameraControl_Roll, -1},
                                        {CameraControl_Zoom, -1},
                                        {CameraControl_Exposure, chdwmp::kExposureControlId},
                                        {CameraControl_Iris, -1},
                                        {CameraControl_Focus, -1},
                                        {-1, -1}};
    for (const auto& row : kTable) {
        if (row[0] == -1) break;
        if (row[0] == property) return row[1];
    }
    return -1;
}

HRESULT CCHDStreamerData::ReadControl(int32_t property, chdwmp::VideoCtrl* record) {
    if (!api_.getVideoCtrl) return E_FAIL;
    const int id = ControlIdOf(property);
    if (id < 0) return E_FAIL;
    return api_.getVideoCtrl(handle_, id, record) == 0 ? 0 : 1;
}

HRESULT CCHDStreamerData::GetCameraControl(int32_t property, int32_t* value, int32_t* flags) {
    VideoCtrl record;
    const HRESULT result = ReadControl(property, &record);
    if (result != 0) return result;
    if (value) *value = record.current;
    if (flags) *flags = record.flags;
    DebugPrint("Tovi, ---ret = %d, val_valid = %d, curval = %d\n", 0, record.valid, record.current);
    return 0;
}

HRESULT CCHDStreamerData::GetCameraControlRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                                int32_t* defaultValue, int32_t* flags) {
    VideoCtrl record;
    const HRESULT result = ReadControl(property, &record);
    if (result != 0) return result;
    if (min) *min = record.minimum;
    if (max) *max = record.maximum;
    if (step) *step = record.step;
    if (defaultValue) *defaultValue = record.defaultValue;
    if (flags) *flags = record.flags;
    return 0;
}

HRESULT CCHDStreamerData::SetCameraControl(int32_t property, int32_t value) {
    if (!api_.getVideoCtrl || !api_.setVideoCtrl) return 1;
    VideoCtrl record;
    // The record is read first, so the write carries the library's own range, step and flags back
    // unchanged, with only current replaced.
    const HRESULT result = ReadControl(property, &record);
    if (result != 0) return result;
    DebugPrint("Tovi, ---ret = %d, val_valid = %d, curval = %d\n", 0, record.valid, record.current);
    record.current = value;
    api_.setVideoCtrl(handle_, ControlIdOf(property), &record);
    return 0;
}

bool CCHDStreamerData::PollDeviceEvent(int* kind, int*) {
    if (address_[0] == '\0') return false;
    // deviceLost_ is set by the poll thread and cleared by Start.
    if (kind) *kind = deviceLost_ ? 1 : 0;
    return true;
}

cv::Mat CCHDStreamerData::GetImage() {
    // stop_ stays true from Stop until the next Open, so a stopped source returns an empty
    // picture. The clone gives the caller pixels the decode thread cannot replace.
    if (stop_) return {};
    std::lock_guard<std::mutex> guard(lock_);
    return latest_.clone();
}

bool CCHDStreamerData::GetFrame(CDPrgb24* frame) {
    if (frame == nullptr || stop_) return false;
    std::lock_guard<std::mutex> guard(lock_);
    return SetFrameFromImage(latest_, frame);
}

void CCHDStreamerData::PollLoop() {
    // Counts time-outs in a row. Only a successful poll resets the count; other results retry
    // without counting.
    int timeouts = 0;
    while (!stop_) {
        int events = 0;
        const int result = api_.poll(handle_, &events, kPollTimeoutMs);
        if (result == chdwmp::kPollLost) {
            deviceLost_ = true;
            break;
        }
        if (result == chdwmp::kPollTimeout) {
            DebugPrint("CHD_RET_TIMEOUT \n");
            // 50 time-outs of 500 ms each, about 25 s without events, count as a lost connection.
            if (++timeouts >= kTimeoutsToLoss) {
                deviceLost_ = true;
                break;
            }
            continue;
        }
        if (result != chdwmp::kPollOk) continue;
        timeouts = 0;
        if ((events & chdwmp::kParamChangeEvent) && api_.getParamChangeType) {
            int type = 0;
            api_.getParamChangeType(handle_, &type);
            DebugPrint("Tovi, -------------------------------para_change_type = 0x%x\n",
                       static_cast<unsigned>(type));
        }
        if (events & chdwmp::kFrameEvent) {
            void* record = nullptr;
            if (api_.requestVideoData(handle_, &record) != 0) break;
            if (record == nullptr) continue;
            const auto* bytes = static_cast<const unsigned char*>(record);
            // While the decode thread still holds the slot, this frame is dropped; the record is
            // released either way.
            if (frame_.length.load(std::memory_order_acquire) == 0) {
                const int length = ReadInt(bytes + chdwmp::kFrameLengthOffset);
                if (length > 0 && length <= kMaxFrameBytes) {
                    // With nothrow, a failed allocation drops the frame instead of ending the
                    // thread with an exception.
                    std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[length]);
                    if (copy) {
                        std::memcpy(copy.get(), bytes + chdwmp::kFrameDataOffset, length);
                        frame_.data = std::move(copy);
                        frame_.flag = 1;
                        // Stored last with release, so the decode thread's acquire load sees the
                        // copied data and flag.
                        frame_.length.store(length, std::memory_order_release);
                    }
                }
            }
            api_.releaseVideoData(handle_, record);
        }
    }
    // Reached alike on stop, on loss and on a failed request. connected_ false then makes later
    // SetResolution calls keep the size for the next Start.
    api_.videoEnd(handle_);
    api_.disconnect(handle_);
    connected_ = false;
    DebugPrint("Exit Client2ServerThread\n");
}

void CCHDStreamerData::DecodeLoop() {
    while (!stop_) {
        const int length = frame_.length.load(std::memory_order_acquire);
        if (length == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const unsigned char* data = frame_.data.get();
        // The sink gets the compressed frame before it is decoded. Both read data the poll thread
        // leaves alone while the length is nonzero.
        PassToSink(data, length);
        // Decoded outside lock_, so GetImage waits only for the assignment; whatever the decode
        // returns replaces latest_.
        cv::Mat image = imaging::DecodeJpegFromMemory(data, static_cast<size_t>(length));
        {
            std::lock_guard<std::mutex> guard(lock_);
            latest_ = image;
        }
        // Data is dropped before length 0 is published, so the poll thread never refills a slot
        // this thread still reads.
        frame_.data.reset();
        frame_.flag = 0;
        frame_.length.store(0, std::memory_order_release);
    }
    DebugPrint("Exit ClientDecodeThd\n");
}

void CCHDStreamerData::PassToSink(const unsigned char* data, int length) {
    std::lock_guard<std::mutex> guard(sinkLock_);
    // A frame is skipped when the sink cannot take one yet or the JPEG header gives no size. The
    // lock spans both the check and the write.
    if (sink_ == nullptr || !FrameSlotWritable(*sink_)) return;
    int width = 0, height = 0;
    if (!imaging::ReadJpegSize(data, static_cast<size_t>(length), &width, &height)) return;
    WriteFrameSlot(static_cast<size_t>(length), sink_, MEDIASUBTYPE_MJPG, data, width, height);
}

void CCHDStreamerData::FreeFrameSlot() {
    frame_.data.reset();
    frame_.flag = 0;
    frame_.length.store(0, std::memory_order_release);
}
