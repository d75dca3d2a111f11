// What a power cut or a sweeping process could do to a write cannot be staged; what the writers ask of
// the kernel can be seen. This program replaces fsync(), mkostemp() and linkat() by versions that note
// each call (and pass it on):
// - every flush: of which file (and how much of it was written by then) or of which folder (and whether
//   the target already held its new bytes then, that is, the flush came after the rename); a flush of a
//   folder can be made to fail (EIO), as on a failing disk;
// - every temporary file that gets a name: at that moment a sweep of leftovers runs in its folder, as
//   another program starting just then would, and must not find it;
// - a writer can be killed (SIGKILL) at the flush of its file, as a writer killed during the slowest step
//   of a write to a slow stick;
// - a file system without unnamed files or without /proc can be staged: the naming of an unnamed file
//   (linkat) fails, and the writer takes the named way (mkostemp), where a sweep can meet the file before
//   its writer locks it.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "FileWrites.h"
#include "FilesTestSupport.h"

namespace {

struct FileSync {
    ino_t ino;
    off_t size;
};
struct FolderSync {
    ino_t ino;
    bool targetWritten;  // the watched target held the expected bytes at the flush
};

// What the replaced calls saw while a test watches.
struct Watch {
    std::mutex lock;
    bool on = false;
    std::string target;    // the file being written
    std::string expected;  // the bytes it is to hold
    bool sweepOnName = false;
    bool folderSyncFails = false;  // every flush of a folder fails with EIO
    bool killAtFileSync = false;   // the process kills itself at the flush of a regular file
    bool noUnnamedFiles = false;   // naming an unnamed file fails with ENOENT (as without /proc)
    // runs once, on the next file mkostemp makes (its path), then is cleared
    std::function<void(const char*)> onNamedTemporary;
    int sweeps = 0;
    int swept = 0;
    std::vector<FileSync> files;
    std::vector<FolderSync> folders;
};
Watch g_watch;

template <typename Fn>
Fn Real(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

// A temporary file got its name at path: sweep its folder as a starting program would.
void NameAppeared(const char* path) {
    if (!g_watch.on || !g_watch.sweepOnName) return;
    const std::string folder = fs::path(path).parent_path().string();
    ++g_watch.sweeps;
    g_watch.swept += platform::RemoveLeftoverTemporaries(folder, [](std::string_view) { return true; });
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    if (g_watch.on) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                g_watch.folders.push_back({st.st_ino, ReadFile(g_watch.target) == g_watch.expected});
                if (g_watch.folderSyncFails) {
                    errno = EIO;
                    return -1;
                }
            } else if (S_ISREG(st.st_mode)) {
                if (g_watch.killAtFileSync) ::kill(::getpid(), SIGKILL);
                g_watch.files.push_back({st.st_ino, st.st_size});
            }
        }
    }
    return real(fd);
}

extern "C" int mkostemp(char* tmpl, int flags) {
    static const auto real = Real<int (*)(char*, int)>("mkostemp");
    const int fd = real(tmpl, flags);
    if (fd >= 0) NameAppeared(tmpl);
    if (fd >= 0 && g_watch.on && g_watch.onNamedTemporary) {
        const auto hook = std::move(g_watch.onNamedTemporary);
        g_watch.onNamedTemporary = nullptr;
        hook(tmpl);
    }
    return fd;
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (g_watch.on && g_watch.noUnnamedFiles) {
        errno = ENOENT;
        return -1;
    }
    const int result = real(fromDir, from, toDir, to, flags);
    if (result == 0) NameAppeared(to);
    return result;
}

namespace {

struct DurabilityTest : FilesFixture {
    void TearDown() override {
        g_watch.on = false;
        FilesFixture::TearDown();
    }
    void StartWatch(const std::string& target, const std::string& expected, bool sweepOnName,
                    bool folderSyncFails = false) {
        g_watch.target = target;
        g_watch.expected = expected;
        g_watch.sweepOnName = sweepOnName;
        g_watch.folderSyncFails = folderSyncFails;
        g_watch.killAtFileSync = false;
        g_watch.noUnnamedFiles = false;
        g_watch.onNamedTemporary = nullptr;
        g_watch.sweeps = g_watch.swept = 0;
        g_watch.files.clear();
        g_watch.folders.clear();
        g_watch.on = true;
    }
};

struct WriteCase {
    const char* what;
    bool replaces;  // the target exists before and is replaced
    std::function<bool(const std::string& path, const std::string& data)> write;
};

const std::vector<WriteCase> kWrites = {
    {"AtomicReplaceFile", true,
     [](const std::string& path, const std::string& data) {
         return platform::AtomicReplaceFile(path, data);
     }},
    {"ReplacingFile through its descriptor", true,
     [](const std::string& path, const std::string& data) {
         platform::ReplacingFile file(path, platform::FileAccess::OwnerOnly);
         return file.Valid() && ::write(file.Fd(), data.data(), data.size()) == ssize_t(data.size()) &&
                file.Commit();
     }},
    {"ReplacingFile through its temporary's name", true,
     [](const std::string& path, const std::string& data) {
         platform::ReplacingFile file(path);
         if (!file.Valid()) return false;
         std::ofstream(file.TempPath(), std::ios::binary) << data;
         return file.Commit();
     }},
    {"CopyFileReplacing", true,
     [](const std::string& path, const std::string& data) {
         const std::string from = path + ".source";
         std::ofstream(from, std::ios::binary) << data;
         return platform::CopyFileReplacing(from, path);
     }},
    {"WriteNewFile", false,
     [](const std::string& path, const std::string& data) {
         return platform::WriteNewFile(path, data) == platform::NewFileResult::Written;
     }},
};

}  // namespace

TEST_F(DurabilityTest, EveryWriteFlushesItsFileBeforeTheNameAndTheFolderAfterIt) {
    struct stat folder {};
    ASSERT_EQ(::stat(dir.c_str(), &folder), 0);
    for (const WriteCase& c : kWrites) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / "Quillet.ini").string();
        fs::remove(path);
        if (c.replaces) std::ofstream(path, std::ios::binary) << "the earlier file";
        const std::string data = "[Set]\nReadMs=30\n";
        StartWatch(path, data, false);
        ASSERT_TRUE(c.write(path, data));
        g_watch.on = false;
        EXPECT_EQ(ReadFile(path), data);

        struct stat written {};
        ASSERT_EQ(::stat(path.c_str(), &written), 0);
        bool fileFlushed = false;
        for (const FileSync& f : g_watch.files)
            fileFlushed = fileFlushed || (f.ino == written.st_ino && f.size == off_t(data.size()));
        EXPECT_TRUE(fileFlushed) << "the file was never flushed whole";
        bool folderFlushed = false;
        for (const FolderSync& f : g_watch.folders)
            folderFlushed = folderFlushed || (f.ino == folder.st_ino && f.targetWritten);
        EXPECT_TRUE(folderFlushed) << "the folder was never flushed after the file took its name";
    }
}

TEST_F(DurabilityTest, ASweepStartingTheMomentATemporaryIsNamedLeavesItToItsWriter) {
    for (const WriteCase& c : kWrites) {
        if (!c.replaces) continue;  // a new file is made under its own name, no temporary
        SCOPED_TRACE(c.what);
        const std::string path = (dir / "XP.wlt").string();
        std::ofstream(path, std::ios::binary) << "the earlier photo";
        const std::string data = "the new photo";
        StartWatch(path, data, true);
        EXPECT_TRUE(c.write(path, data));
        g_watch.on = false;
        EXPECT_GE(g_watch.sweeps, 1);
        EXPECT_EQ(g_watch.swept, 0);
        EXPECT_EQ(ReadFile(path), data);
    }
}

TEST_F(DurabilityTest, AFailedFlushOfTheFolderIsReportedButTheFileWrittenWholeStays) {
    for (const WriteCase& c : kWrites) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / "zp.bmp").string();
        fs::remove(path);
        if (c.replaces) std::ofstream(path, std::ios::binary) << "the earlier photo";
        const std::string data = "the new photo";
        StartWatch(path, data, false, true);
        errno = 0;
        EXPECT_FALSE(c.write(path, data));
        EXPECT_EQ(errno, EIO);
        g_watch.on = false;
        EXPECT_EQ(ReadFile(path), data);  // on disk, though its name may not survive a power cut
    }
}

// Killed during the flush of its file, before the rename: the temporary file left still carries the mark,
// and the next sweep removes it; the target keeps its earlier bytes. A written file carries no mark.
TEST_F(DurabilityTest, AWriterKilledDuringItsFinalFlushLeavesALeftoverTheNextSweepRemoves) {
    {
        std::ofstream(dir / "probe") << "";
        const bool keeps = ::setxattr((dir / "probe").c_str(), "user.probe", "1", 1, 0) == 0;
        fs::remove(dir / "probe");
        if (!keeps) GTEST_SKIP() << "no extended attributes here: the name alone marks a leftover";
    }
    for (const bool unnamed : {true, false}) {
        for (const WriteCase& c : kWrites) {
            if (!c.replaces) continue;
            SCOPED_TRACE(std::string(c.what) + (unnamed ? ", made unnamed" : ", made under a name"));
            fs::remove_all(dir);
            fs::create_directories(dir);
            const std::string path = (dir / "out.xml").string();
            std::ofstream(path, std::ios::binary) << "the earlier export";
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                StartWatch(path, "partial ID records", false);
                g_watch.noUnnamedFiles = !unnamed;
                g_watch.killAtFileSync = true;
                c.write(path, "partial ID records");
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
            const size_t source = fs::exists(path + ".source") ? 1 : 0;
            ASSERT_EQ(Entries(dir), 2 + source);  // the target and the leftover
            EXPECT_EQ(platform::RemoveLeftoverTemporaries(dir.string(), {"out.xml"}), 1);
            EXPECT_EQ(Entries(dir), 1 + source);
            EXPECT_EQ(ReadFile(path), "the earlier export");

            ASSERT_TRUE(c.write(path, "whole ID records"));
            EXPECT_EQ(ReadFile(path), "whole ID records");
            EXPECT_LT(::getxattr(path.c_str(), "user.orvane.temporary", nullptr, 0), 0);
            EXPECT_EQ(errno, ENODATA);
        }
    }
}

// Where a temporary file must be made under its name and locked after (no unnamed files), a sweep of
// another program can meet it in between: one that holds it, or one that has already removed it (where
// no mark can be set, the name alone marks it). The writer takes a new name, never a file it does not
// hold, and the write comes out whole.
TEST_F(DurabilityTest, WhereAFileIsMadeUnderItsNameASweepThatMeetsItFirstCostsOnlyTheName) {
    struct Met {
        const char* what;
        bool removes;
    };
    for (const Met met : {Met{"a sweep holds it", false}, Met{"a sweep removed it", true}}) {
        for (const WriteCase& c : kWrites) {
            if (!c.replaces) continue;
            SCOPED_TRACE(std::string(c.what) + ": " + met.what);
            fs::remove_all(dir);
            fs::create_directories(dir);
            const std::string path = (dir / "Quillet.ini").string();
            std::ofstream(path, std::ios::binary) << "the earlier file";
            int held = -1;
            struct stat metFile {};
            StartWatch(path, "[Set]", false);
            g_watch.noUnnamedFiles = true;
            g_watch.onNamedTemporary = [&](const char* made) {
                held = ::open(made, O_RDONLY | O_CLOEXEC);
                ::fstat(held, &metFile);
                ::flock(held, LOCK_EX | LOCK_NB);
                if (met.removes) {
                    // removed and let go; still open here only so that its inode is not used again
                    ::unlink(made);
                    ::flock(held, LOCK_UN);
                }
            };
            EXPECT_TRUE(c.write(path, "[Set]"));
            g_watch.on = false;
            if (held >= 0) ::close(held);
            EXPECT_EQ(ReadFile(path), "[Set]");
            struct stat written {};
            ASSERT_EQ(::stat(path.c_str(), &written), 0);
            EXPECT_NE(written.st_ino, metFile.st_ino) << "the file the sweep met was written";
            const size_t source = fs::exists(path + ".source") ? 1 : 0;
            EXPECT_EQ(Entries(dir), 1 + source);  // nothing left beside the file
        }
    }
}
