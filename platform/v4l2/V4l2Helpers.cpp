/*
 * Thin wrappers that turn V4L2 ioctls, issued through a V4l2Ops, into plain C++ values: format and
 * frame-size lists, getting and setting the capture format, walking and reading controls, and a
 * fourcc as text. Each call builds a zeroed request struct, fills only the fields the ioctl reads,
 * and treats a nonzero return as the end of a list or a failure; nothing is kept between calls.
 */
#include "V4l2Helpers.h"

#include <cstring>

namespace platform::v4l2 {

std::vector<uint32_t> EnumFormats(V4l2Ops& ops, int fd) {
    std::vector<uint32_t> out;
    // The driver ends the list by failing at the first index past its last format; 64 caps the
    // loop if it never fails.
    for (uint32_t i = 0; i < 64; ++i) {
        v4l2_fmtdesc d{};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (ops.Ioctl(fd, VIDIOC_ENUM_FMT, &d) != 0) break;
        out.push_back(d.pixelformat);
    }
    return out;
}

std::vector<std::pair<uint32_t, uint32_t>> EnumFrameSizes(V4l2Ops& ops, int fd, uint32_t fourcc) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t i = 0; i < 256; ++i) {
        v4l2_frmsizeenum s{};
        s.index = i;
        s.pixel_format = fourcc;
        if (ops.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &s) != 0) break;
        if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            out.emplace_back(s.discrete.width, s.discrete.height);
        } else {
            out.emplace_back(s.stepwise.min_width, s.stepwise.min_height);
            out.emplace_back(s.stepwise.max_width, s.stepwise.max_height);
            break;
        }
    }
    return out;
}

bool SetFormat(V4l2Ops& ops, int fd, uint32_t fourcc, uint32_t width, uint32_t height, v4l2_pix_format* out) {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.pixelformat = fourcc;
    f.fmt.pix.width = width;
    f.fmt.pix.height = height;
    f.fmt.pix.field = V4L2_FIELD_NONE;
    if (ops.Ioctl(fd, VIDIOC_S_FMT, &f) != 0) return false;
    // The driver may adjust the request, so out gets the format and size it actually chose, not
    // the ones asked for.
    if (out) *out = f.fmt.pix;
    return true;
}

bool GetFormat(V4l2Ops& ops, int fd, v4l2_pix_format* out) {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (ops.Ioctl(fd, VIDIOC_G_FMT, &f) != 0) return false;
    if (out) *out = f.fmt.pix;
    return true;
}

namespace {
ControlInfo FromQuery(V4l2Ops& ops, int fd, const v4l2_queryctrl& q) {
    ControlInfo c;
    c.id = q.id;
    c.name = std::string(reinterpret_cast<const char*>(q.name),
                         strnlen(reinterpret_cast<const char*>(q.name), sizeof q.name));
    c.type = q.type;
    c.minimum = q.minimum;
    c.maximum = q.maximum;
    c.step = q.step;
    c.defaultValue = q.default_value;
    // Menu items are queried only for a nonnegative range below 64; an index whose QUERYMENU fails
    // is skipped, so the menu can have gaps such as values 0, 1 and 3.
    if (q.type == V4L2_CTRL_TYPE_MENU && q.minimum >= 0 && q.maximum < 64) {
        for (int32_t v = q.minimum; v <= q.maximum; ++v) {
            v4l2_querymenu m{};
            m.id = q.id;
            m.index = static_cast<uint32_t>(v);
            if (ops.Ioctl(fd, VIDIOC_QUERYMENU, &m) == 0)
                c.menu.emplace_back(
                    v, std::string(reinterpret_cast<const char*>(m.name),
                                   strnlen(reinterpret_cast<const char*>(m.name), sizeof m.name)));
        }
    }
    return c;
}
}  // namespace

std::vector<ControlInfo> QueryControls(V4l2Ops& ops, int fd) {
    std::vector<ControlInfo> out;
    uint32_t id = 0;
    for (int guard = 0; guard < 1024; ++guard) {
        v4l2_queryctrl q{};
        // NEXT_CTRL asks for the first control with an id above the given one, so starting at 0
        // and feeding back each returned id walks every control; 1024 bounds the walk.
        q.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
        if (ops.Ioctl(fd, VIDIOC_QUERYCTRL, &q) != 0) break;
        id = q.id;
        if (q.flags & V4L2_CTRL_FLAG_DISABLED) continue;
        // Control-class entries are headings that hold no value, so they are left out like
        // disabled controls.
        if (q.type == V4L2_CTRL_TYPE_CTRL_CLASS) continue;
        out.push_back(FromQuery(ops, fd, q));
    }
    return out;
}

std::optional<ControlInfo> QueryControl(V4l2Ops& ops, int fd, uint32_t id) {
    v4l2_queryctrl q{};
    q.id = id;
    if (ops.Ioctl(fd, VIDIOC_QUERYCTRL, &q) != 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED)) return std::nullopt;
    return FromQuery(ops, fd, q);
}

bool GetControl(V4l2Ops& ops, int fd, uint32_t id, int32_t& value) {
    v4l2_control c{};
    c.id = id;
    if (ops.Ioctl(fd, VIDIOC_G_CTRL, &c) != 0) return false;
    value = c.value;
    return true;
}

bool SetControl(V4l2Ops& ops, int fd, uint32_t id, int32_t value) {
    v4l2_control c{};
    c.id = id;
    c.value = value;
    return ops.Ioctl(fd, VIDIOC_S_CTRL, &c) == 0;
}

std::string FourccText(uint32_t fourcc) {
    std::string s(4, ' ');
    // The first character sits in the low byte: YUYV is stored as 'Y' | 'U' << 8 | 'Y' << 16 | 'V'
    // << 24.
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
    return s;
}

}  // namespace platform::v4l2
