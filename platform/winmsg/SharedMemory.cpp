/*
 * Named POSIX shared memory. Create and Open check the name through ObjectName, call shm_open, and
 * map through Map, which always takes the size from fstat. Close resets all four fields, and a
 * move leaves its source in that closed state. WriteText writes through the descriptor at offset 0
 * and makes the view anew only when the object's size has changed.
 */
#include "SharedMemory.h"

#include <fcntl.h>
#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "UniqueFd.h"

namespace platform::winmsg {

SharedMemory::~SharedMemory() {
    Close();
}

// The source is left with no descriptor and no view, so its destructor's Close does nothing.
SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      writable_(std::exchange(other.writable_, false)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = std::exchange(other.writable_, false);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

std::string SharedMemory::ObjectName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes) return {};
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return {};
    // The effective uid keeps users' objects apart: uid 1000 and name "Map" give
    // "/orvane-1000-Map".
    return "/orvane-" + std::to_string(::geteuid()) + "-" + name;
}

bool SharedMemory::Create(const std::string& name, size_t size) {
    Close();
    const std::string object = ObjectName(name);
    if (object.empty() || size == 0) return false;
    // O_EXCL makes an existing object a failure instead of sharing it.
    const int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A new object has size 0 until ftruncate. On failure the name is unlinked too, so a failed
    // Create leaves no object behind.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || !Map(fd, true)) {
        ::close(fd);
        ::shm_unlink(object.c_str());
        return false;
    }
    fd_ = fd;
    writable_ = true;
    return true;
}

bool SharedMemory::Open(const std::string& name, bool writable) {
    Close();
    const std::string object = ObjectName(name);
    if (object.empty()) return false;
    const int fd = ::shm_open(object.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
    if (fd < 0) return false;
    if (!Map(fd, writable)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    writable_ = writable;
    return true;
}

bool SharedMemory::Map(int fd, bool writable) {
    struct stat st {};
    // An object of another user or of size 0 is refused. The old view is unmapped only after the
    // new mmap succeeded, so a failure keeps it.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || st.st_size <= 0) return false;
    const auto size = static_cast<size_t>(st.st_size);
    void* view = ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return false;
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = view;
    size_ = size;
    return true;
}

void SharedMemory::Close() {
    if (data_ != nullptr) ::munmap(data_, size_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    writable_ = false;
    data_ = nullptr;
    size_ = 0;
}

std::optional<size_t> SharedMemory::WriteText(std::string_view text) {
    if (fd_ < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    // The size is read anew on each call; a negative st_size is taken as 0.
    const auto size = static_cast<size_t>(std::max<off_t>(st.st_size, 0));
    if (size == 0) {
        Close();
        return std::nullopt;
    }
    // A failed remap returns nullopt and keeps the old view.
    if (size != size_ && !Map(fd_, writable_)) return std::nullopt;
    // One byte is kept for the NUL. For size 8 and "photo.jpg", n is 7 and "photo.j" plus NUL
    // fills all 8 bytes; "ab" writes 3.
    const size_t n = std::min(text.size(), size - 1);
    std::string bytes(text.substr(0, n));
    bytes.push_back('\0');
    size_t done = 0;
    while (done < bytes.size()) {
        // Writing through the descriptor, not the view, keeps a shrunk object from faulting with
        // SIGBUS.
        const ssize_t w = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure so the loop cannot spin.
        if (w <= 0) return std::nullopt;
        done += static_cast<size_t>(w);
    }
    return n;
}

bool SharedMemory::Exists(const std::string& name) {
    const std::string object = ObjectName(name);
    if (object.empty()) return false;
    UniqueFd fd(::shm_open(object.c_str(), O_RDONLY | O_CLOEXEC, 0));
    // Any error but ENOENT, such as EACCES for another user's 0600 object, means something holds
    // the name.
    return fd.get() >= 0 || errno != ENOENT;
}

bool SharedMemory::Remove(const std::string& name) {
    const std::string object = ObjectName(name);
    return !object.empty() && ::shm_unlink(object.c_str()) == 0;
}

}  // namespace platform::winmsg
