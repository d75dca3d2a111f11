#pragma once
// One running instance of a program per folder. A program whose files lie in one folder (Tessivo's photo
// files beside its executable) takes this lock at start-up; a second instance on the same folder finds it
// held and ends instead of sharing the files.
//
// The lock is an flock() on the lock file kFileName inside the folder: a regular file of the user's own,
// mode 0600, so no other account can open it, let alone hold its lock (a lock on the folder itself would
// need no more than a read-only descriptor of it, which any account may have). The file lives in the
// folder, so every path that leads there (links, bind mounts) meets the same file whatever the
// environment of the start. The lock goes with the process, so a killed instance never blocks the next
// start, and it is not inherited by programs the holder starts. The file is made when missing (never
// through a link: O_NOFOLLOW) and removed when its holder lets go; a killed holder leaves it, and the
// next start takes it over. A lock file of the user's own that others could open is narrowed to 0600
// first. Thread-safe per object.
#include <string>

namespace platform::winmsg {

class InstanceLock {
public:
    // The lock file's name in the folder.
    static constexpr const char* kFileName = ".instance.lock";

    enum class State {
        Held,           // this object holds the lock
        HeldElsewhere,  // another instance of this user (another process, or another object) holds it
        NameTaken,      // something other than a lock file of this user stands at the lock file's name
                        // (another user's file, a link, a folder, a FIFO, a second name of another file):
                        // it is left as it is, and nothing is locked; LockFile() names it
        Unavailable,    // no lock can be had here (Problem() says why: the folder cannot be entered, or
                        // the lock file cannot be made there): the caller decides
    };

    // Tries once, without waiting, to take the lock of folder.
    explicit InstanceLock(const std::string& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }
    // The lock file's path: folder + "/" + kFileName.
    const std::string& LockFile() const { return file_; }
    // Why the lock is Unavailable or the name taken, the path included; empty otherwise.
    const std::string& Problem() const { return problem_; }

private:
    // One try at the lock file; false when the name changed under it (a holder let go meanwhile).
    bool TryOnce();

    int dirFd_ = -1;
    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string file_;
    std::string problem_;
};

}  // namespace platform::winmsg
