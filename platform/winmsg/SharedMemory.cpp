#include "SharedMemory.h"

#include <fcntl.h>
#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "UniqueFd.h"

namespace platform::winmsg {

SharedMemory::~SharedMemory() {
    Close();
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        Close();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

std::string SharedMemory::ObjectName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes) return {};
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return {};
    return "/orvane-" + std::to_string(::geteuid()) + "-" + name;
}

bool SharedMemory::Create(const std::string& name, size_t size) {
    Close();
    const std::string object = ObjectName(name);
    if (object.empty() || size == 0) return false;
    UniqueFd fd(::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) return false;
    if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0 || !Map(fd.get(), true)) {
        ::shm_unlink(object.c_str());
        return false;
    }
    return true;
}

bool SharedMemory::Open(const std::string& name, bool writable) {
    Close();
    const std::string object = ObjectName(name);
    if (object.empty()) return false;
    UniqueFd fd(::shm_open(object.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0));
    return fd.get() >= 0 && Map(fd.get(), writable);
}

bool SharedMemory::Map(int fd, bool writable) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || st.st_size <= 0) return false;
    const auto size = static_cast<size_t>(st.st_size);
    void* view = ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return false;
    data_ = view;
    size_ = size;
    return true;
}

void SharedMemory::Close() {
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

bool SharedMemory::Exists(const std::string& name) {
    const std::string object = ObjectName(name);
    if (object.empty()) return false;
    UniqueFd fd(::shm_open(object.c_str(), O_RDONLY | O_CLOEXEC, 0));
    return fd.get() >= 0 || errno != ENOENT;
}

bool SharedMemory::Remove(const std::string& name) {
    const std::string object = ObjectName(name);
    return !object.empty() && ::shm_unlink(object.c_str()) == 0;
}

}  // namespace platform::winmsg
