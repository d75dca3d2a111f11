#pragma once
// One Qt application object for a whole test program, created before the first test and deleted before
// static destruction begins, so Qt's caches (fonts among them) go with it. Include once per test program.
#include <gtest/gtest.h>

#include <QApplication>

namespace testsupport {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char arg0[] = "suite_tests";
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

[[maybe_unused]] inline auto* const kQtAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace testsupport
