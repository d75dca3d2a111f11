// orvane-camtool: checks the camera path of a machine from the command line.
//   orvane-camtool list
//   orvane-camtool formats DEVICE
//   orvane-camtool grab DEVICE WIDTHxHEIGHT [yuyv|mjpg] OUT.png
//   orvane-camtool get DEVICE CONTROL-ID
//   orvane-camtool set DEVICE CONTROL-ID VALUE
// DEVICE is a node ("/dev/video0") or the position in the list ("0"). The virtual camera of
// ORVANE_VIRTUAL_CAMERA is listed too.
#include <fcntl.h>
#include <linux/videodev2.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "CaptureStream.h"
#include "V4l2Helpers.h"
#include "VideoDevices.h"

using namespace platform::v4l2;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: orvane-camtool list\n"
                 "       orvane-camtool formats DEVICE\n"
                 "       orvane-camtool grab DEVICE WIDTHxHEIGHT [yuyv|mjpg] OUT.png\n"
                 "       orvane-camtool get DEVICE CONTROL-ID\n"
                 "       orvane-camtool set DEVICE CONTROL-ID VALUE\n");
    return 2;
}

std::string ResolveDevice(const std::string& arg) {
    if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
        auto list = EnumerateVideoDevices();
        const size_t i = std::stoul(arg);
        if (i < list.size()) return list[i].devNode;
    }
    return arg;
}

int OpenDevice(const std::string& arg) {
    const std::string node = ResolveDevice(arg);
    EnumerateVideoDevices();  // registers the virtual camera when configured
    int fd = DefaultOps().Open(node, O_RDWR);
    if (fd < 0) std::perror(node.c_str());
    return fd;
}

int List() {
    auto list = EnumerateVideoDevices();
    if (list.empty()) std::printf("no video capture devices\n");
    for (size_t i = 0; i < list.size(); ++i)
        std::printf("%zu  %-28s vid %-4s pid %-4s  %s  %s\n", i, list[i].devNode.c_str(),
                    list[i].vendorId.c_str(), list[i].productId.c_str(), list[i].friendlyName.c_str(),
                    list[i].inputNode.c_str());
    return 0;
}

int Formats(const std::string& dev) {
    int fd = OpenDevice(dev);
    if (fd < 0) return 1;
    for (uint32_t f : EnumFormats(DefaultOps(), fd)) {
        std::printf("%s:", FourccText(f).c_str());
        for (auto [w, h] : EnumFrameSizes(DefaultOps(), fd, f)) std::printf(" %ux%u", w, h);
        std::printf("\n");
    }
    for (auto& c : QueryControls(DefaultOps(), fd)) {
        int32_t v = 0;
        GetControl(DefaultOps(), fd, c.id, v);
        std::printf("control 0x%08x %-32s min %d max %d step %d default %d value %d\n", c.id, c.name.c_str(),
                    c.minimum, c.maximum, c.step, c.defaultValue, v);
    }
    DefaultOps().Close(fd);
    return 0;
}

int Grab(const std::string& dev, const std::string& size, const std::string& kind, const std::string& out) {
    unsigned w = 0, h = 0;
    if (std::sscanf(size.c_str(), "%ux%u", &w, &h) != 2) return Usage();
    const uint32_t fourcc = kind == "mjpg" ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
    int fd = OpenDevice(dev);
    if (fd < 0) return 1;
    v4l2_pix_format pix{};
    if (!SetFormat(DefaultOps(), fd, fourcc, w, h, &pix)) {
        std::perror("VIDIOC_S_FMT");
        DefaultOps().Close(fd);
        return 1;
    }
    std::mutex m;
    std::condition_variable cv;
    cv::Mat picture;
    int frames = 0;
    CaptureStream stream(DefaultOps());
    const bool started = stream.Start(
        fd, 4,
        [&](const uint8_t* data, size_t len, uint32_t fw, uint32_t fh, uint32_t f) {
            std::lock_guard<std::mutex> g(m);
            if (!picture.empty() || ++frames < 5) return;  // let exposure settle
            if (f == V4L2_PIX_FMT_MJPEG) {
                picture = cv::imdecode(cv::Mat(1, static_cast<int>(len), CV_8UC1, const_cast<uint8_t*>(data)),
                                       cv::IMREAD_COLOR);
            } else if (len >= size_t(fw) * fh * 2) {
                cv::Mat yuyv(static_cast<int>(fh), static_cast<int>(fw), CV_8UC2, const_cast<uint8_t*>(data));
                cv::cvtColor(yuyv, picture, cv::COLOR_YUV2BGR_YUYV);
            }
            cv.notify_all();
        },
        [&] {
            std::lock_guard<std::mutex> g(m);
            cv.notify_all();
        });
    if (!started) {
        std::fprintf(stderr, "cannot start streaming\n");
        DefaultOps().Close(fd);
        return 1;
    }
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait_for(lk, std::chrono::seconds(10), [&] { return !picture.empty() || stream.DeviceLost(); });
    }
    stream.Stop();
    DefaultOps().Close(fd);
    if (picture.empty()) {
        std::fprintf(stderr, "no frame arrived\n");
        return 1;
    }
    if (!cv::imwrite(out, picture)) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s %ux%u %s -> %s\n", dev.c_str(), pix.width, pix.height,
                FourccText(pix.pixelformat).c_str(), out.c_str());
    return 0;
}

int Control(const std::string& dev, const std::string& id, const std::string* value) {
    int fd = OpenDevice(dev);
    if (fd < 0) return 1;
    const auto cid = static_cast<uint32_t>(std::strtoul(id.c_str(), nullptr, 0));
    int rc = 0;
    if (value) {
        if (!SetControl(DefaultOps(), fd, cid,
                        static_cast<int32_t>(std::strtol(value->c_str(), nullptr, 0)))) {
            std::perror("VIDIOC_S_CTRL");
            rc = 1;
        }
    } else {
        int32_t v = 0;
        if (GetControl(DefaultOps(), fd, cid, v)) {
            std::printf("%d\n", v);
        } else {
            std::perror("VIDIOC_G_CTRL");
            rc = 1;
        }
    }
    DefaultOps().Close(fd);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) return Usage();
    if (a[0] == "list" && a.size() == 1) return List();
    if (a[0] == "formats" && a.size() == 2) return Formats(a[1]);
    if (a[0] == "grab" && a.size() == 4) return Grab(a[1], a[2], "yuyv", a[3]);
    if (a[0] == "grab" && a.size() == 5) return Grab(a[1], a[2], a[3], a[4]);
    if (a[0] == "get" && a.size() == 3) return Control(a[1], a[2], nullptr);
    if (a[0] == "set" && a.size() == 4) return Control(a[1], a[2], &a[3]);
    return Usage();
}
