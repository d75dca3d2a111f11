/*
 * Watches an input event node on a worker thread and posts WM_SNAPSHOT_REQUEST for each camera-key
 * press. Start opens the node and an eventfd, then runs Run on the thread. Stop sets the stop
 * flag, writes to the eventfd so the poll returns at once, joins the thread and closes both
 * descriptors. Run reassembles input_event records across reads and keeps any partial record at
 * the front of its buffer.
 */
#include "source/usb/SnapshotButton.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "OrvaneMessages.h"

bool CSnapshotButton::Start(const std::string& node, INotifyWindow* notify) {
    // Stopping first closes the descriptors of any earlier watch, so a restart never leaves two
    // threads or leaks descriptors.
    Stop();
    if (node.empty() || notify == nullptr) return false;
    fd_ = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    notify_ = notify;
    // The flag must be cleared before the thread starts, because a previous Stop left it true.
    stop_.store(false, std::memory_order_release);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void CSnapshotButton::Stop() {
    if (thread_.joinable()) {
        stop_.store(true, std::memory_order_release);
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    fd_ = wakeFd_ = -1;
}

void CSnapshotButton::Run() {
    input_event events[16];
    size_t have = 0;  // bytes of a partial record kept from the last read
    auto* bytes = reinterpret_cast<unsigned char*>(events);
    while (!stop_.load(std::memory_order_acquire)) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // The one-second timeout makes the loop recheck the stop flag even when no input or
        // wake-up arrives.
        const int r = ::poll(fds, 2, 1000);
        if (r < 0 && errno != EINTR) return;
        // A stop wins over pending input: once the wake fd fires, any unread events are dropped.
        if (stop_.load(std::memory_order_acquire) || (fds[1].revents & POLLIN)) return;
        if (r <= 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        // The read only fills the space after the kept partial record, so it never writes past the
        // array.
        const ssize_t n = ::read(fd_, bytes + have, sizeof events - have);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return;  // the device went away
        }
        if (n == 0) {
            // end of a pipe or file: wait a little for more records, or for the stop
            pollfd wake{wakeFd_, POLLIN, 0};
            ::poll(&wake, 1, 50);
            continue;
        }
        have += static_cast<size_t>(n);
        const size_t whole = have / sizeof(input_event);
        for (size_t i = 0; i < whole; ++i)
            if (events[i].type == EV_KEY && events[i].code == KEY_CAMERA && events[i].value == 1)
                notify_->Post(WM_SNAPSHOT_REQUEST, 0, 0);
        // With records of size S, having 2S + 2 bytes gives two records handled and a 2-byte rest
        // moved to the front for the next read.
        const size_t rest = have - whole * sizeof(input_event);
        if (rest != 0) std::memmove(bytes, bytes + whole * sizeof(input_event), rest);
        have = rest;
    }
}
