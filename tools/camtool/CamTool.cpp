/*
 * Run picks a command by its first word and argument count and hands it to List, Formats, Grab or
 * Control, whose return is the exit status; any other shape ends in Usage. On the command path
 * every device argument goes through ResolveDevice, so an all-digit argument is a position in
 * EnumerateVideoDevices' list. Grab sets the asked pixel format and refuses a device that answers
 * with another. It then starts a CaptureStream whose frame callback decodes one frame into a BGR
 * picture under a mutex, while the calling thread waits on a condition variable.
 */
#include "CamTool.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "CaptureStream.h"
#include "V4l2Helpers.h"
#include "VideoDevices.h"
#include "VirtualCamera.h"

using namespace platform::v4l2;

namespace camtool {
namespace {

// Returns 2, the wrong-arguments status, so callers can end with return Usage(err).
int Usage(std::FILE* err) {
    std::fprintf(err,
                 "usage: orvane-camtool list\n"
                 "       orvane-camtool formats DEVICE\n"
                 "       orvane-camtool grab DEVICE WIDTHxHEIGHT [yuyv|mjpg] OUT.png\n"
                 "       orvane-camtool get DEVICE CONTROL-ID\n"
                 "       orvane-camtool set DEVICE CONTROL-ID VALUE\n");
    return 2;
}

// Only an all-digit argument is a position: with three devices "1" gives the node of list[1],
// while "7", "" or "/dev/video0" come back unchanged and are opened as a path.
std::string ResolveDevice(const std::string& arg) {
    if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
        auto list = EnumerateVideoDevices();
        const size_t i = std::stoul(arg);
        if (i < list.size()) return list[i].devNode;
    }
    return arg;
}

// On failure the negative descriptor is returned after the node and errno text are printed;
// callers turn it into status 1.
int OpenDevice(V4l2Ops& ops, const std::string& node, std::FILE* err) {
    int fd = ops.Open(node, O_RDWR);
    if (fd < 0) std::fprintf(err, "%s: %s\n", node.c_str(), std::strerror(errno));
    return fd;
}

int OpenDevice(const std::string& arg, std::FILE* err) {
    const std::string node = ResolveDevice(arg);
    EnumerateVideoDevices();  // registers the virtual camera when configured
    return OpenDevice(DefaultOps(), node, err);
}

int List(std::FILE* out) {
    auto list = EnumerateVideoDevices();
    if (list.empty()) std::fprintf(out, "no video capture devices\n");
    for (size_t i = 0; i < list.size(); ++i)
        std::fprintf(out, "%zu  %-28s vid %-4s pid %-4s  %s  %s\n", i, list[i].devNode.c_str(),
                     list[i].vendorId.c_str(), list[i].productId.c_str(), list[i].friendlyName.c_str(),
                     list[i].inputNode.c_str());
    return 0;
}

int Formats(const std::string& dev, std::FILE* out, std::FILE* err) {
    int fd = OpenDevice(dev, err);
    if (fd < 0) return 1;
    // One line per pixel format with its frame sizes, such as "YUYV: 640x480 1280x720".
    for (uint32_t f : EnumFormats(DefaultOps(), fd)) {
        std::fprintf(out, "%s:", FourccText(f).c_str());
        for (auto [w, h] : EnumFrameSizes(DefaultOps(), fd, f)) std::fprintf(out, " %ux%u", w, h);
        std::fprintf(out, "\n");
    }
    for (auto& c : QueryControls(DefaultOps(), fd)) {
        int32_t v = 0;
        // A control whose read fails is printed with the 0 that v starts with.
        GetControl(DefaultOps(), fd, c.id, v);
        std::fprintf(out, "control 0x%08x %-32s min %d max %d step %d default %d value %d\n", c.id,
                     c.name.c_str(), c.minimum, c.maximum, c.step, c.defaultValue, v);
    }
    DefaultOps().Close(fd);
    return 0;
}

int Control(const std::string& dev, const std::string& id, const std::string* value, std::FILE* out,
            std::FILE* err) {
    int fd = OpenDevice(dev, err);
    if (fd < 0) return 1;
    // Base 0 takes decimal, 0x hex or leading-zero octal, so "0x00980900" and "9963776" name the
    // same control; text that is no number gives 0.
    const auto cid = static_cast<uint32_t>(std::strtoul(id.c_str(), nullptr, 0));
    int rc = 0;
    // A given value means set; Run passes null for get.
    if (value) {
        if (!SetControl(DefaultOps(), fd, cid,
                        static_cast<int32_t>(std::strtol(value->c_str(), nullptr, 0)))) {
            std::fprintf(err, "VIDIOC_S_CTRL: %s\n", std::strerror(errno));
            rc = 1;
        }
    } else {
        int32_t v = 0;
        if (GetControl(DefaultOps(), fd, cid, v)) {
            std::fprintf(out, "%d\n", v);
        } else {
            std::fprintf(err, "VIDIOC_G_CTRL: %s\n", std::strerror(errno));
            rc = 1;
        }
    }
    DefaultOps().Close(fd);
    return rc;
}

}  // namespace

int Grab(V4l2Ops& ops, const std::string& node, const std::string& size, const std::string& kind,
         const std::string& outPath, std::FILE* out, std::FILE* err) {
    unsigned w = 0, h = 0;
    // "640x480" gives w 640 and h 480; "640" fails the scan and ends in Usage before any device is
    // opened.
    if (std::sscanf(size.c_str(), "%ux%u", &w, &h) != 2) return Usage(err);
    uint32_t fourcc = 0;
    if (kind == "yuyv") {
        fourcc = V4L2_PIX_FMT_YUYV;
    } else if (kind == "mjpg") {
        fourcc = V4L2_PIX_FMT_MJPEG;
    } else {
        std::fprintf(err, "unknown format \"%s\": yuyv or mjpg\n", kind.c_str());
        return 2;
    }
    int fd = OpenDevice(ops, node, err);
    if (fd < 0) return 1;
    v4l2_pix_format pix{};
    if (!SetFormat(ops, fd, fourcc, w, h, &pix)) {
        std::fprintf(err, "VIDIOC_S_FMT: %s\n", std::strerror(errno));
        ops.Close(fd);
        return 1;
    }
    // The driver answers with a format of its own when it has not the one asked for; only YUYV and MJPG
    // are decoded here.
    if (pix.pixelformat != fourcc) {
        std::fprintf(err, "%s offers no %s; it would send %s, which is not decoded here\n", node.c_str(),
                     FourccText(fourcc).c_str(), FourccText(pix.pixelformat).c_str());
        ops.Close(fd);
        return 1;
    }
    // m guards picture and frames, which the frame callback writes and this thread's wait
    // predicate reads.
    std::mutex m;
    std::condition_variable cv;
    cv::Mat picture;
    int frames = 0;
    CaptureStream stream(ops);
    const bool started = stream.Start(
        fd, 4,
        [&](const uint8_t* data, size_t len, uint32_t fw, uint32_t fh, uint32_t f) {
            std::lock_guard<std::mutex> g(m);
            // Frames 1 to 4 return here and the fifth is decoded; a frame that fails to decode
            // leaves picture empty, so the next one is tried.
            if (!picture.empty() || ++frames < 5) return;  // let exposure settle
            if (f == V4L2_PIX_FMT_MJPEG) {
                // data is wrapped without copying; imdecode and cvtColor write into picture's own
                // memory, so it stays valid after the stream stops.
                picture = cv::imdecode(cv::Mat(1, static_cast<int>(len), CV_8UC1, const_cast<uint8_t*>(data)),
                                       cv::IMREAD_COLOR);
            } else if (f == V4L2_PIX_FMT_YUYV && len >= size_t(fw) * fh * 2) {
                cv::Mat yuyv(static_cast<int>(fh), static_cast<int>(fw), CV_8UC2, const_cast<uint8_t*>(data));
                cv::cvtColor(yuyv, picture, cv::COLOR_YUV2BGR_YUYV);
            }
            cv.notify_all();
        },
        [&] {
            std::lock_guard<std::mutex> g(m);
            cv.notify_all();
        },
        [&] {
            std::lock_guard<std::mutex> g(m);
            cv.notify_all();
        });
    if (!started) {
        std::fprintf(err, "cannot start streaming\n");
        ops.Close(fd);
        return 1;
    }
    {
        std::unique_lock<std::mutex> lk(m);
        // A timeout after ten seconds leaves picture empty and ends in "no frame arrived".
        cv.wait_for(lk, std::chrono::seconds(10),
                    [&] { return !picture.empty() || stream.DeviceLost() || stream.Failed(); });
    }
    // The stream stops before the descriptor it was started on is closed.
    stream.Stop();
    ops.Close(fd);
    if (picture.empty()) {
        std::fprintf(err, "no frame arrived\n");
        return 1;
    }
    if (!cv::imwrite(outPath, picture)) {
        std::fprintf(err, "cannot write %s\n", outPath.c_str());
        return 1;
    }
    // Reports the size and format the driver set in pix, which may differ from the size asked for.
    std::fprintf(out, "%s %ux%u %s -> %s\n", node.c_str(), pix.width, pix.height,
                 FourccText(pix.pixelformat).c_str(), outPath.c_str());
    return 0;
}

int Run(const std::vector<std::string>& a, std::FILE* out, std::FILE* err) {
    const std::string problem = VirtualCameraProblem();
    if (!problem.empty()) std::fprintf(err, "ORVANE_VIRTUAL_CAMERA is ignored: %s\n", problem.c_str());
    auto grab = [&](const std::string& dev, const std::string& size, const std::string& kind,
                    const std::string& path) {
        const std::string node = ResolveDevice(dev);
        EnumerateVideoDevices();  // registers the virtual camera when configured
        return Grab(DefaultOps(), node, size, kind, path, out, err);
    };
    if (a.empty()) return Usage(err);
    if (a[0] == "list" && a.size() == 1) return List(out);
    if (a[0] == "formats" && a.size() == 2) return Formats(a[1], out, err);
    // grab without a kind takes yuyv.
    if (a[0] == "grab" && a.size() == 4) return grab(a[1], a[2], "yuyv", a[3]);
    if (a[0] == "grab" && a.size() == 5) return grab(a[1], a[2], a[3], a[4]);
    if (a[0] == "get" && a.size() == 3) return Control(a[1], a[2], nullptr, out, err);
    if (a[0] == "set" && a.size() == 4) return Control(a[1], a[2], &a[3], out, err);
    return Usage(err);
}

}  // namespace camtool
