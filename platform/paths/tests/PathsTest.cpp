/*
 * Checks the path functions against fixed environments. Each case sets variables through a guard
 * that restores them when the guard leaves scope, so the cases do not depend on the machine or on
 * each other.
 */
#include "Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace platform;

namespace {
// The guard records whether the variable was set and to what, then sets it, or unsets it for
// nullptr. Guards are destroyed in reverse order, so an inner guard on the same name restores the
// outer guard's setting.
struct EnvGuard {
    std::string name;
    std::string old;
    bool had;
    EnvGuard(const char* n, const char* v) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        if (had) old = o;
        if (v)
            ::setenv(n, v, 1);
        else
            ::unsetenv(n);
    }
    ~EnvGuard() {
        if (had)
            ::setenv(name.c_str(), old.c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};
}  // namespace

// Checks precedence: the defaults come from HOME while both overrides and XDG variables are unset.
// The ORVANE_ override wins, with its trailing slash stripped. XDG applies once the inner ORVANE_
// guards are gone.
TEST(Paths, OverridesAndDefaults) {
    EnvGuard home("HOME", "/home/u");
    EnvGuard x1("XDG_CONFIG_HOME", nullptr), x2("XDG_DATA_HOME", nullptr);
    EnvGuard o1("ORVANE_USER_APPDATA", nullptr), o2("ORVANE_COMMON_APPDATA", nullptr);
    EXPECT_EQ(UserAppDataDir(), "/home/u/.config");
    EXPECT_EQ(CommonAppDataDir(), "/home/u/.local/share");
    {
        EnvGuard a("ORVANE_USER_APPDATA", "/t/app/"), b("ORVANE_COMMON_APPDATA", "/t/common");
        EXPECT_EQ(UserAppDataDir(), "/t/app");
        EXPECT_EQ(CommonAppDataDir(), "/t/common");
    }
    {
        EnvGuard a("XDG_CONFIG_HOME", "/x/c"), b("XDG_DATA_HOME", "/x/d");
        EXPECT_EQ(UserAppDataDir(), "/x/c");
        EXPECT_EQ(CommonAppDataDir(), "/x/d");
    }
}

TEST(Paths, ExecutableDirIsTheTestBinaryFolder) {
    // The override is unset first so /proc/self/exe is read. This depends on the test binary being
    // named platform_paths_tests.
    EnvGuard e("ORVANE_EXE_DIR", nullptr);
    EXPECT_TRUE(std::filesystem::exists(ExecutableDir() + "/platform_paths_tests"));
    EnvGuard o("ORVANE_EXE_DIR", "/opt/x/");
    EXPECT_EQ(ExecutableDir(), "/opt/x");
}

TEST(Paths, DriveMappingAndMask) {
    auto tmp = std::filesystem::temp_directory_path() / "paths_drive_test";
    // Removed first so that D's folder is missing for the first mask check. The mask then goes
    // from 0x4 to 0xC once the folder is created.
    std::filesystem::remove_all(tmp);
    EnvGuard home("HOME", "/home/u");
    EnvGuard d("ORVANE_DRIVE_D", tmp.c_str());
    EnvGuard c("ORVANE_DRIVE_C", nullptr);
    EXPECT_EQ(LogicalDriveMask(), 1u << 2);  // D's folder is missing
    std::filesystem::create_directories(tmp);
    EXPECT_EQ(LogicalDriveMask(), (1u << 2) | (1u << 3));
    EXPECT_EQ(MapWindowsPath("D:\\Pellory\\2024"), tmp.string() + "/Pellory/2024");
    EXPECT_EQ(MapWindowsPath("c:\\x"), "/home/u/x");
    EXPECT_EQ(MapWindowsPath("rel\\a.jpg"), "rel/a.jpg");
    EXPECT_EQ(MapWindowsPath("Q:\\a"), "Q:/a");
    EXPECT_EQ(DriveFolder('q'), "");
    std::filesystem::remove_all(tmp);
}

TEST(Paths, JoinPath) {
    EXPECT_EQ(JoinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_EQ(JoinPath("/", "b"), "/b");
}
