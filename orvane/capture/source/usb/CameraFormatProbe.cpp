/*
 * Answers the settings page's format questions for one device at a time and keeps its node open
 * between calls. Bind compares the ids and index with the bound ones, releasing and binding anew
 * on any change. Every query then rereads the capabilities from the open descriptor.
 */
#include "source/usb/CameraFormatProbe.h"

#include "source/VideoBaseClass.h"

void CCameraFormatProbe::Release() {
    handle_.Reset();
    device_.reset();
    vendorId_.clear();
    productId_.clear();
    index_ = 0;
}

int CCameraFormatProbe::Bind(const std::string& vendorId, const std::string& productId, int index) {
    // Any change of vendor, product or index drops the old binding first, so a failed new lookup
    // leaves nothing bound.
    if (device_ && (vendorId != vendorId_ || productId != productId_ || index != index_)) Release();
    if (device_) return 0;
    vendorId_ = vendorId;
    productId_ = productId;
    index_ = index;
    platform::v4l2::VideoDeviceInfo found;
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
    return caps ? SubtypeSizeCount(*caps, kSubtypeYuy2) : -6;
}

int CCameraFormatProbe::GetYuy2FormatSize(int i, int* width, int* height) {
    if (!device_) return -1;
    // These are copies because the arguments go to Bind, which assigns these same members and, on
    // failure, clears them.
    const std::string vid = vendorId_, pid = productId_;
    return GetYuy2FormatSizeOf(vid, pid, index_, i, width, height);
}

int CCameraFormatProbe::GetYuy2FormatSizeOf(const std::string& vendorId, const std::string& productId,
                                            int index, int i, int* width, int* height) {
    if (int r = Bind(vendorId, productId, index); r != 0) return r;
    auto caps = ReadCaptureCapabilities(env_.Ops(), handle_.Fd());
    return caps ? SubtypeSize(*caps, kSubtypeYuy2, i, width, height) : -4;
}
