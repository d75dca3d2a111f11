#pragma once
// The network scanner's streamer library ("CHD_WMP", loaded as libCHD_WMP.so from the executable's folder):
// its entry points in the order the streamer source binds them, and the records the source reads. All use
// the C calling convention; a connection is an int handle from CHD_WMP_ConnectDevice.
//
//   ScanDevice_Init(mode), Scan_GetDeviceInfo(record, count), ScanDevice_UnInit()   device search
//   ConnectDevice(out handle, address, connect text)  0 = connected, else an error code
//   Video_Begin(handle)                               0 = the video stream started
//   Serial_Begin(handle)                              bound, never called
//   Poll(handle, out events, time-out ms)             0 events returned, -2 time-out, -6 connection lost,
//                                                     anything else: nothing to do
//   Video_RequestVideoData(handle, out record)        0 = a frame record is lent (kFrameLengthOffset,
//                                                     kFrameDataOffset)
//   Video_ReleaseVideoData(handle, record)            gives the record back
//   Video_End(handle), Disconnect(handle)             end the stream; close the connection
//   Video_GetAbility(handle, table)                   0 = the kAbilityTableBytes table was filled
//   Video_SetResolu(handle, w << 16 | h), Video_GetResolu(handle, out packed size)
//   Video_SetVideoCtrl(handle, id, record), Video_GetVideoCtrl(handle, id, out record)   0 = done
//   Gpio_SetAll, Gpio_GetAll, Gpio_SetStatus          bound, never called
//   GetParamChangeType(handle, out type)              after event kParamChangeEvent
#include <cstddef>
#include <cstdint>

namespace chdwmp {

// Poll results and event bits.
inline constexpr int kPollOk = 0;
inline constexpr int kPollTimeout = -2;
inline constexpr int kPollLost = -6;
inline constexpr int kFrameEvent = 0x01;
inline constexpr int kParamChangeEvent = 0x10;

// A lent frame record: the data length (int) at offset 24, the data bytes from offset 28.
inline constexpr size_t kFrameLengthOffset = 24;
inline constexpr size_t kFrameDataOffset = 28;

// Ability table: 4 groups of 100 bytes; each an int enabled flag, then 12 entries of 8 bytes whose first
// 32 bits hold width << 16 | height.
inline constexpr size_t kAbilityTableBytes = 400;
inline constexpr int kAbilityGroups = 4;
inline constexpr size_t kAbilityGroupBytes = 100;
inline constexpr int kAbilityEntries = 12;
inline constexpr size_t kAbilityEntryBytes = 8;

// The streamer's exposure control.
inline constexpr int kExposureControlId = 9;

// Video control record (32-bit ints at offsets 0, 4, ..., 24).
struct VideoCtrl {
    int32_t valid = 0;
    int32_t minimum = 0;
    int32_t current = 0;
    int32_t maximum = 0;
    int32_t step = 0;
    int32_t defaultValue = 0;
    int32_t flags = 0;
};
static_assert(sizeof(VideoCtrl) == 28);

// Packs a size the way the library carries it: width << 16 | height.
inline int PackSize(int width, int height) {
    return static_cast<int>((static_cast<uint32_t>(width) << 16) | static_cast<uint32_t>(height));
}
inline void UnpackSize(int packed, int* width, int* height) {
    const uint32_t u = static_cast<uint32_t>(packed);
    *width = static_cast<int>(u >> 16);
    *height = static_cast<int>(u & 0xFFFFu);
}

using ScanInitFn = int (*)(int mode);
using ScanGetDeviceInfoFn = int (*)(void* record, int* count);
using ScanUnInitFn = int (*)();
using ConnectDeviceFn = int (*)(int* handle, const char* address, const char* connectText);
using VideoBeginFn = int (*)(int handle);
using SerialBeginFn = int (*)(int handle);
using PollFn = int (*)(int handle, int* events, int timeoutMs);
using RequestVideoDataFn = int (*)(int handle, void** record);
using ReleaseVideoDataFn = int (*)(int handle, void* record);
using VideoEndFn = int (*)(int handle);
using DisconnectFn = int (*)(int handle);
using GetAbilityFn = int (*)(int handle, void* table);
using SetResoluFn = int (*)(int handle, int packedSize);
using GetResoluFn = int (*)(int handle, int* packedSize);
using SetVideoCtrlFn = int (*)(int handle, int id, const VideoCtrl* record);
using GetVideoCtrlFn = int (*)(int handle, int id, VideoCtrl* record);
using GpioSetAllFn = int (*)(int handle, int value);
using GpioGetAllFn = int (*)(int handle, int* value);
using GpioSetStatusFn = int (*)(int handle, int pin, int status);
using GetParamChangeTypeFn = int (*)(int handle, int* type);

// The 20 entry points; null until bound.
struct ChdWmpApi {
    ScanInitFn scanInit = nullptr;
    ScanGetDeviceInfoFn scanGetDeviceInfo = nullptr;
    ScanUnInitFn scanUnInit = nullptr;
    ConnectDeviceFn connectDevice = nullptr;
    VideoBeginFn videoBegin = nullptr;
    SerialBeginFn serialBegin = nullptr;
    PollFn poll = nullptr;
    RequestVideoDataFn requestVideoData = nullptr;
    ReleaseVideoDataFn releaseVideoData = nullptr;
    VideoEndFn videoEnd = nullptr;
    DisconnectFn disconnect = nullptr;
    GetAbilityFn getAbility = nullptr;
    SetResoluFn setResolu = nullptr;
    GetResoluFn getResolu = nullptr;
    SetVideoCtrlFn setVideoCtrl = nullptr;
    GetVideoCtrlFn getVideoCtrl = nullptr;
    GpioSetAllFn gpioSetAll = nullptr;
    GpioGetAllFn gpioGetAll = nullptr;
    GpioSetStatusFn gpioSetStatus = nullptr;
    GetParamChangeTypeFn getParamChangeType = nullptr;
};

}  // namespace chdwmp
