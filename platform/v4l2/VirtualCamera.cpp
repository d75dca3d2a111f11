/*
 * Builds the virtual camera: parses a VID:PID:SIZES[:FOLDER] description from the environment and
 * makes a FakeV4l2Device offering each size in YUYV and MJPG, a set of typical camera controls,
 * and 15 frames per second drawn from the folder's pictures. RegisterVirtualCameraFromEnvironment
 * adds it to the routing ops when they are first built, and VirtualCameraDevice lists it with the
 * configured ids, registering it first if needed. PicturePlayer decodes the folder once and falls
 * back to the test pattern when no picture could be read.
 */
#include "VirtualCamera.h"

#include "TextCodec.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace fs = std::filesystem;

namespace platform::v4l2 {
namespace {

bool IsHex4(const std::string& s) {
    return s.size() == 4 && std::all_of(s.begin(), s.end(),
                                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Decoded pictures of the folder, scaled per frame size on first use.
class PicturePlayer {
public:
    explicit PicturePlayer(const std::string& folder) {
        std::error_code ec;
        std::vector<fs::path> files;
        // Only jpg, jpeg, png and bmp files are taken, with extensions compared
        // case-insensitively, and sorting by path fixes the playing order.
        for (auto& e : fs::directory_iterator(folder, ec)) {
            std::string ext = e.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp") files.push_back(e.path());
        }
        std::sort(files.begin(), files.end());
        for (auto& f : files) {
            cv::Mat img = cv::imread(f.string(), cv::IMREAD_COLOR);
            // Files that fail to decode are dropped without a message.
            if (!img.empty()) pictures_.push_back(img);
        }
    }

    std::vector<uint8_t> Frame(uint32_t fourcc, uint32_t w, uint32_t h, uint64_t sequence, int fps) {
        if (pictures_.empty()) return FakeV4l2Device::PatternFrame(fourcc, w, h, sequence);
        // Each picture stays for three seconds' worth of frames: at 15 fps the picture changes
        // every 45 frames, so sequence 90 shows picture 2, modulo the number of pictures.
        const size_t index =
            static_cast<size_t>(sequence / static_cast<uint64_t>(fps * 3)) % pictures_.size();
        // The cache is shared by every call, so look-up and insertion happen under the lock.
        std::lock_guard<std::mutex> g(lock_);
        // Converted bytes are cached per picture, size and format, so each combination is scaled
        // and converted once rather than on every frame.
        auto key = std::make_tuple(index, w, h, fourcc);
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        cv::Mat scaled;
        // The picture is stretched to exactly w by h, without keeping its aspect ratio.
        cv::resize(pictures_[index], scaled, cv::Size(static_cast<int>(w), static_cast<int>(h)), 0, 0,
                   cv::INTER_AREA);
        std::vector<uint8_t> bytes;
        if (fourcc == V4L2_PIX_FMT_MJPEG) {
            cv::imencode(".jpg", scaled, bytes, {cv::IMWRITE_JPEG_QUALITY, 85});
        } else {
            // studio-range BT.601, as cameras send YUYV
            bytes.resize(static_cast<size_t>(w) * h * 2);
            // Converts 8-bit BGR to studio range, Y from 16 to 235 and U, V from 16 to 240; white
            // (255, 255, 255) gives Y 235 and U, V 128.
            auto toYuv = [](const cv::Vec3b& bgr, double& y, double& u, double& v) {
                const double b = bgr[0], g = bgr[1], r = bgr[2];
                y = 16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0;
                u = 128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0;
                v = 128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0;
            };
            auto clip = [](double x) { return static_cast<uint8_t>(std::clamp(x + 0.5, 0.0, 255.0)); };
            for (uint32_t y = 0; y < h; ++y) {
                const auto* src = scaled.ptr<cv::Vec3b>(static_cast<int>(y));
                uint8_t* dst = bytes.data() + static_cast<size_t>(y) * w * 2;
                // Each pair of pixels shares one U and one V, the average of the pair, stored in
                // Y0 U Y1 V order.
                for (uint32_t x = 0; x + 1 < w; x += 2) {
                    double y0, u0, v0, y1, u1, v1;
                    toYuv(src[x], y0, u0, v0);
                    toYuv(src[x + 1], y1, u1, v1);
                    dst[x * 2 + 0] = clip(y0);
                    dst[x * 2 + 1] = clip((u0 + u1) / 2);
                    dst[x * 2 + 2] = clip(y1);
                    dst[x * 2 + 3] = clip((v0 + v1) / 2);
                }
            }
        }
        // Past 16 entries the whole cache is dropped at once rather than one entry evicted.
        if (cache_.size() > 16) cache_.clear();
        cache_[key] = bytes;
        return bytes;
    }

private:
    std::vector<cv::Mat> pictures_;
    std::mutex lock_;
    std::map<std::tuple<size_t, uint32_t, uint32_t, uint32_t>, std::vector<uint8_t>> cache_;
};

std::optional<VirtualCameraConfig> FromEnvironment() {
    const char* v = std::getenv("ORVANE_VIRTUAL_CAMERA");
    if (v == nullptr || *v == '\0') return std::nullopt;
    return ParseVirtualCamera(v);
}

}  // namespace

std::optional<VirtualCameraConfig> ParseVirtualCamera(const std::string& text, std::string* why) {
    auto fail = [why](const std::string& reason) -> std::optional<VirtualCameraConfig> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // VID:PID:SIZES:FOLDER — the folder is the rest, so it may hold ':'
    size_t a = text.find(':');
    // a and b are the first two colons; a third colon c is optional and everything after it is the
    // folder, so 3C4D:1A2B:640x480 has c at npos and an empty folder.
    size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos) return fail("expected VID:PID:WIDTHxHEIGHT[,WIDTHxHEIGHT...][:FOLDER]");
    size_t c = text.find(':', b + 1);
    VirtualCameraConfig cfg;
    cfg.vendorId = AsciiUpper(text.substr(0, a));
    cfg.productId = AsciiUpper(text.substr(a + 1, b - a - 1));
    if (!IsHex4(cfg.vendorId))
        return fail("vendor id \"" + cfg.vendorId + "\" is not four hexadecimal digits");
    if (!IsHex4(cfg.productId))
        return fail("product id \"" + cfg.productId + "\" is not four hexadecimal digits");
    const std::string sizes = c == std::string::npos ? text.substr(b + 1) : text.substr(b + 1, c - b - 1);
    cfg.folder = c == std::string::npos ? std::string() : text.substr(c + 1);
    size_t pos = 0;
    // Sizes are separated by commas, each as digits, an x or X, and digits with nothing after,
    // such as 1280x720; an empty sizes part fails as not WIDTHxHEIGHT.
    while (pos <= sizes.size()) {
        size_t comma = sizes.find(',', pos);
        std::string one = sizes.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t x = one.find_first_of("xX");
        char* end = nullptr;
        long w = x == std::string::npos ? 0 : std::strtol(one.c_str(), &end, 10);
        // The width parse must end exactly at the x, so any other characters before it are
        // rejected.
        if (x == std::string::npos || end != one.c_str() + x)
            return fail("size \"" + one + "\" is not WIDTHxHEIGHT");
        long h = std::strtol(one.c_str() + x + 1, &end, 10);
        if (*end != '\0' || end == one.c_str() + x + 1)
            return fail("size \"" + one + "\" is not WIDTHxHEIGHT");
        // Each side must be 16 to 16384 pixels, and the width even because YUYV packs pixels in
        // pairs.
        if (w < 16 || h < 16 || w > 16384 || h > 16384 || (w % 2) != 0)
            return fail("size \"" + one + "\": sides of 16 to 16384 pixels, an even width");
        cfg.sizes.emplace_back(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    if (cfg.sizes.empty()) return fail("no size");
    return cfg;
}

std::string VirtualCameraProblem() {
    const char* v = std::getenv("ORVANE_VIRTUAL_CAMERA");
    std::string why;
    // Empty when the variable is unset, empty or valid; otherwise the reason the parser gave.
    if (v == nullptr || *v == '\0' || ParseVirtualCamera(v, &why)) return {};
    return why;
}

std::shared_ptr<FakeV4l2Device> MakeVirtualCamera(const VirtualCameraConfig& config) {
    FakeDeviceConfig dev;
    dev.card = "Orvane Virtual Camera";
    dev.busInfo = "virtual";
    dev.framesPerSecond = 15;
    // Both formats list the same sizes, in the configured order.
    dev.formats = {FakeFormat{V4L2_PIX_FMT_YUYV, config.sizes}, FakeFormat{V4L2_PIX_FMT_MJPEG, config.sizes}};
    dev.controls = {
        {V4L2_CID_BRIGHTNESS, "Brightness", V4L2_CTRL_TYPE_INTEGER, -64, 64, 1, 0, 0, {}},
        {V4L2_CID_CONTRAST, "Contrast", V4L2_CTRL_TYPE_INTEGER, 0, 95, 1, 0, 0, {}},
        AutoExposureControl(),
        ExposureTimeControl(),
        {V4L2_CID_FOCUS_AUTO, "Focus, Automatic Continuous", V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1, 1, {}},
        {V4L2_CID_FOCUS_ABSOLUTE, "Focus, Absolute", V4L2_CTRL_TYPE_INTEGER, 0, 1023, 1, 68, 68, {}},
        {V4L2_CID_ZOOM_ABSOLUTE, "Zoom, Absolute", V4L2_CTRL_TYPE_INTEGER, 100, 500, 1, 100, 100, {}},
    };
    auto player = std::make_shared<PicturePlayer>(config.folder);
    const int fps = dev.framesPerSecond;
    // The source captures the shared player and the rate, so the sequence number maps to picture
    // changes at this device's frame rate.
    dev.frameSource = [player, fps](uint32_t fourcc, uint32_t w, uint32_t h, uint64_t seq) {
        return player->Frame(fourcc, w, h, seq, fps);
    };
    return std::make_shared<FakeV4l2Device>(std::move(dev));
}

void RegisterVirtualCameraFromEnvironment(RoutingOps& ops) {
    // Does nothing when the variable is unset, empty or fails to parse.
    if (auto cfg = FromEnvironment()) ops.Register(kVirtualCameraNode, MakeVirtualCamera(*cfg));
}

std::optional<VideoDeviceInfo> VirtualCameraDevice() {
    auto cfg = FromEnvironment();
    if (!cfg) return std::nullopt;
    // Registration is checked first, so a device already registered when the routing ops were
    // built is kept rather than replaced.
    if (!DefaultOps().IsRegistered(kVirtualCameraNode))
        DefaultOps().Register(kVirtualCameraNode, MakeVirtualCamera(*cfg));
    VideoDeviceInfo info;
    info.devNode = kVirtualCameraNode;
    info.nodeNumber = 1000;
    info.friendlyName = "Orvane Virtual Camera";
    info.vendorId = cfg->vendorId;
    info.productId = cfg->productId;
    info.usbPort = "virtual";
    // With usbPort virtual, the path has the form of a USB camera's path with the configured ids,
    // so id look-ups find it.
    info.devicePath = MakeDevicePath(info.vendorId, info.productId, info.usbPort);
    return info;
}

}  // namespace platform::v4l2
