#pragma once
// One QApplication for a whole test program of the application layer, created before the first test and
// destroyed before static destruction begins. Include once per test program; runs offscreen.
#include <gtest/gtest.h>

#include <QApplication>

namespace apptest {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char arg0[] = "orvane_app_tests";
        static char* argv[] = {arg0, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] inline auto* const kAppEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace apptest
