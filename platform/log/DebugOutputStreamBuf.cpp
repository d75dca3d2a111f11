/*
 * Collects stream text in pending_ under one lock and hands whole lines to DebugPrint. For
 * example, with "ab" pending, writing "c\nd" passes "abc\n" on and keeps "d" until a newline comes
 * or sync flushes it.
 */
#include "DebugOutputStreamBuf.h"

#include <iostream>

#include "DebugOutput.h"

namespace platform {

DebugOutputStreamBuf::int_type DebugOutputStreamBuf::overflow(int_type ch) {
    // An EOF argument carries no character, so not_eof reports success without writing anything.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    std::lock_guard<std::mutex> guard(lock_);
    Append(&c, 1);
    return ch;
}

std::streamsize DebugOutputStreamBuf::xsputn(const char* text, std::streamsize count) {
    if (count <= 0) return 0;
    std::lock_guard<std::mutex> guard(lock_);
    Append(text, static_cast<size_t>(count));
    return count;
}

int DebugOutputStreamBuf::sync() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!pending_.empty()) {
        PassOn(pending_);
        pending_.clear();
    }
    return 0;
}

void DebugOutputStreamBuf::Append(const char* text, size_t count) {
    pending_.append(text, count);
    const size_t end = pending_.rfind('\n');
    if (end == std::string::npos) return;
    PassOn(pending_.substr(0, end + 1));
    pending_.erase(0, end + 1);
}

void DebugOutputStreamBuf::PassOn(const std::string& text) {
    // The text goes in as the argument to "%s", so a '%' in library text is written as it is
    // rather than read as a format.
    DebugPrint("%s", text.c_str());
}

void SendStandardStreamsToDebugOutput() {
    static auto* buffer = new DebugOutputStreamBuf;  // never deleted: streams may write until exit
    std::cout.rdbuf(buffer);
    std::cerr.rdbuf(buffer);
    std::clog.rdbuf(buffer);
}

}  // namespace platform
