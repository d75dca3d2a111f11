#pragma once
// One running instance of a program per folder. A program whose files lie in one folder (Tessivo's photo
// files beside its executable) takes this lock at start-up; a second instance on the same folder finds it
// held and ends instead of sharing the files. The lock is an flock() on the folder itself (a descriptor
// opened for reading): it follows the folder's device and inode, so every path that leads to the folder
// (links, bind mounts) meets the same lock whatever the environment of the start, and no file is made
// for it anywhere. It goes with the process, so a killed instance never blocks the next start, and it is
// not inherited by programs the holder starts. A folder the user may enter but not read cannot be locked
// (Unavailable). Thread-safe per object.
#include <string>

namespace platform::winmsg {

class InstanceLock {
public:
    enum class State {
        Held,           // this object holds the lock
        HeldElsewhere,  // another instance (another process, or another object) holds it
        Unavailable,    // no lock can be had here (Problem() says why): the caller decides
    };

    // Tries once, without waiting, to take the lock of folder.
    explicit InstanceLock(const std::string& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }
    // Why the lock is Unavailable, the folder's path included; empty otherwise.
    const std::string& Problem() const { return problem_; }

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string problem_;
};

}  // namespace platform::winmsg
