#pragma once
// The one list of what may stand at the name of a file a program reads or writes (its settings, its job
// file, the records' side files), for the tables of cases each program's tests run over its own files:
// nothing, a regular file of the user, a FIFO, a link to /dev/zero, a link that leads nowhere, a link to
// another file of the user, a folder, a file far larger than any settings file, and a file of another
// user (only where the test runs as root, which can give a file away).
//
// Code that meets such a name may hang (a FIFO opened for writing) or read without end (/dev/zero): each
// case runs in a child process (RunInChild) that the test ends when it runs past the hang guard or grows
// past a memory cap, so a fault shows as a failed check instead of a hung or swollen test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FileWrites.h"
#include "TestWait.h"

namespace testsupport {

enum class AtName {
    Missing,
    RegularFile,  // the user's own, mode 06755: the set-ID bits and read access for everyone
    Fifo,
    LinkToDevZero,
    DanglingLink,   // a link to a name where nothing is
    LinkToOwnFile,  // a link to a regular file of the user (mode 0644) elsewhere
    Folder,
    Oversized,   // the user's own regular file of 2 MiB (the text given, then comment lines)
    OtherOwner,  // a regular file (mode 0644) of another user (kOtherUid)
};

struct NameCase {
    AtName what;
    const char* label;
};

inline const std::vector<NameCase>& NameCases() {
    static const std::vector<NameCase> cases = {
        {AtName::Missing, "missing"},
        {AtName::RegularFile, "regular file"},
        {AtName::Fifo, "FIFO"},
        {AtName::LinkToDevZero, "link to /dev/zero"},
        {AtName::DanglingLink, "dangling link"},
        {AtName::LinkToOwnFile, "link to another file"},
        {AtName::Folder, "folder"},
        {AtName::Oversized, "oversized file"},
        {AtName::OtherOwner, "file of another owner"},
    };
    return cases;
}

// The owner given to the other user's file.
inline constexpr uid_t kOtherUid = 12345;
inline constexpr size_t kOversizedBytes = size_t{2} << 20;

// Whether this process can plant what (another user's file needs root).
inline bool CanPlant(AtName what) {
    return what != AtName::OtherOwner || ::geteuid() == 0;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes, mode_t mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) return false;
    }
    return ::chmod(path.c_str(), mode) == 0;
}

// Plants what at path. text is what a regular file there holds; elsewhere is where a link leads (for
// LinkToOwnFile a file holding text is made there; for DanglingLink nothing is). True when planted.
inline bool Plant(AtName what, const std::string& path, const std::string& text,
                  const std::string& elsewhere) {
    switch (what) {
        case AtName::Missing:
            return true;
        case AtName::RegularFile:
            return WriteBytes(path, text, 06755);
        case AtName::Fifo:
            return ::mkfifo(path.c_str(), 0644) == 0;
        case AtName::LinkToDevZero:
            return ::symlink("/dev/zero", path.c_str()) == 0;
        case AtName::DanglingLink:
            return ::symlink(elsewhere.c_str(), path.c_str()) == 0;
        case AtName::LinkToOwnFile:
            return WriteBytes(elsewhere, text, 0644) && ::symlink(elsewhere.c_str(), path.c_str()) == 0;
        case AtName::Folder:
            return ::mkdir(path.c_str(), 0755) == 0;
        case AtName::Oversized: {
            std::string bytes = text;
            const std::string filler = "; " + std::string(60, '-') + "\n";
            while (bytes.size() < kOversizedBytes) bytes += filler;
            return WriteBytes(path, bytes, 0600);
        }
        case AtName::OtherOwner:
            return WriteBytes(path, text, 0644) && ::chown(path.c_str(), kOtherUid, kOtherUid) == 0;
    }
    return false;
}

// The temporary file a writer of the file name in folder leaves when it is killed in the middle: a child
// process starts the write (platform::ReplacingFile), writes half a file and is killed (SIGKILL). Its
// path; empty when the writer could not make one.
inline std::string PlantLeftover(const std::string& folder, const std::string& name) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        platform::ReplacingFile writer(folder + "/" + name);
        const std::string half = "half a file";
        if (writer.Valid() && ::write(writer.Fd(), half.data(), half.size()) == ssize_t(half.size()))
            (void)!::write(pipeFds[1], writer.TempPath().data(), writer.TempPath().size());
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    ::close(pipeFds[1]);
    std::string path;
    char buf[4096];
    ssize_t n;
    while (pid > 0 && (n = ::read(pipeFds[0], buf, sizeof buf)) > 0) path.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return path;
}

// A file of the user's own that only looks like a temporary file of a write to name: a backup copy
// "." + name + ".backup" (another program's name for it), which no clean-up of leftovers may take.
inline std::string PlantUsersBackup(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/." + name + ".backup";
    WriteBytes(path, "the user's backup", 0600);
    return path;
}

// What stands at path now (a link is not followed).
inline std::filesystem::file_type TypeAt(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type();
}

// Permission bits of what path names (a link is not followed), -1 when nothing is there.
inline int ModeAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ChildOutcome {
    bool exited = false;  // ended by itself with status exitCode
    int exitCode = -1;
    bool hung = false;   // still running at the hang guard: ended by the test
    bool grew = false;   // grew past the memory cap: ended by the test
    int signal = 0;      // ended by this signal (not the test's)
    std::string report;  // what body returned

    // A line for failure messages.
    std::string Describe() const {
        if (hung) return "hung (ended after the hang guard)";
        if (grew) return "grew past the memory cap (ended)";
        if (signal != 0) return "killed by signal " + std::to_string(signal);
        return "exited with " + std::to_string(exitCode) + ": " + report;
    }
    bool Finished() const { return exited && exitCode == 0; }
};

// Runs body in a child process (fork; the caller must have no other threads) under the file-mode mask
// 022, and returns what body returned. The child is ended when it runs past the hang guard or its
// resident memory passes memoryCap.
inline ChildOutcome RunInChild(const std::function<std::string()>& body,
                               size_t memoryCap = size_t{512} << 20) {
    ChildOutcome outcome;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return outcome;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return outcome;
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::umask(022);
        const std::string report = body();
        size_t done = 0;
        while (done < report.size()) {
            const ssize_t n = ::write(pipeFds[1], report.data() + done, report.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::_exit(0);  // no destructors of the parent's objects, no test framework output
    }
    ::close(pipeFds[1]);
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    const long page = ::sysconf(_SC_PAGESIZE);
    const auto until = std::chrono::steady_clock::now() + HangGuard();
    int status = 0;
    for (;;) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
            outcome.report.append(buf, static_cast<size_t>(n));
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        long pages = 0, resident = 0;
        std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
        if (statm >> pages >> resident &&
            static_cast<size_t>(resident) * static_cast<size_t>(page) > memoryCap)
            outcome.grew = true;
        if (std::chrono::steady_clock::now() >= until) outcome.hung = true;
        if (outcome.grew || outcome.hung) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(pipeFds[0]);
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) outcome.report.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

}  // namespace testsupport
