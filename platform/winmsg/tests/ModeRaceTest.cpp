// Mode changes by name follow a link swapped in after the look: the owner-only tightening and the bus
// folder's preparation must change what they looked at, through its descriptor. This program replaces
// lstat() and fstat() by versions that, once armed, swap the name for a link to a victim right after
// looking (and pass every call on), so the moment between the look and the change is hit every time.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BusFolder.h"
#include "DacCapabilities.h"
#include "FileWrites.h"

namespace fs = std::filesystem;

namespace {

// The name swapped at the next look, and the victim its link leads to.
std::string g_swapName;
std::string g_victim;

void SwapNow() {
    if (g_swapName.empty()) return;
    const std::string name = std::exchange(g_swapName, {});
    ::rename(name.c_str(), (name + ".moved").c_str());
    ::symlink(g_victim.c_str(), name.c_str());
}

}  // namespace

extern "C" int lstat(const char* path, struct stat* st) {
    using Real = int (*)(const char*, struct stat*);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "lstat"));
    const int r = real(path, st);
    if (path == g_swapName) SwapNow();
    return r;
}

extern "C" int fstat(int fd, struct stat* st) {
    using Real = int (*)(int, struct stat*);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fstat"));
    const int r = real(fd, st);
    SwapNow();
    return r;
}

namespace {

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Root meets permission bits as any user does while the object lives (the calling thread only).
struct PlainPermissions {
    PlainPermissions() { testsupport::SetDacCapabilities(false); }
    ~PlainPermissions() { testsupport::SetDacCapabilities(true); }
    PlainPermissions(const PlainPermissions&) = delete;
    PlainPermissions& operator=(const PlainPermissions&) = delete;
};

struct ModeRace : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        const char* root = std::getenv("SUITE_TEST_TMP");
        dir = (root && *root ? fs::path(root) : fs::temp_directory_path()) /
              ("mode_race_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        g_swapName.clear();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace

TEST_F(ModeRace, TighteningChangesTheFileItLookedAtNeverALinkSwappedIn) {
    const fs::path victim = dir / "victim.ini";
    std::ofstream(victim) << "victim";
    ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
    const fs::path file = dir / "Quillet.ini";
    std::ofstream(file) << "[Sys]";
    ASSERT_EQ(::chmod(file.c_str(), 0244), 0);  // its owner cannot read it
    {
        PlainPermissions plain;
        g_victim = victim.string();
        g_swapName = file.string();
        platform::TightenToOwnerOnly(file.string());
    }
    EXPECT_TRUE(g_swapName.empty()) << "no look was taken";
    EXPECT_EQ(ModeOf(victim), 0644u);
    EXPECT_EQ(ModeOf(dir / "Quillet.ini.moved"), 0200u);  // the file looked at, tightened
}

TEST_F(ModeRace, TheBusFolderIsMadePrivateThroughWhatWasLookedAt) {
    const fs::path victim = dir / "victim";
    fs::create_directories(victim);
    ASSERT_EQ(::chmod(victim.c_str(), 0755), 0);
    const fs::path folder = dir / "orvane-winmsg";
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    g_victim = victim.string();
    g_swapName = folder.string();
    platform::winmsg::PrepareBusFolder(folder.string(), ::geteuid());
    EXPECT_TRUE(g_swapName.empty()) << "no look was taken";
    EXPECT_EQ(ModeOf(victim), 0755u);
    EXPECT_EQ(ModeOf(dir / "orvane-winmsg.moved"), 0700u);
}
