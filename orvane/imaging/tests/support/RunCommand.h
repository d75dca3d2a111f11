#pragma once
// Runs a shell command from a test.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testsupport {

// Runs a shell command and returns its standard output (empty when it fails to start); *exitCode, when
// given, receives its exit status (-1 when it did not exit normally).
inline std::string RunCommand(const std::string& command, int* exitCode = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int status = pclose(pipe);
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

}  // namespace testsupport
