/*
 * Runs the reader loop on its own thread. The setters change shared flags under wakeMutex_ and
 * notify wake_, so a WaitForReading asleep on it rechecks its condition. Each result reaches the
 * window through Send. When the loop ends, the thread frees the reader and posts
 * WM_READER_STOPPED.
 */
#include "reader/ThReadCard.h"

#include "TessivoMessages.h"

ThReadCard::ThReadCard(std::unique_ptr<TTessivo> reader, ReaderWindow& window)
    : reader_(std::move(reader)), window_(window) {
    thread_ = std::thread([this] { Execute(); });
}

ThReadCard::~ThReadCard() {
    Terminate();
    Join();
}

void ThReadCard::SetReadingEnabled(bool on) {
    {
        // The flag is written under the mutex, even though it is atomic, so a waiter cannot miss
        // the change between testing its condition and going to sleep.
        std::lock_guard<std::mutex> lock(wakeMutex_);
        reading_ = on;
    }
    wake_.notify_all();
}

void ThReadCard::SetMode(int mode) {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        mode_ = mode;
    }
    wake_.notify_all();
}

void ThReadCard::Terminate() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        terminated_ = true;
    }
    wake_.notify_all();
}

void ThReadCard::Join() {
    // A thread cannot join itself, so Join returns at once when called on the reader thread.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool ThReadCard::WaitForReading() {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    // Test mode also counts as awake, so switching to mode 0 ends a sleep even while reading is
    // off.
    const auto awake = [this] { return reading_ || terminated_ || mode_ == kModeTest; };
    if (!awake()) {
        // sleeping_ is set only when the thread really goes to sleep, which is what
        // WaitUntilSleeping waits for.
        sleeping_ = true;
        sleepingChanged_.notify_all();
        wake_.wait(lock, awake);
        sleeping_ = false;
    }
    return !terminated_;
}

bool ThReadCard::WaitUntilSleeping(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    return sleepingChanged_.wait_for(lock, timeout, [this] { return sleeping_; });
}

bool ThReadCard::Send(uint32_t msg, int64_t lParam) {
    // Terminate is checked first, so no new send starts after it.
    return !terminated_ && window_.SendMessage(msg, lParam);
}

void ThReadCard::Execute() {
    TTessivo& reader = *reader_;
    try {
        while (!terminated_ && !ReaderAborted) {
            // In test mode the loop sends test messages back to back, without waiting between
            // them.
            if (mode_ == kModeTest) {
                if (!Send(WM_READER_TEST, 0)) break;
                continue;
            }
            if (!WaitForReading()) break;
            // The mode may have switched to test during the sleep, so it is checked again before
            // the port is touched.
            if (mode_ == kModeTest) continue;
            if (OpenPort(reader, reader.Port) < 1 && !ScanPorts(reader)) {
                if (!Send(WM_READER_RESULT, kReaderNotFound)) break;
                continue;
            }
            const int result = ReadCard(reader);
            if (!Send(WM_READER_RESULT, result)) break;
            if (result == kCardRead) {
                ReadExtraAddress(reader);
                if (!Send(WM_CARD_COMPLETE, 0)) break;
            }
        }
    } catch (...) {
        // An exception ends the thread, and with it the program.
    }
    // The reader is freed before finished_ is set, so Finished() true means Reader() is already
    // null.
    reader_.reset();
    finished_ = true;
    window_.PostMessage(WM_READER_STOPPED, 0);
}
