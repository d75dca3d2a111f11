/*
 * Drives one V4L2 capture device as a camera source: device look-ups and format queries by ids,
 * opening and binding a device, choosing its capture size, streaming frames to the frame receiver,
 * still pictures through an optional still pin, and camera controls. Open binds the device
 * (bound_, ids, deviceIndex_) and opens device_. Start runs a CaptureStream whose callbacks feed
 * OnFrame and set the lost and failed flags that PollDeviceEvent reads. state_ is 0 after
 * teardown, 1 when opened or stopped, and 2 while streaming.
 */
#include "source/usb/USBCamra.h"

#include <linux/videodev2.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "source/usb/CameraControls.h"
#include "V4l2Helpers.h"

namespace v4l2 = platform::v4l2;

namespace {

// The number of buffers Start asks the capture stream for.
constexpr uint32_t kStreamBuffers = 4;
constexpr int kDeviceLostEvent = 0x1F;   // the event code of a lost device
constexpr int kStreamErrorEvent = 0x03;  // the event code of a stream that ended with an error

// Only YUY2 and MJPG map to a subtype GUID. Any other pixel format makes LoadStreamFormat fail, so
// a device in such a format can neither be opened nor started.
bool SubtypeGuidOf(uint32_t fourcc, Guid* subtype) {
    switch (SubtypeCodeOf(fourcc)) {
        case kSubtypeYuy2:
            *subtype = MEDIASUBTYPE_YUY2;
            return true;
        case kSubtypeMjpg:
            *subtype = MEDIASUBTYPE_MJPG;
            return true;
        default:
            return false;
    }
}

}  // namespace

// A default-constructed environment falls back to the machine's devices and the default V4L2 ops.
CUSBCamra::CUSBCamra() : CUSBCamra(UsbDeviceEnvironment{}, DefaultUsbCameraHost()) {}

// ops_ refers to the ops of the stored env_, not to those of the argument it was moved from.
CUSBCamra::CUSBCamra(UsbDeviceEnvironment env, UsbCameraHost host)
    : env_(std::move(env)), host_(std::move(host)), ops_(env_.Ops()) {}

CUSBCamra::~CUSBCamra() {
    Teardown();
}

void CUSBCamra::Teardown() {
    // The stream stops first, so no frame callback runs while the device and still pin go away.
    // Clearing the still sink also waits for any delivery in progress.
    if (stream_) stream_->Stop();
    button_.Stop();
    if (stillPin_) stillPin_->SetSink({});
    stillPin_.reset();
    device_.Reset();
    bound_.reset();
    opened_ = false;
    // The binding fields are cleared as well, so after a teardown a query at index 0 may bind a
    // new device in ResolveQuery.
    state_ = 0;
    vendorId_.clear();
    productId_.clear();
    deviceIndex_ = 0;
    deviceLost_.store(false, std::memory_order_relaxed);
    streamFailed_.store(false, std::memory_order_relaxed);
}

// ---- device look-ups and format queries ----

int CUSBCamra::EnumDevices(std::vector<std::string>* names) {
    // names is appended to and never cleared. An empty device list gives -1, never 0.
    if (names == nullptr) return -1;
    auto devices = env_.Devices();
    if (devices.empty()) return -1;
    for (auto& d : devices) names->push_back(d.friendlyName);
    return static_cast<int>(devices.size());
}

int CUSBCamra::GetDeviceCount(const std::string& vendorId, const std::string& productId) {
    // Empty ids give -1, which keeps them apart from a real count of 0.
    if (vendorId.empty() || productId.empty()) return -1;
    int n = 0;
    for (auto& d : env_.Devices()) n += MatchDevicePath(d.devicePath, vendorId, productId) ? 1 : 0;
    return n;
}

int CUSBCamra::GetDeviceCountByInstance(const std::string& vendorId, const std::string& productId,
                                        const std::string& instance) {
    if (vendorId.empty() || productId.empty()) return -1;
    int n = 0;
    for (auto& d : env_.Devices())
        n += MatchDevicePathInstance(d.devicePath, vendorId, productId, instance) ? 1 : 0;
    return n;
}

int CUSBCamra::GetDeviceCountByName(const std::string& friendlyName) {
    if (friendlyName.empty()) return -1;
    int n = 0;
    for (auto& d : env_.Devices()) n += d.friendlyName == friendlyName ? 1 : 0;
    return n;
}

std::string CUSBCamra::GetDeviceName(const std::string& vendorId, const std::string& productId, int index) {
    platform::v4l2::VideoDeviceInfo d;
    // Gives an empty name when no device matches at that index.
    return FindCaptureDevice(vendorId, productId, &d, index, env_) ? d.friendlyName : std::string();
}

bool CUSBCamra::HasStillPin(const std::string& vendorId, const std::string& productId, int index) {
    platform::v4l2::VideoDeviceInfo d;
    // True only when the device exists and the environment offers a still pin for it.
    return FindCaptureDevice(vendorId, productId, &d, index, env_) && env_.StillPinOf(d) != nullptr;
}

// Picks the node a format query uses. It is the bound device when ids and index are the source's
// own; a newly bound device when nothing is bound and the source's ids are empty; otherwise a
// one-off look-up. Status -3 means binding failed and -1 means the one-off look-up failed. Only
// the bound device reuses the open device_; other nodes are opened in a temporary handle that
// closes when the target is destroyed.
CUSBCamra::QueryTarget CUSBCamra::ResolveQuery(const std::string& vendorId, const std::string& productId,
                                               int index) {
    QueryTarget t;
    const platform::v4l2::VideoDeviceInfo* node = nullptr;
    platform::v4l2::VideoDeviceInfo found;
    bool own = false;
    if (bound_ && index == deviceIndex_ && vendorId == vendorId_ && productId == productId_) {
        node = &*bound_;  // the source's own device
        own = true;
    } else if (!bound_ && vendorId_.empty() && productId_.empty() && index == deviceIndex_) {
        // nothing bound: bind the device into the source, so that later queries reuse it
        if (!FindCaptureDevice(vendorId, productId, &found, index, env_)) {
            t.status = -3;
            return t;
        }
        bound_ = found;
        vendorId_ = vendorId;
        productId_ = productId;
        node = &*bound_;
        own = true;
    } else {
        if (!FindCaptureDevice(vendorId, productId, &found, index, env_)) {
            t.status = -1;
            return t;
        }
        node = &found;
    }
    if (own && device_.IsOpen()) {
        t.fd = device_.Fd();
        return t;
    }
    // openError keeps the errno, so callers can turn a failed open into an HRESULT.
    t.temporary = DeviceHandle(ops_, node->devNode);
    t.fd = t.temporary.Fd();
    t.openError = t.temporary.Error();
    return t;
}

std::optional<std::vector<CaptureCapability>> CUSBCamra::CapabilitiesOf(QueryTarget& target) {
    // A target that could not be opened gives nullopt, the same as a node that cannot be asked.
    if (target.fd < 0) return std::nullopt;
    return ReadCaptureCapabilities(ops_, target.fd);
}

int CUSBCamra::GetFormatCountOf(const std::string& vendorId, const std::string& productId, int index) {
    QueryTarget t = ResolveQuery(vendorId, productId, index);
    // An unknown device at a one-off look-up counts as zero formats, but a failed bind gives -3.
    // An open failure gives the errno HRESULT, and unreadable capabilities give -6.
    if (t.status == -1) return 0;
    if (t.status == -3) return -3;
    if (t.fd < 0) return HresultFromErrno(t.openError);
    auto caps = CapabilitiesOf(t);
    // Only sizes of the current subtype code are counted. For example, 3 YUY2 sizes and 5 MJPG
    // sizes give 3 while YUY2 is current.
    return caps ? SubtypeSizeCount(*caps, CurrentSubtypeCode()) : -6;
}

int CUSBCamra::GetFormatCount() {
    return GetFormatCountOf(vendorId_, productId_, deviceIndex_);
}

bool CUSBCamra::GetSubtypesOf(const std::string& vendorId, const std::string& productId, int index,
                              std::vector<int>* codes) {
    if (codes == nullptr) return false;
    codes->clear();
    QueryTarget t = ResolveQuery(vendorId, productId, index);
    // Any non-zero status, including a failed bind, returns false with codes left empty.
    if (t.status != 0) return false;
    auto caps = CapabilitiesOf(t);
    if (!caps) return false;
    bool yuy2 = false, mjpg = false;
    for (auto& c : *caps) {
        yuy2 = yuy2 || SubtypeCodeOf(c.fourcc) == kSubtypeYuy2;
        mjpg = mjpg || SubtypeCodeOf(c.fourcc) == kSubtypeMjpg;
    }
    // Codes come in a fixed order, YUY2 before MJPG, whatever order the driver uses.
    if (yuy2) codes->push_back(kSubtypeYuy2);
    if (mjpg) codes->push_back(kSubtypeMjpg);
    return true;
}

bool CUSBCamra::GetSubtypes(std::vector<int>* codes) {
    return GetSubtypesOf(vendorId_, productId_, deviceIndex_, codes);
}

int CUSBCamra::GetFormatSizeOf(const std::string& vendorId, const std::string& productId, int index,
                               int format, int* width, int* height) {
    QueryTarget t = ResolveQuery(vendorId, productId, index);
    // Both look-up failures give -3 here, unlike in GetFormatCountOf.
    if (t.status != 0) return -3;
    if (t.fd < 0) return HresultFromErrno(t.openError);
    auto caps = CapabilitiesOf(t);
    return caps ? SubtypeSize(*caps, CurrentSubtypeCode(), format, width, height) : -4;
}

int CUSBCamra::GetFormatSize(int format, int* width, int* height) {
    return GetFormatSizeOf(vendorId_, productId_, deviceIndex_, format, width, height);
}

// ---- open, stream, close ----

int CUSBCamra::Open(const std::string& vendorId, const std::string& productId,
                    const std::string& nameOrInstance, INotifyWindow* notify, bool stillCapture, int index) {
    // Open needs either a name or instance text, or both ids.
    if (nameOrInstance.empty() && (vendorId.empty() || productId.empty())) return E_POINTER;
    // the arguments may be this source's own fields, which the teardown clears
    const std::string vid = vendorId, pid = productId, name = nameOrInstance;
    Teardown();
    vendorId_ = vid;
    productId_ = pid;
    notify_ = notify;
    deviceIndex_ = index;
    stillReceiver_.SetNotifyWindow(notify);

    platform::v4l2::VideoDeviceInfo device;
    bool found;
    // With no name, the device is found by ids and index. A name without both ids is matched as a
    // friendly name, and a name with both ids as an instance. index is used only in the first
    // case.
    if (name.empty())
        found = FindCaptureDevice(vid, pid, &device, index, env_);
    else if (vid.empty() || pid.empty())
        found = FindDeviceByName(name, &device, env_);
    else
        found = FindDeviceByInstance(&device, pid, vid, name, env_);
    if (!found) {
        Teardown();
        // 1 means no device was found, which keeps it apart from the HRESULT failures below.
        return 1;
    }
    device_ = DeviceHandle(ops_, device.devNode);
    if (!device_.IsOpen()) {
        const int error = device_.Error();
        Teardown();
        return HresultFromErrno(error);
    }
    // bound_ is set before the size queries, so ResolveQuery takes the bound branch and reuses
    // device_ rather than opening the node again.
    bound_ = device;

    // the capture size
    const int count = GetFormatCountOf(vendorId_, productId_, deviceIndex_);
    int chosen = 0;
    if (requestedWidth_ == -1 && requestedHeight_ == -1) {
        // Without a requested size, the stored format index is used when it is in range; otherwise
        // size 0 is used.
        chosen = formatIndex_ >= 0 && formatIndex_ < count ? formatIndex_ : 0;
    } else {
        // The nearest area wins. For a 1280 x 720 request (921600), choosing between 640 x 480
        // (307200) and 1920 x 1080 (2073600) picks 640 x 480, a difference of 614400 against
        // 1152000. On a tie the earlier size is kept.
        const int64_t wanted = static_cast<int64_t>(requestedWidth_) * requestedHeight_;
        // This is the starting bound: a size whose area differs by at least this much is never
        // chosen, and chosen stays 0.
        int64_t best = 268435455;
        for (int i = 0; i < count; ++i) {
            int w = 0, h = 0;
            if (GetFormatSizeOf(vendorId_, productId_, deviceIndex_, i, &w, &h) != 0) continue;
            const int64_t diff = std::llabs(static_cast<int64_t>(w) * h - wanted);
            if (diff < best) {
                best = diff;
                chosen = i;
            }
        }
    }
    int width = 0, height = 0;
    // On success the request is replaced by the size actually chosen, so a later SetResolution
    // with those values returns early.
    if (GetFormatSizeOf(vendorId_, productId_, deviceIndex_, chosen, &width, &height) == 0) {
        requestedWidth_ = width;
        requestedHeight_ = height;
        if (auto caps = ReadCaptureCapabilities(ops_, device_.Fd())) {
            for (auto& c : *caps) {
                // The first capability with that size and the current subtype code is applied.
                // When none matches, the device keeps its present format.
                if (c.width == width && c.height == height &&
                    SubtypeCodeOf(c.fourcc) == CurrentSubtypeCode()) {
                    v4l2::SetFormat(ops_, device_.Fd(), c.fourcc, static_cast<uint32_t>(c.width),
                                    static_cast<uint32_t>(c.height), nullptr);
                    break;
                }
            }
        }
    }
    // frames leave through the receiver with the format the device really has
    if (!LoadStreamFormat()) {
        Teardown();
        return E_FAIL;
    }
    // The sink comes from SetFrameSink, which Teardown leaves in place.
    frameReceiver_.SetFrameSink(sink_);

    opened_ = true;
    state_ = 1;
    stillCapture_ = stillCapture;
    if (!stillCapture) return 0;
    // When still capture is asked for, a device without a still pin, or whose pin accepts no
    // format, fails the whole Open.
    if (!OpenStillPin(device)) {
        Teardown();
        return E_FAIL;
    }
    return 0;
}

bool CUSBCamra::LoadStreamFormat() {
    v4l2_pix_format pix{};
    Guid subtype;
    // On failure the stream fields and the receiver's format keep their old values.
    if (!device_.IsOpen() || !v4l2::GetFormat(ops_, device_.Fd(), &pix) ||
        !SubtypeGuidOf(pix.pixelformat, &subtype))
        return false;
    streamFourcc_ = pix.pixelformat;
    streamWidth_ = static_cast<int>(pix.width);
    streamHeight_ = static_cast<int>(pix.height);
    frameReceiver_.SetFormat(subtype, streamWidth_, streamHeight_);
    return true;
}

// The still pin comes from the environment. The loop below offers the pin each format that beats
// the current best, and ends with the pin set to the best format it accepted.
bool CUSBCamra::OpenStillPin(const platform::v4l2::VideoDeviceInfo& device) {
    stillPin_ = env_.StillPinOf(device);
    if (!stillPin_) return false;
    // the largest still format; of equal sizes, MJPG
    std::optional<StillPinFormat> best;
    for (auto& f : stillPin_->Formats()) {
        const int64_t area = static_cast<int64_t>(f.width) * f.height;
        const int64_t bestArea = best ? static_cast<int64_t>(best->width) * best->height : 0;
        // A format wins when its area is larger, or when it has the same width and height and is
        // MJPG. For example, YUYV 1280 x 720 followed by MJPG 1280 x 720 ends on MJPG, while MJPG
        // first and then YUYV of that size keeps MJPG.
        const bool larger = area >= bestArea &&
                            (area > bestArea || (best && f.width == best->width && f.height == best->height &&
                                                 f.fourcc == V4L2_PIX_FMT_MJPEG));
        // A format the pin refuses is skipped, so best is always a format the pin accepted.
        if (larger && stillPin_->SetFormat(f)) best = f;
    }
    if (!best) return false;
    // The still receiver needs this size to tell YUY2 stills from JPEG ones.
    stillReceiver_.SetFrameSize(best->width, best->height);
    // The sink captures this, so it must be cleared before the source goes away; Teardown does
    // that.
    stillPin_->SetSink(
        [this](const unsigned char* data, size_t length) { stillReceiver_.BufferCB(0.0, data, length); });
    return true;
}

void CUSBCamra::SetFrameSink(FrameSlot* sink) {
    sink_ = sink;
    frameReceiver_.SetFrameSink(sink);
}

void CUSBCamra::OnFrame(const uint8_t* data, size_t length, uint32_t width, uint32_t height,
                        uint32_t fourcc) {
    // YUYV buffers may hold more than one frame's bytes. The length is cut to width * height * 2
    // (614400 for 640 x 480), and shorter buffers are dropped. MJPG lengths pass unchanged.
    if (fourcc == V4L2_PIX_FMT_YUYV) {
        const size_t whole = static_cast<size_t>(width) * height * 2;
        if (length < whole) return;  // a truncated frame
        length = whole;
    }
    frameReceiver_.BufferCB(0.0, data, length);
}

bool CUSBCamra::Start() {
    if (!opened_ || !device_.IsOpen()) return false;
    // A stream that is already running is left alone.
    if (state_ == 2 && stream_ && stream_->IsRunning()) return true;
    // An old stream is stopped before the format is reloaded, because ApplyFormat or the format
    // page may have changed the format.
    if (stream_) stream_->Stop();
    if (!LoadStreamFormat()) return false;
    if (!stream_) stream_ = std::make_unique<v4l2::CaptureStream>(ops_);
    // The flags are cleared before starting, so a loss from an earlier run is not reported again.
    deviceLost_.store(false, std::memory_order_relaxed);
    streamFailed_.store(false, std::memory_order_relaxed);
    // The callbacks run on the stream's thread. The release stores pair with the exchanges in
    // PollDeviceEvent.
    const bool ok = stream_->Start(
        device_.Fd(), kStreamBuffers,
        [this](const uint8_t* d, size_t n, uint32_t w, uint32_t h, uint32_t f) { OnFrame(d, n, w, h, f); },
        [this] { deviceLost_.store(true, std::memory_order_release); },
        [this] { streamFailed_.store(true, std::memory_order_release); });
    if (!ok) return false;
    // The snapshot button watch is best effort: if it fails to start, Start still succeeds.
    if (bound_) button_.Start(bound_->inputNode, notify_);
    state_ = 2;
    return true;
}

void CUSBCamra::CloseDevice() {
    Teardown();
}

bool CUSBCamra::Stop() {
    // The device stays open and bound, and state 1 lets a later Start resume streaming.
    if (!opened_) return false;
    if (stream_) stream_->Stop();
    button_.Stop();
    state_ = 1;
    return true;
}

int CUSBCamra::GetState() {
    return state_;
}

bool CUSBCamra::PollDeviceEvent(int* kind, int* code) {
    if (!opened_) return false;
    // Each exchange clears the flag it reads, so every event is reported once. A loss takes
    // priority, and while it is being reported the failure flag is left set for the next poll.
    // With no event, the call still returns true with kind and code 0.
    const bool lost = deviceLost_.exchange(false, std::memory_order_acq_rel);
    const bool failed = !lost && streamFailed_.exchange(false, std::memory_order_acq_rel);
    if (kind) *kind = lost ? 1 : failed ? 2 : 0;
    if (code) *code = lost ? kDeviceLostEvent : failed ? kStreamErrorEvent : 0;
    return true;
}

// ---- size and mode settings ----

bool CUSBCamra::ReopenIfBound(HRESULT* result) {
    // Reopens only a device that was opened by ids and is still bound and open; otherwise the new
    // values wait for the next Open. Open tears down first, so streaming stops and the caller has
    // to Start again.
    if (!bound_ || !device_.IsOpen() || vendorId_.empty() || productId_.empty() || state_ == 0) return false;
    *result = Open(vendorId_, productId_, std::string(), notify_, stillCapture_, deviceIndex_);
    return true;
}

HRESULT CUSBCamra::SetResolution(int width, int height) {
    // The same size gives S_OK without a reopen.
    if (width == requestedWidth_ && height == requestedHeight_) return S_OK;
    requestedWidth_ = width;
    requestedHeight_ = height;
    HRESULT hr = S_OK;
    ReopenIfBound(&hr);
    return hr;
}

void CUSBCamra::GetResolution(int* width, int* height) {
    if (width) *width = requestedWidth_;
    if (height) *height = requestedHeight_;
}

HRESULT CUSBCamra::SetFormatIndex(int format) {
    if (format == formatIndex_) return S_OK;
    formatIndex_ = format;
    // Clearing the requested size makes Open choose by formatIndex_.
    requestedWidth_ = requestedHeight_ = -1;
    HRESULT hr = S_OK;
    ReopenIfBound(&hr);
    return hr;
}

void CUSBCamra::SetStreamParam(int value) {
    streamParam_ = value;
}

void CUSBCamra::SetMjpgMode(int mode) {
    mjpgMode_ = mode;
}

void CUSBCamra::SetGrabLevel(double fraction) {
    // clamped to 0..1; the level flag is on for any value above 0
    grabLevelOn_ = fraction > 0.0;
    // For example, -0.5 gives level 0 with the flag off, 1.5 gives 1 with the flag on, and 0.25 is
    // kept.
    grabLevel_ = fraction <= 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
}

void CUSBCamra::SetStillRotation(int angle) {
    stillReceiver_.SetRotation(angle);
}

// ---- still pictures ----

cv::Mat CUSBCamra::GetStillImage() {
    if (!bound_ || !device_.IsOpen()) return {};
    if (waitingForStill_) return {};  // a capture re-entered through the message pump
    waitingForStill_ = true;
    // Clears waitingForStill_ on every return path, including the timeout.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{waitingForStill_};

    stillReceiver_.Arm();
    if (stillPin_) stillPin_->Trigger();
    // The timeout comes from the host. Pumping host messages while waiting keeps the UI running,
    // and that is also how the capture can be re-entered.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(host_.stillTimeoutMs);
    while (!stillReceiver_.IsDone()) {
        if (host_.pumpMessages)
            host_.pumpMessages();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Checked again after pumping, so a still that arrives just before the deadline is kept.
        if (stillReceiver_.IsDone()) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (host_.messageBox)
                host_.messageBox("Time Out");
            else
                std::cerr << "Time Out\n";
            return {};
        }
    }
    cv::Mat still;
    // Reached only after IsDone turned true, which GetStill requires.
    stillReceiver_.GetStill(&still);
    return still;
}

// ---- camera controls ----

HRESULT CUSBCamra::SetCameraControl(int32_t property, int32_t value) {
    if (!device_.IsOpen()) return E_POINTER;
    auto control = MapCameraControl(property);
    if (!control) return E_FAIL;
    int32_t min = 0, max = 0, step = 1;
    HRESULT hr = GetMappedRange(ops_, device_.Fd(), *control, &min, &max, &step, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    // Values outside the range are passed on unchanged with the last argument true. Values inside
    // it are snapped to the step grid from min.
    if (value < min || value > max) return SetMappedValue(ops_, device_.Fd(), *control, value, true);
    return SetMappedValue(ops_, device_.Fd(), *control, SnapToStep(value, min, step), false);
}

HRESULT CUSBCamra::GetCameraControl(int32_t property, int32_t* value, int32_t* flags) {
    if (!device_.IsOpen()) return E_POINTER;
    auto control = MapCameraControl(property);
    if (!control) return E_FAIL;
    return GetMappedValue(ops_, device_.Fd(), *control, value, flags);
}

HRESULT CUSBCamra::GetCameraControlRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                         int32_t* defaultValue, int32_t* flags) {
    if (!device_.IsOpen()) return E_POINTER;
    auto control = MapCameraControl(property);
    if (!control) return E_FAIL;
    return GetMappedRange(ops_, device_.Fd(), *control, min, max, step, defaultValue, flags);
}

HRESULT CUSBCamra::SetProcAmp(int32_t property, int32_t* value) {
    if (!device_.IsOpen()) return E_POINTER;
    if (value == nullptr) return E_POINTER;
    auto control = MapProcAmp(property);
    if (!control) return E_FAIL;
    int32_t min = 0, max = 0, step = 1, def = 0;
    HRESULT hr = GetMappedRange(ops_, device_.Fd(), *control, &min, &max, &step, &def, nullptr);
    if (FAILED(hr)) return hr;
    // Unlike SetCameraControl, an out-of-range value is replaced by the control's default, which
    // is written and reported back through value.
    if (*value < min || *value > max) {
        *value = def;
        return SetMappedValue(ops_, device_.Fd(), *control, def, false);
    }
    *value = SnapToStep(*value, min, step);
    return SetMappedValue(ops_, device_.Fd(), *control, *value, false);
}

HRESULT CUSBCamra::GetProcAmp(int32_t property, int32_t* value, int32_t* flags) {
    if (!device_.IsOpen()) return E_POINTER;
    auto control = MapProcAmp(property);
    if (!control) return E_FAIL;
    return GetMappedValue(ops_, device_.Fd(), *control, value, flags);
}

HRESULT CUSBCamra::GetProcAmpRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                   int32_t* defaultValue, int32_t* flags) {
    if (!device_.IsOpen()) return E_POINTER;
    auto control = MapProcAmp(property);
    if (!control) return E_FAIL;
    return GetMappedRange(ops_, device_.Fd(), *control, min, max, step, defaultValue, flags);
}

// ---- settings pages ----

void CUSBCamra::ShowFormatPage(OwnerWindow owner) {
    if (!opened_ || !device_.IsOpen() || host_.propertyPages == nullptr) return;
    const bool wasRunning = state_ == 2;
    if (stream_) stream_->Stop();  // the format cannot change while streaming
    host_.propertyPages->ShowFormatPage(owner, *this);
    // Only a stream that was running before is restarted. state_ drops to 1 first, so it stays
    // correct if Start fails.
    if (wasRunning) {
        state_ = 1;
        Start();
    }
}

void CUSBCamra::ShowFilterPage(OwnerWindow owner) {
    if (!bound_ || !device_.IsOpen() || host_.propertyPages == nullptr) return;
    host_.propertyPages->ShowCameraPage(owner, *this);
}

std::string CUSBCamra::DeviceName() {
    return bound_ ? bound_->friendlyName : std::string();
}

std::vector<v4l2::ControlInfo> CUSBCamra::Controls() {
    if (!device_.IsOpen()) return {};
    return v4l2::QueryControls(ops_, device_.Fd());
}

bool CUSBCamra::GetControl(uint32_t id, int32_t* value) {
    int32_t v = 0;
    if (!device_.IsOpen() || !v4l2::GetControl(ops_, device_.Fd(), id, v)) return false;
    if (value) *value = v;
    return true;
}

bool CUSBCamra::SetControl(uint32_t id, int32_t value) {
    return device_.IsOpen() && v4l2::SetControl(ops_, device_.Fd(), id, value);
}

std::vector<CaptureCapability> CUSBCamra::Formats() {
    if (!device_.IsOpen()) return {};
    auto caps = ReadCaptureCapabilities(ops_, device_.Fd());
    // Unreadable capabilities give an empty list, as a closed device does.
    return caps ? *caps : std::vector<CaptureCapability>{};
}

CaptureCapability CUSBCamra::CurrentFormat() {
    v4l2_pix_format pix{};
    // Gives a zeroed capability (fourcc 0) when the device is closed or its format cannot be read.
    if (!device_.IsOpen() || !v4l2::GetFormat(ops_, device_.Fd(), &pix)) return {};
    return CaptureCapability{pix.pixelformat, static_cast<int>(pix.width), static_cast<int>(pix.height)};
}

bool CUSBCamra::ApplyFormat(const CaptureCapability& format) {
    // Refused while streaming and for formats other than YUY2 or MJPG. After the set, the stream
    // fields are reloaded from what the driver accepted.
    if (!device_.IsOpen() || (stream_ && stream_->IsRunning()) || SubtypeCodeOf(format.fourcc) < 0)
        return false;
    return v4l2::SetFormat(ops_, device_.Fd(), format.fourcc, static_cast<uint32_t>(format.width),
                           static_cast<uint32_t>(format.height), nullptr) &&
           LoadStreamFormat();
}
