#pragma once
// Folders for the tests that write files, under the test temporary root (SUITE_TEST_TMP, else the system
// temporary folder).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

namespace testsupport {

// Fixture base: a fresh folder for each test, named prefix + process id + "_" + suite name + "_" + test
// name with every '/' of those names (parameterised tests) made '_', so runs of one test in several
// build trees at once do not share it. It is emptied before the test and removed after it.
class TestFolder : public ::testing::Test {
protected:
    explicit TestFolder(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        const char* root = std::getenv("SUITE_TEST_TMP");
        std::filesystem::path base = root ? root : std::filesystem::temp_directory_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            prefix_ + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        dir_ = base / name;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;

private:
    std::string prefix_;
};

// A fresh, empty folder prefix + process id + "_" + name (an empty SUITE_TEST_TMP counts as unset), for
// helpers that live beyond one test; the caller removes it.
inline std::filesystem::path FreshProcessFolder(const std::string& prefix, const std::string& name) {
    const char* root = std::getenv("SUITE_TEST_TMP");
    std::filesystem::path base =
        root && *root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
    std::filesystem::path p = base / (prefix + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// Writes s and a newline to p, creating its parent folders.
inline void WriteText(const std::filesystem::path& p, const std::string& s) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << s << "\n";
}

}  // namespace testsupport
