/*
 * Gives each test its own empty folder, named from the process id, suite and test name, under
 * SUITE_TEST_TMP when that is set and non-empty, otherwise under the system temporary folder. The
 * folder is cleared and created on construction and removed on destruction.
 */
#pragma once
// A fresh, empty folder per test under the test tree's temporary folder, removed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TestDir {
public:
    TestDir() {
        const char* root = std::getenv("SUITE_TEST_TMP");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps parallel test processes apart. Without test info the name ends in
        // "x".
        std::string name = std::string("settings_") + std::to_string(::getpid()) + "_" +
                           (info ? std::string(info->test_suite_name()) + "_" + info->name() : "x");
        // Parameterised suite and test names contain '/', which would otherwise nest the folder.
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = (root && *root ? std::filesystem::path(root) : std::filesystem::temp_directory_path()) / name;
        // Clears whatever an earlier run with the same name left behind.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TestDir() {
        std::error_code ec;
        // The error_code overload reports failure instead of throwing, so the destructor cannot
        // throw.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return (path_ / rel).string(); }

private:
    std::filesystem::path path_;
};
