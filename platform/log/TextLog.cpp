/*
 * Formats printf-style lines through the line log and maps its result to an int.
 */
#include "TextLog.h"

int CTextLog::Write(const char* format, ...) {
    va_list args;
    va_start(args, format);
    auto r = log_.WriteV(format, args);
    va_end(args);
    using R = platform::LineLog::WriteResult;
    // Every other result, each a failure, becomes 0.
    return (r == R::Disabled || r == R::Written) ? 1 : 0;
}
