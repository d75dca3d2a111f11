// The device test of the config page against the simulated reader.
#include "reader/DeviceTest.h"

#include <gtest/gtest.h>

#include "ReaderTestSupport.h"

using namespace reader_test;

namespace {

// Flattens each result line into its text, adding " [red]" when the line is marked failed, so a
// whole list of lines can be compared in one EXPECT_EQ and failed steps show in the diff.
std::vector<std::string> Texts(const std::vector<DeviceTestLine>& lines) {
    std::vector<std::string> texts;
    for (const auto& l : lines) texts.push_back(l.text + (l.failed ? " [red]" : ""));
    return texts;
}

// Each case writes a reader scenario and the port status text to pass in, then lists every line
// RunDeviceTest must return; in the "no reader" case that port status text reappears inside the
// failed line.
TEST(ReaderDeviceTest, StepsAndTheirResults) {
    struct Case {
        const char* name;
        std::string scenario;
        std::string portStatus;
        std::vector<std::string> lines;
    } cases[] = {
        {"passes",
         "[Reader]\nPort=1001\nSamId=05.01-2026 \nIinsndn=0000000000000001\n[Card1]\nName=A\nIdNumber=1\n",
         "USB口1001",
         {"测试结果:", "SAM卡号:05.01-2026", "IINSNDN号:0000000000000001", "读取身份证信息",
          "测试结果:检测成功"}},
        {"no card",
         "[Reader]\nPort=1001\nSamId=S\nIinsndn=9\n[Card1]\nStatus=128\n",
         "USB口1001",
         {"测试结果:", "SAM卡号:S", "IINSNDN号:9", "读取身份证信息调用结果：未知的WltRS.dll错误类型 [red]",
          ""}},
        {"no reader",
         "[Reader]\nPort=1001\n",
         "端口打开失败",
         {"测试结果:", "调用结果：端口打开失败,未检测到读卡机具 [red]", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh SimFolder per case points ORVANE_EXE_DIR at a new folder holding the simulated
        // SDK and this case's scenario; it is unset again when the loop body ends.
        SimFolder folder;
        folder.Scenario(c.scenario);
        TTessivo reader(1001);
        std::string message;
        ASSERT_TRUE(reader.LoadSdk(message));
        EXPECT_EQ(Texts(RunDeviceTest(reader, c.portStatus)), c.lines);
    }
}

// No SimFolder exists here and LoadSdk is never called, so the run yields three lines with the
// second marked failed, the same shape as the "no reader" case.
TEST(ReaderDeviceTest, WithoutTheSdkTheFirstStepFails) {
    TTessivo reader(1);
    const auto lines = RunDeviceTest(reader, "USB口1001");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].failed);
}

}  // namespace
