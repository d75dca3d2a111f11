#include "BmpFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pennalo {

QImage LoadBmpFile(const std::string& path) {
    QImage image;
    if (!image.load(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())), "BMP")) return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

namespace {

void PutU16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Owns a file descriptor and, until released, the temporary file behind it.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    bool Create(const std::string& target) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[64];
            std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(::getpid()), counter++);
            std::string candidate = target + suffix;
            fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                path_ = std::move(candidate);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }
    bool WriteAll(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool CloseAndRename(const std::string& target) {
        struct stat old {};
        if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd_, old.st_mode & 07777);
        const bool synced = ::fsync(fd_) == 0;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        if (!synced || !closed || ::rename(path_.c_str(), target.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace

bool SaveBitmapToBmpFile(const QImage& image, const std::string& path) {
    if (image.isNull() || path.empty()) return false;
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    const uint32_t width = static_cast<uint32_t>(bgr.width());
    const uint32_t height = static_cast<uint32_t>(bgr.height());
    const uint32_t rowSize = ((24 * width + 31) / 32) * 4;
    const uint32_t imageSize = rowSize * height;

    std::vector<uint8_t> out(54 + static_cast<size_t>(imageSize), 0);
    out[0] = 'B';
    out[1] = 'M';
    PutU32(out, 2, 54 + imageSize);
    PutU32(out, 10, 54);
    PutU32(out, 14, 40);
    PutU32(out, 18, width);
    PutU32(out, 22, height);  // positive: bottom-up rows
    PutU16(out, 26, 1);
    PutU16(out, 28, 24);
    // compression, image size, resolutions and colour counts stay 0
    for (uint32_t y = 0; y < height; ++y) {
        const uchar* src = bgr.constScanLine(static_cast<int>(height - 1 - y));
        std::memcpy(out.data() + 54 + static_cast<size_t>(y) * rowSize, src, static_cast<size_t>(width) * 3);
    }

    TempFile temp;
    return temp.Create(path) && temp.WriteAll(out) && temp.CloseAndRename(path);
}

}  // namespace pennalo
