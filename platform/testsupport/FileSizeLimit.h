#pragma once
// A file-size limit for the tests of writes that fail part-way, as they do on a full disk, without a
// file system of their own (which tests cannot mount without privileges).
#include <sys/resource.h>

#include <csignal>

namespace testsupport {

// While it lives, no file of this process can grow beyond limit bytes: writes past it fail with EFBIG
// instead of raising SIGXFSZ, as writes fail on a full disk. Tests run one at a time in their process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = limit;
        ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

}  // namespace testsupport
