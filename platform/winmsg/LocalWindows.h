#pragma once
// The bus windows of this process, so that a send to a window of the calling thread calls its handler
// directly instead of waiting on a socket that thread itself would have to serve. Internal to the bus.
#include <cstdint>
#include <string>

#include "MessageBus.h"

namespace platform::winmsg {

enum class LocalCall {
    NotLocal,    // not a window of the calling thread: go through the socket
    Handled,     // the handler ran; result holds its answer
    OtherTitle,  // the window of the calling thread has another title now
};

LocalCall CallLocalWindow(const WindowHandle& window, uint32_t msg, int64_t wParam, int64_t lParam,
                          int64_t& result);
// True when a window of this process listens on socketPath under this title.
bool LocalWindowHasTitle(const std::string& socketPath, const std::string& title);

}  // namespace platform::winmsg
