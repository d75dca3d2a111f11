/*
 * Answers YUY2 format questions for one USB camera, found by vendor id, product id and index. Bind
 * keeps the found device and its open handle across calls, and binds again only when the ids or
 * the index change. Each query then reads the capture capabilities afresh and counts only the
 * entries whose subtype is YUY2. Failures are negative: -3 when no device is found, -2 when it
 * cannot be opened, -4 or -6 when capabilities are unreadable, empty or run out, and -5 when an
 * index is out of range.
 */
#include "source/CameraFormatProbe.h"

#include "source/VideoBaseClass.h"

void CCameraFormatProbe::Release() {
    handle_.Reset();
    device_.reset();
    vendorId_.clear();
    productId_.clear();
    index_ = 0;
}

int CCameraFormatProbe::Bind(const std::string& vendorId, const std::string& productId, int index) {
    // Different ids or a different index drop the old binding first. The same ids reuse the open
    // handle and return 0 without searching again.
    if (device_ && (vendorId != vendorId_ || productId != productId_ || index != index_)) Release();
    if (device_) return 0;
    vendorId_ = vendorId;
    productId_ = productId;
    index_ = index;
    VideoDeviceInfo found;
    if (!FindCaptureDevice(vendorId, productId, &found, index, env_)) {
        Release();
        return -3;
    }
    handle_ = DeviceHandle(env_.Ops(), found.devNode);
    if (!handle_.IsOpen()) {
        Release();
        return -2;
    }
    device_ = found;
    return 0;
}

int CCameraFormatProbe::GetYuy2FormatCount(const std::string& vendorId, const std::string& productId,
                                           int index) {
    if (int r = Bind(vendorId, productId, index); r != 0) return r;
    auto caps = ReadCaptureCapabilities(env_.Ops(), handle_.Fd());
    if (!caps) return -6;
    int n = 0;
    for (auto& c : *caps) n += SubtypeCodeOf(c.fourcc) == kSubtypeYuy2 ? 1 : 0;
    return n;
}

int CCameraFormatProbe::GetYuy2FormatSize(int i, int* width, int* height) {
    if (!device_) return -1;
    // The ids are copied because Bind assigns these very members and Release clears them, so
    // passing the members by reference could change them partway through the call.
    const std::string vid = vendorId_, pid = productId_;
    return GetYuy2FormatSizeOf(vid, pid, index_, i, width, height);
}

int CCameraFormatProbe::GetYuy2FormatSizeOf(const std::string& vendorId, const std::string& productId,
                                            int index, int i, int* width, int* height) {
    if (int r = Bind(vendorId, productId, index); r != 0) return r;
    auto caps = ReadCaptureCapabilities(env_.Ops(), handle_.Fd());
    if (!caps || caps->empty()) return -4;
    // i is checked against all entries but counts only YUY2 ones. With [MJPG 1280x720, YUY2
    // 640x480, YUY2 320x240], i=1 gives 320x240, while i=2 passes this check and then ends at -6.
    if (i < 0 || i >= static_cast<int>(caps->size())) return -5;
    int n = 0;
    for (auto& c : *caps) {
        if (SubtypeCodeOf(c.fourcc) != kSubtypeYuy2) continue;
        if (n++ == i) {
            if (width) *width = c.width;
            if (height) *height = c.height;
            return 0;
        }
    }
    return -6;
}
