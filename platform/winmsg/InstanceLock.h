#pragma once
// One running instance of a program per folder. A program whose files lie in one folder (Tessivo's photo
// files beside its executable) takes this lock at start-up; a second instance on the same folder finds it
// held and ends instead of sharing the files. The lock is an flock() on a file of the bus folder
// (BusFolder.h) named after the program and the folder's real path (links to one folder give one lock);
// it goes with the process, so a killed instance never blocks the next start, and no file is left in
// the program's folder. Not inherited by programs the holder starts. Thread-safe per object.
#include <string>

namespace platform::winmsg {

class InstanceLock {
public:
    enum class State {
        Held,           // this object holds the lock
        HeldElsewhere,  // another instance (another process, or another object) holds it
        Unavailable,    // no lock can be had here (Problem() says why): the caller decides
    };

    // Tries once, without waiting, to take the lock of program (a short name of letters) on folder.
    InstanceLock(const std::string& program, const std::string& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }
    // Why the lock is Unavailable; empty otherwise.
    const std::string& Problem() const { return problem_; }
    // The lock file's path (empty when Unavailable before a path was known).
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string path_;
    std::string problem_;
};

}  // namespace platform::winmsg
