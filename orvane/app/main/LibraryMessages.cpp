/*
 * Routes FFmpeg's log lines to the debug output through a log callback, and sends the C++ standard
 * streams to the debug output as well.
 */
#include "main/LibraryMessages.h"

#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "DebugOutput.h"
#include "DebugOutputStreamBuf.h"

namespace {

void FfmpegToDebugOutput(void* context, int level, const char* format, va_list args) {
    if (level > av_log_get_level()) return;
    // the line prefix ("[wmv2 @ 0x...] ") depends on whether the previous piece ended its line
    static std::mutex lock;
    static int printPrefix = 1;
    char line[1024];
    // One lock held across formatting and printing keeps lines from different threads apart and
    // guards printPrefix.
    std::lock_guard<std::mutex> guard(lock);
    va_list copy;
    // Formatting uses a copy so the caller's va_list is left unconsumed.
    va_copy(copy, args);
    av_log_format_line2(context, level, format, copy, line, sizeof line, &printPrefix);
    va_end(copy);
    platform::DebugPrint("%s", line);
}

}  // namespace

void SendLibraryMessagesToDebugOutput() {
    av_log_set_callback(FfmpegToDebugOutput);
    platform::SendStandardStreamsToDebugOutput();
}
