#pragma once
// Carries the reader thread's messages to the main thread. The main thread supplies `schedule`, which must
// run the work it is given on the main thread later (a queued call of its event loop; it is called from
// the reader thread), and `handler`, which handles one message there.
//   SendMessage (reader thread): schedules the handler and waits until it has run.
//   PostMessage (any thread): schedules the handler without waiting.
//   Close (main thread, before the objects the handler uses go away): nothing is handled any more. A
//   send waiting for a handler that has not started returns false at once, so closing never waits on
//   the reader thread, and a waiting reader thread never waits on a main thread that has stopped serving.
//   A handler already running (Close called from inside it) finishes and its sender gets true.
// An exception thrown by the handler is swallowed. The scheduled work keeps only shared state, so it may
// run (and do nothing) after the messenger is gone.
#include <functional>
#include <memory>

#include "reader/ReaderWindow.h"

class MainThreadMessenger final : public ReaderWindow {
public:
    using Schedule = std::function<void(std::function<void()> work)>;
    using Handler = std::function<void(uint32_t msg, int64_t lParam)>;

    MainThreadMessenger(Schedule schedule, Handler handler);
    ~MainThreadMessenger() override;  // closes

    bool SendMessage(uint32_t msg, int64_t lParam) override;
    void PostMessage(uint32_t msg, int64_t lParam) override;
    void Close();
    bool IsClosed() const;
    // Sends whose handler has not started yet (their senders are waiting).
    size_t WaitingSends() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    Schedule schedule_;
};
