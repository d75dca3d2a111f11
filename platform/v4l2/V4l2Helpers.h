#pragma once
// Stateless V4L2 helpers: a descriptor in, a result out. Every call goes through the ops seam.
#include <linux/videodev2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "V4l2Ops.h"

namespace platform::v4l2 {

struct ControlInfo {
    uint32_t id = 0;
    std::string name;
    uint32_t type = 0;
    int32_t minimum = 0, maximum = 0, step = 1, defaultValue = 0;
    std::vector<std::pair<int32_t, std::string>> menu;  // for menu controls: value, name
};

// Pixel formats of the capture queue in the driver's order.
std::vector<uint32_t> EnumFormats(V4l2Ops& ops, int fd);
// Frame sizes of one pixel format in the driver's order. Step-wise ranges give their minimum and maximum.
std::vector<std::pair<uint32_t, uint32_t>> EnumFrameSizes(V4l2Ops& ops, int fd, uint32_t fourcc);
// Sets the capture format; out receives what the driver chose. False when the driver refuses.
bool SetFormat(V4l2Ops& ops, int fd, uint32_t fourcc, uint32_t width, uint32_t height, v4l2_pix_format* out);
bool GetFormat(V4l2Ops& ops, int fd, v4l2_pix_format* out);
// Every control the device offers (walked with V4L2_CTRL_FLAG_NEXT_CTRL), disabled ones left out.
std::vector<ControlInfo> QueryControls(V4l2Ops& ops, int fd);
std::optional<ControlInfo> QueryControl(V4l2Ops& ops, int fd, uint32_t id);
bool GetControl(V4l2Ops& ops, int fd, uint32_t id, int32_t& value);
bool SetControl(V4l2Ops& ops, int fd, uint32_t id, int32_t value);

// "YUYV", "MJPG": the four characters of a pixel format.
std::string FourccText(uint32_t fourcc);

}  // namespace platform::v4l2
