#pragma once
// The capture source of the network document scanner (camera model 18), over the scanner's streamer
// library (ChdWmpApi.h), which the constructor loads by name and binds entry point by entry point.
//
// Open stores the scanner's address; Start connects with the connect text, begins the video stream, sends
// a size asked for before the connection, and starts two threads: the poll thread waits for the library's
// events (500 ms time-out) and copies each frame into a one-frame slot when the slot is free; the decode
// thread decodes the slot's JPEG into the latest image (IGrabData) and, when a frame sink is set, passes
// the JPEG unchanged into the sink as an MJPG frame of the size its header states (only while the sink's
// previous frame was consumed). A lost connection (poll result -6, or 50 time-outs in a row) or a failed
// frame request ends the poll thread, which ends the stream and closes the connection; the loss is
// reported by PollDeviceEvent and the source stays running until Stop.
//
// Results: Open 0, 1 when the library is missing or the address empty, E_INVALIDARG for an address longer
// than 19 bytes (the library's field holds 19 and a NUL); Start false unless the library binds the
// connect, stream and poll entry points and the connect and stream begin succeed (a connection whose
// stream does not begin is closed again). Format queries read the scanner's ability table once and keep
// the list; the ...Of queries and GetDeviceCount make a connection of their own for it and close it
// again. Only the exposure control (mapped to the streamer's control 9) is supported.
//
// Log lines (those of the library's vendor, kept for comparison with its tools) go to the debug output
// (platform::DebugPrint), not to the terminal.
//
// Threads: the operations belong to one controlling thread. Stop joins the decode thread, then the poll
// thread. The frame slot's length is published last (release) and freed last (release); the latest image
// is guarded by the source lock; the stop, connected and device-lost flags are atomic; the sink pointer is
// guarded by its own lock, so after SetFrameSink returns the old slot is never written again.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "DynamicLibrary.h"
#include "source/network/ChdWmpApi.h"
#include "source/network/GrabData.h"
#include "source/VideoBaseClass.h"

// The connect text a streamer source uses unless it is given another.
inline constexpr const char* kDefaultConnectText = "vomel";

class CCHDStreamerData : public CVideoBaseClass, public IGrabData {
public:
    // Longest device address in bytes.
    static constexpr size_t kMaxAddressBytes = 19;
    // Time-out of one poll, and how many time-outs in a row count as a lost connection.
    static constexpr int kPollTimeoutMs = 500;
    static constexpr int kTimeoutsToLoss = 50;
    // Longest frame the poll thread takes from the library; a record stating a length of 0, a negative
    // length or more than this is given back without a copy.
    static constexpr int kMaxFrameBytes = 64 << 20;

    // Binds the library; connectText is passed unchanged to every connect.
    explicit CCHDStreamerData(std::string connectText = kDefaultConnectText);
    ~CCHDStreamerData() override;

    // Loads libCHD_WMP.so and looks up the 20 entry points in order; 0 when all are bound, 1 when the
    // library is missing (nothing logged) or an entry point is missing (the first missing one is logged;
    // those found before it stay bound).
    int BindChdWmp();

    int Open(const std::string& address, const std::string& id2, const std::string& nameOrInstance,
             INotifyWindow* notify, bool stillCapture, int index) override;
    void SetFrameSink(FrameSlot* sink) override;
    bool Start() override;
    bool Stop() override;
    int GetState() override;

    // 1 without the library's SetResolu; connected: sent at once; otherwise kept until the next Start. 0.
    HRESULT SetResolution(int width, int height) override;
    // The scanner's current size while connected; otherwise 0 x 0.
    void GetResolution(int* width, int* height) override;
    // -1 without the library's GetAbility; the kept list's size; else the ability table is read: a
    // failing read's result is returned unchanged, otherwise the number of sizes found.
    int GetFormatCount() override;
    // 0 with the index-th size; -1 when there is no size or the index is outside the list.
    int GetFormatSize(int format, int* width, int* height) override;
    // A connection of its own to address, the ability table (unless the list is kept already), and the
    // connection closed. -1 (device count 0) when the connect fails or finds no size.
    int GetFormatCountOf(const std::string& address, const std::string& id2, int index) override;
    int GetFormatSizeOf(const std::string& address, const std::string& id2, int index, int format, int* width,
                        int* height) override;
    int GetDeviceCount(const std::string& address, const std::string& id2) override;
    // 1 when there is no size or format is negative or not below the list's size; else SetResolution.
    HRESULT SetFormatIndex(int format) override;

    // Exposure (CameraControl_Exposure) only; E_FAIL for other properties or without the library's
    // control entry points; 1 when the library refuses the read.
    HRESULT SetCameraControl(int32_t property, int32_t value) override;
    HRESULT GetCameraControl(int32_t property, int32_t* value, int32_t* flags) override;
    HRESULT GetCameraControlRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                  int32_t* defaultValue, int32_t* flags) override;

    // False before an address is stored; otherwise kind = 1 when the connection was lost since the last
    // Start, else 0 (code is not written); true.
    bool PollDeviceEvent(int* kind, int* code) override;

    // IGrabData: the latest decoded picture; none while the source is stopped.
    bool GetFrame(CDPrgb24* frame) override;
    cv::Mat GetImage() override;

private:
    // The one-frame hand-off from the poll thread to the decode thread: length 0 means free.
    struct StreamerFrame {
        std::unique_ptr<unsigned char[]> data;
        int flag = 0;
        std::atomic<int> length{0};
    };

    // Reads the ability table through handle into the list; the table call's result when it fails,
    // else the number of sizes appended.
    int ReadAbilityTable(int handle);
    // Connects to address on a connection of its own, reads the ability table through it unless the
    // list is kept, and closes it. True with *count set when the connect succeeded and the count is not 0.
    bool TestConnect(const std::string& address, int* count);
    // The control id the property maps to, or -1.
    static int ControlIdOf(int32_t property);
    // The property's control record: 0; E_FAIL without the library's GetVideoCtrl or for a property
    // without a control; 1 when the library refuses the read.
    HRESULT ReadControl(int32_t property, chdwmp::VideoCtrl* record);
    void PollLoop();
    void DecodeLoop();
    void PassToSink(const unsigned char* data, int length);
    void FreeFrameSlot();

    std::string connectText_;
    platform::DynamicLibrary library_;
    chdwmp::ChdWmpApi api_;

    std::vector<std::pair<int, int>> resolutions_;
    bool resolutionsRead_ = false;
    int state_ = 0;
    std::atomic<bool> stop_{false};
    std::thread pollThread_;
    std::thread decodeThread_;
    std::mutex lock_;  // guards latest_
    cv::Mat latest_;
    int handle_ = 0;
    std::atomic<bool> connected_{false};
    std::atomic<bool> deviceLost_{false};
    int pendingWidth_ = -1;
    int pendingHeight_ = -1;
    char address_[kMaxAddressBytes + 1] = {};
    StreamerFrame frame_;
    std::mutex sinkLock_;
    FrameSlot* sink_ = nullptr;
};
