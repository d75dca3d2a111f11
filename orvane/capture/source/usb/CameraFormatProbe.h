#pragma once
// Lists a camera's YUY2 capture sizes without a capture source: the image settings page builds one probe,
// asks the count and then each size, and deletes it. The probe keeps the device it was last asked about
// bound and binds another when asked about other ids or another index.
//
// Results: counts are non-negative, or -2 when the device node cannot be opened, -3 when no device has
// the ids, -6 when its capabilities cannot be read. Sizes: 0, or -1 nothing bound (GetYuy2FormatSize),
// -2/-3 as above, -4 no capabilities, -5 i not below the number of all capabilities, -6 no i-th YUY2
// capability; a step-wise size gives its largest. GUI thread only.
#include <optional>
#include <string>

#include "source/usb/DeviceLookup.h"

class CCameraFormatProbe {
public:
    CCameraFormatProbe() = default;
    explicit CCameraFormatProbe(UsbDeviceEnvironment env) : env_(std::move(env)) {}
    ~CCameraFormatProbe() = default;
    CCameraFormatProbe(const CCameraFormatProbe&) = delete;
    CCameraFormatProbe& operator=(const CCameraFormatProbe&) = delete;

    int GetYuy2FormatCount(const std::string& vendorId, const std::string& productId, int index);
    int GetYuy2FormatSize(int i, int* width, int* height);
    int GetYuy2FormatSizeOf(const std::string& vendorId, const std::string& productId, int index, int i,
                            int* width, int* height);

private:
    // Binds the device (releasing another one first); 0 or -2 / -3.
    int Bind(const std::string& vendorId, const std::string& productId, int index);
    void Release();

    UsbDeviceEnvironment env_;
    std::optional<platform::v4l2::VideoDeviceInfo> device_;
    DeviceHandle handle_;
    std::string vendorId_, productId_;
    int index_ = 0;
};
