#pragma once
// The reader's device test: SAM number, IINSNDN number and a card read, each reported as one line of the
// config page's test box. Runs on the main thread while the reader thread waits in WM_READER_TEST.
#include <string>
#include <vector>

#include "reader/TTessivo.h"

struct DeviceTestLine {
    std::string text;     // UTF-8
    bool failed = false;  // shown in red
};

// Runs the test on the reader's port. portStatus is the text of the port status line: when it reads
// "端口打开失败" no reader was found and the test stops at once. Lines: "测试结果:", then one line per
// step (its detail, followed by "调用结果：" and the result text unless that text means success); a failed
// step ends the test with an empty line, a passed test ends with "测试结果:检测成功". CloseComm ends
// every test.
std::vector<DeviceTestLine> RunDeviceTest(TTessivo& reader, const std::string& portStatus);
