#pragma once
// A FIFO planted at a name for a test of a reader that must never wait on one, and the way out for a
// reader caught in its open anyway (so a failing test ends instead of hanging): Release opens and closes
// the FIFO's writing end, and the reader goes on to read an empty file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace testsupport {

class PlantedFifo {
public:
    explicit PlantedFifo(std::string path) : path_(std::move(path)) {
        ok_ = ::mkfifo(path_.c_str(), 0600) == 0;
    }
    ~PlantedFifo() {
        Release();
        ::unlink(path_.c_str());
    }
    PlantedFifo(const PlantedFifo&) = delete;
    PlantedFifo& operator=(const PlantedFifo&) = delete;

    bool ok() const { return ok_; }
    const std::string& Path() const { return path_; }

    // Lets a reader blocked in its open go on (nothing when none waits).
    void Release() const {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    // Releases readers until done() holds, for at most ten seconds (a reader may reach its open late).
    template <typename Done>
    void ReleaseUntil(Done&& done) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until) {
            Release();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    std::string path_;
    bool ok_ = false;
};

}  // namespace testsupport
