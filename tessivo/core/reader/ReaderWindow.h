#pragma once
// Where the reader thread delivers its messages: the main window, reached across threads.
#include <cstdint>

class ReaderWindow {
public:
    virtual ~ReaderWindow() = default;
    // Delivers msg (with lParam) and waits until the main window has handled it, so the window may read
    // the reader's card record meanwhile. False when the window no longer takes messages (it is closing):
    // the message was then not handled.
    virtual bool SendMessage(uint32_t msg, int64_t lParam) = 0;
    // Queues msg for the main window without waiting.
    virtual void PostMessage(uint32_t msg, int64_t lParam) = 0;
};
