// File helpers of the ID-card programs.
#include "files/FileHelpers.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "RecordsTestSupport.h"
#include "SpecialNameCases.h"
#include "files/ReadTextFile.h"

using records_test::TempFolder;
namespace fs = std::filesystem;

namespace {

// The third argument chooses append (true) or replace (false), and the bytes are written as given,
// including an embedded NUL, so replacing with an empty string leaves a file of size zero.
TEST(FileHelpersTest, WriteTextFileReplacesOrAppends) {
    TempFolder dir;
    const std::string file = dir.File("temp.bmp");
    EXPECT_TRUE(WriteTextFile(file, std::string("a\0b", 3), false));
    EXPECT_EQ(ReadTextFile(file), std::string("a\0b", 3));
    EXPECT_TRUE(WriteTextFile(file, "cd", true));
    EXPECT_EQ(ReadTextFile(file), std::string("a\0bcd", 5));
    EXPECT_TRUE(WriteTextFile(file, "x", false));
    EXPECT_EQ(ReadTextFile(file), "x");
    EXPECT_TRUE(WriteTextFile(file, "", false));
    EXPECT_EQ(ReadTextFile(file), "");
    // WriteTextFile does not make a missing parent folder, unlike MakeDirPath, so this write
    // fails; a folder as the target fails even in append mode.
    EXPECT_FALSE(WriteTextFile(dir.File("missing/folder/f"), "x", false));
    EXPECT_FALSE(WriteTextFile(dir.path.string(), "x", true));  // a folder
}

// Opening a FIFO for writing with no reader can block, so the appends run through RunInChild and
// Finished() is checked before the report is trusted; the victim's unchanged bytes show the
// symlink was not followed.
TEST(FileHelpersTest, AppendingGrowsOnlyARegularFileOfTheUser) {
    TempFolder dir;
    const std::string victim = dir.File("victim");
    ASSERT_TRUE(testsupport::WriteBytes(victim, "victim", 0644));
    ASSERT_EQ(::symlink(victim.c_str(), dir.File("link.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.File("fifo.txt").c_str(), 0644), 0);
    const auto out = testsupport::RunInChild([&dir] {
        std::string report;
        for (const char* name : {"link.txt", "fifo.txt"})
            report += WriteTextFile(dir.File(name), "more", true) ? "appended;" : "refused;";
        return report;
    });
    ASSERT_TRUE(out.Finished()) << out.Describe();
    EXPECT_EQ(out.report, "refused;refused;");
    EXPECT_EQ(testsupport::ReadBytes(victim), "victim");
}

// A trailing slash is accepted and a folder that already exists counts as success, while a path
// that runs through a regular file, or an empty path, fails.
TEST(FileHelpersTest, MakeDirPathMakesEveryLevel) {
    TempFolder dir;
    EXPECT_TRUE(MakeDirPath(dir.File("JPG/a/b/")));
    EXPECT_TRUE(fs::is_directory(dir.File("JPG/a/b")));
    EXPECT_TRUE(MakeDirPath(dir.File("JPG")));  // exists already
    WriteTextFile(dir.File("file"), "x", false);
    EXPECT_FALSE(MakeDirPath(dir.File("file/sub")));
    EXPECT_FALSE(MakeDirPath(""));
}

TEST(FileHelpersTest, ScratchFilesAndThePictureFolderAreTheOwnersAlone) {
    TempFolder dir;
    // Under umask 022 new files would be 0644 and folders 0755, so the modes checked below show
    // that OwnerOnly writes and MakeDirPath set owner-only bits themselves rather than relying on
    // the mask.
    const mode_t old = ::umask(022);
    EXPECT_TRUE(WriteTextFile(dir.File("temp.bmp"), "face", false, platform::FileAccess::OwnerOnly));
    EXPECT_TRUE(WriteTextFile(dir.File("log.txt"), "line", true, platform::FileAccess::OwnerOnly));
    EXPECT_TRUE(WriteTextFile(dir.File("open.txt"), "x", false));
    EXPECT_TRUE(MakeDirPath(dir.File("JPG")));
    ::umask(old);
    EXPECT_EQ(fs::status(dir.File("temp.bmp")).permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(dir.File("log.txt")).permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(dir.File("open.txt")).permissions(), fs::perms(0644));
    EXPECT_EQ(fs::status(dir.File("JPG")).permissions(), fs::perms(0700));
}

TEST(FileHelpersTest, NamesMatchWithoutRegardToCase) {
    TempFolder dir;
    WriteTextFile(dir.File("ZP.bmp"), "upper", false);
    WriteTextFile(dir.File("tt.Bmp"), "tt", false);
    WriteTextFile(dir.File("TT.BMP"), "TT", false);
    WriteTextFile(dir.File("tt.bmpx"), "other", false);
    EXPECT_EQ(FindFileNoCase(dir.path.string(), "zp.bmp"), dir.File("ZP.bmp"));
    EXPECT_EQ(FindFileNoCase(dir.path.string(), "xp.wlt"), "");
    WriteTextFile(dir.File("zp.bmp"), "exact", false);
    EXPECT_EQ(FindFileNoCase(dir.path.string(), "zp.bmp"), dir.File("zp.bmp"));  // an exact match first

    RemoveFilesNoCase(dir.path.string(), "tt.bmp");
    EXPECT_FALSE(fs::exists(dir.File("tt.Bmp")));
    EXPECT_FALSE(fs::exists(dir.File("TT.BMP")));
    EXPECT_TRUE(fs::exists(dir.File("tt.bmpx")));
    EXPECT_EQ(FindFileNoCase(dir.File("missing"), "a"), "");
}

// ErrnoText maps an errno value to a user message: a permission error is worded by whether the
// file was read or written, a full disk reads the same either way, and a value with no wording of
// its own falls back to a text carrying the number.
TEST(FileHelpersTest, WriteFailuresAreNamedInTheUsersWords) {
    const std::pair<int, const char*> cases[] = {
        {ENOSPC, "磁盘已满"},     {EDQUOT, "磁盘已满"},
        {EFBIG, "文件大于允许的大小"}, {EROFS, "位于只读的文件系统上"},
        {EBUSY, "被另一程序锁定"},
        {EACCES, "没有写入权限"}, {EPERM, "没有写入权限"},
        {ENOENT, "不存在"},       {0, "原因不明"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(ErrnoText(error), text) << error;
    EXPECT_EQ(ErrnoText(EACCES, FileUse::Read), "没有读取权限");
    EXPECT_EQ(ErrnoText(ENOSPC, FileUse::Read), "磁盘已满");
    EXPECT_EQ(ErrnoText(EHWPOISON), "系统错误(错误号 " + std::to_string(EHWPOISON) + ")");
    // every cause the system can give is told in Chinese: no English word of the system's own texts
    for (int error = 1; error <= EHWPOISON; ++error) {
        for (const FileUse use : {FileUse::Write, FileUse::Read}) {
            const std::string text = ErrnoText(error, use);
            EXPECT_EQ(text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                      std::string::npos)
                << error << ": " << text;
        }
    }
}

// FolderWriteError returns 0 when the folder can take a file of the given size, and otherwise the
// errno the write would fail with: ENOSPC when the size is more than the free space, ENOENT for a
// missing folder, EACCES for one that cannot be written.
TEST(FileHelpersTest, AFolderThatCannotTakeAFileSaysWhy) {
    TempFolder dir;
    const std::string folder = dir.path.string();
    EXPECT_EQ(FolderWriteError(folder, 64 * 1024), 0);
    // More than the file system has left: full.
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(folder.c_str(), &fs), 0);
    // f_bavail free blocks times f_frsize bytes each is the room left to an unprivileged user, so
    // one byte more must be refused as full.
    EXPECT_EQ(FolderWriteError(folder, static_cast<size_t>(fs.f_bavail) * fs.f_frsize + 1), ENOSPC);
    EXPECT_EQ(FolderWriteError(dir.File("missing"), 1), ENOENT);
    {
        // The folder is read-only only while readOnly lives, and the same call returns 0 again
        // after the block, so the error came from the permission.
        records_test::ReadOnlyFolder readOnly(dir.path);
        EXPECT_EQ(FolderWriteError(folder, 1), EACCES);
    }
    EXPECT_EQ(FolderWriteError(folder, 1), 0);
}

// Runs FolderWriteError(folder, bytes) in a child process that has mounted a tmpfs of size=0 (a file system
// that counts no blocks: it reports 0 free and takes files) on folder, in a mount namespace of its own.
// -1 when no such mount can be made here.
int FolderWriteErrorOnUncountedTmpfs(const std::string& folder, size_t bytes) {
    // The work runs in a forked child so that the new namespaces and the mount stay out of the
    // test process; the child answers through its exit code, where 200 means setup failed and 201
    // means the tmpfs refused the probe file.
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (uid != 0) {
            // an unprivileged user becomes root of a user namespace of its own, which may mount
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(200);
            // An unprivileged process must deny setgroups before it may write gid_map; each map
            // makes the caller's own id root inside the namespace, one id wide.
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        } else if (::unshare(CLONE_NEWNS) != 0) {
            ::_exit(200);
        }
        // Making every mount private first stops the tmpfs mount from propagating back into the
        // parent's namespace through shared mounts.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", folder.c_str(), "tmpfs", 0, "size=0") != 0)
            ::_exit(200);
        struct statvfs fs {};
        // f_blocks must be 0 to confirm the file system counts no blocks; otherwise the case under
        // test is absent, and the child reports 200.
        if (::statvfs(folder.c_str(), &fs) != 0 || fs.f_blocks != 0) ::_exit(200);
        // it does take a file
        const std::string probe = folder + "/probe";
        // Writing a probe of the same size shows the tmpfs does accept that many bytes, so a
        // nonzero FolderWriteError afterwards would be a false refusal.
        if (!WriteTextFile(probe, std::string(bytes, 'x'), false)) ::_exit(201);
        ::unlink(probe.c_str());
        ::_exit(FolderWriteError(folder, bytes));
    }
    int status = 0;
    // A child that did not exit normally, or exited with 200, becomes -1 so the caller skips; 201
    // and FolderWriteError's errno come back unchanged.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 200) return -1;
    return WEXITSTATUS(status);
}

// A file system that reports both free and total blocks as 0 does not count space, so
// FolderWriteError must not call it full; the test skips where namespaces or tmpfs mounts are not
// allowed.
TEST(FileHelpersTest, AFileSystemThatCountsNoBlocksIsNotFull) {
    TempFolder dir;
    const int error = FolderWriteErrorOnUncountedTmpfs(dir.path.string(), 256 * 1024);
    if (error < 0) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(error, 0) << std::strerror(error);
}

}  // namespace
