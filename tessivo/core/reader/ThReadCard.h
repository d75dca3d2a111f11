#pragma once
// The reader thread: polls the card reader and hands every result to the main window.
//
// One pass of its loop (mode 1, reading enabled): open the reader's port, or scan for a reader when that
// fails (sending WM_READER_RESULT 0 when none answers); read a card and send WM_READER_RESULT with the
// result (1 read, 2 no card); after a good read, read the extra address and send WM_CARD_COMPLETE. There
// is no pause between passes while reading is enabled. In mode 0 a pass only sends WM_READER_TEST.
// The messages are sent synchronously: the main window reads Reader() (its card, port and SAM number)
// only while the thread waits for it. The loop ends when Terminate() is called, when a fatal reader error
// sets ReaderAborted, when a send is refused (the window is closing) or when an exception escapes; the
// thread then frees the reader (and with it the SDK) and posts WM_READER_STOPPED.
//
// Platform decisions: the thread runs in the normal scheduling class, as the program's other threads do.
// Linux's idle class is no idle thread priority: beside one busy program on its core such a thread gets
// almost no time, so cards would wait seconds to be read and the exit would wait as long for the thread.
// A read waits on the reader itself; the polling takes its share of the core like any program's work.
// While reading is disabled the loop sleeps on a condition until reading is enabled again or the thread
// is told to end.
//
// Threads: Create, SetReadingEnabled, SetMode, Terminate and Join may be called from any thread; the
// window's handlers may use Reader() only while handling a message of this thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "reader/ReaderWindow.h"
#include "reader/TTessivo.h"

class ThReadCard {
public:
    static constexpr int kModeTest = 0;
    static constexpr int kModeRead = 1;

    // Takes the reader (its SDK loaded) and starts the thread in mode 1 with reading disabled.
    // `window` must outlive the thread (until Join returns).
    ThReadCard(std::unique_ptr<TTessivo> reader, ReaderWindow& window);
    // Terminates and joins.
    ~ThReadCard();
    ThReadCard(const ThReadCard&) = delete;
    ThReadCard& operator=(const ThReadCard&) = delete;

    // Also wakes a thread that sleeps while reading is off, so test mode starts at once.
    void SetMode(int mode);
    int Mode() const { return mode_; }
    // The reading switch of the main window's pages: on while the readcard page is in use.
    void SetReadingEnabled(bool on);
    bool ReadingEnabled() const { return reading_; }
    // Asks the loop to end after the step it is in; does not wait.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Waits for the thread to end. Close the window's messenger first (or Terminate after it stopped
    // serving), so the thread is not left waiting in a send.
    void Join();
    // True once the thread has ended (the reader is freed then).
    bool Finished() const { return finished_; }
    // Waits up to `timeout` until the thread sleeps because reading is off; true when it does.
    bool WaitUntilSleeping(std::chrono::milliseconds timeout);

    // The reader; see the thread rules above. Null once the thread has ended.
    TTessivo* Reader() const { return reader_.get(); }

private:
    void Execute();
    // Waits while reading is off; false when the thread is to end.
    bool WaitForReading();
    bool Send(uint32_t msg, int64_t lParam);

    std::unique_ptr<TTessivo> reader_;
    ReaderWindow& window_;
    std::atomic<int> mode_{kModeRead};
    std::atomic<bool> reading_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::condition_variable sleepingChanged_;
    bool sleeping_ = false;  // guarded by wakeMutex_
    std::thread thread_;
};
