#pragma once
// A stream buffer whose text goes to the debug output (platform::DebugPrint) line by line: for the C++
// standard streams of a windowed program, into which libraries write their warnings (OpenCV's log, for
// one, writes to std::cerr and std::cout). Text without a line end is passed on when the stream is
// flushed. Thread-safe: one lock around the buffer.
#include <mutex>
#include <streambuf>
#include <string>

namespace platform {

class DebugOutputStreamBuf : public std::streambuf {
protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    // Appends text and passes every whole line on; the lock is held.
    void Append(const char* text, size_t count);
    void PassOn(const std::string& text);

    std::mutex lock_;
    std::string pending_;
};

// Sends std::cout, std::cerr and std::clog to the debug output for the rest of the process (the buffer
// lives as long as the process). Call on one thread before other threads write to those streams.
void SendStandardStreamsToDebugOutput();

}  // namespace platform
