#pragma once
// The virtual camera: ORVANE_VIRTUAL_CAMERA="VID:PID:WxH[,WxH...]:FOLDER" adds a capture device with those
// USB ids and sizes (offered in YUYV and MJPG) that plays the pictures of FOLDER (.jpg, .jpeg, .png,
// .bmp, in name order), each for three seconds, scaled to the frame size. Without pictures it shows a
// moving test pattern. It lets the programs run and be tested with no camera attached.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeV4l2Device.h"
#include "VideoDevices.h"

namespace platform::v4l2 {

struct VirtualCameraConfig {
    std::string vendorId, productId;  // upper-case hexadecimal
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    std::string folder;
};

constexpr const char* kVirtualCameraNode = "/dev/orvane-virtual-camera";

// Parses the variable's text; nullopt when it is malformed, with the reason in *why (when given).
std::optional<VirtualCameraConfig> ParseVirtualCamera(const std::string& text, std::string* why = nullptr);
// Why ORVANE_VIRTUAL_CAMERA is ignored: the reason it is malformed, empty when it is unset or valid.
std::string VirtualCameraProblem();
// The device built from a configuration (formats, controls, picture player).
std::shared_ptr<FakeV4l2Device> MakeVirtualCamera(const VirtualCameraConfig& config);
// Registers the camera of ORVANE_VIRTUAL_CAMERA (if set and valid) under kVirtualCameraNode.
void RegisterVirtualCameraFromEnvironment(RoutingOps& ops);
// The enumeration entry of the configured virtual camera, or nullopt.
std::optional<VideoDeviceInfo> VirtualCameraDevice();

}  // namespace platform::v4l2
