// Writing a new file must learn the file-mode mask without setting it: while the mask is 0 for a moment,
// a file another thread creates gets mode 0666. This program replaces umask() by one that counts the
// calls (and passes them on), so any call made by the writers shows.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FileWrites.h"

namespace {
std::atomic<int> g_umaskCalls{0};
}  // namespace

extern "C" mode_t umask(mode_t mask) {
    using Real = mode_t (*)(mode_t);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "umask"));
    ++g_umaskCalls;
    return real(mask);
}

namespace fs = std::filesystem;

TEST(Umask, NewFilesTakeTheMaskWithoutItEverBeingChanged) {
    const char* root = std::getenv("SUITE_TEST_TMP");
    const fs::path dir = (root && *root ? fs::path(root) : fs::temp_directory_path()) /
                         ("umask_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const mode_t old = ::umask(027);
    g_umaskCalls = 0;

    EXPECT_EQ(platform::CurrentUmask(), 027u);
    ASSERT_TRUE(platform::AtomicReplaceFile((dir / "a.ini").string(), "x"));
    {
        platform::ReplacingFile file((dir / "b.xml").string());
        ASSERT_TRUE(file.Valid());
        ASSERT_TRUE(file.Commit());
    }
    ASSERT_TRUE(platform::MakeFolders((dir / "sub").string(), platform::FileAccess::Default));
    const int calls = g_umaskCalls;
    ::umask(old);

    EXPECT_EQ(calls, 0);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat((dir / "b.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat((dir / "sub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    fs::remove_all(dir);
}
