#pragma once
// The message bus between the windows of the programs: the Linux stand-in for finding a top-level
// window by its title and sending or posting it a window message (msg, wParam, lParam).
//
// A window takes part by registering its title with a BusWindow (BusWindow.h). Other programs, or other
// threads of the same program, then find it with FindWindow and talk to it:
//   SendMessage   request and reply: the window's handler runs on the window's thread and its result
//                 comes back; the caller waits at most `timeout`. Sent to a window of the calling thread
//                 the handler is called directly, as a window procedure would be.
//   PostMessage   no reply: the message is queued for the window and the caller goes on.
//   BringToFront  asks the window to show itself in front of the others (without moving or resizing it).
// Every call checks that the window still has the title it was found by, so a message never reaches
// a window that has since changed its title. Both ends check that the peer runs under the same user,
// and the sockets live in the per-user folder of BusFolder.h.
//
// The client calls use plain sockets and need no event loop; they may be called from any thread.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::winmsg {

// A window found on the bus: the socket it listens on and the title it was found by.
struct WindowHandle {
    std::string socketPath;
    std::string title;
};

// The default wait of SendMessage: a window that does not answer within 3 s counts as not answering.
inline constexpr std::chrono::milliseconds kDefaultSendTimeout{3000};

// A window registered with exactly this title (UTF-8, compared byte for byte), or nullopt when there
// is none. With several such windows one of them is returned. Sockets left behind by programs that
// ended are skipped and cleared away.
std::optional<WindowHandle> FindWindow(const std::string& title);

// Sends a message and waits for the handler's result; nullopt when the window is gone, has another title
// now, or did not answer within the timeout.
std::optional<int64_t> SendMessage(const WindowHandle& window, uint32_t msg, int64_t wParam, int64_t lParam,
                                   std::chrono::milliseconds timeout = kDefaultSendTimeout);
// Queues a message for the window; false when it could not be delivered to the window's socket.
bool PostMessage(const WindowHandle& window, uint32_t msg, int64_t wParam, int64_t lParam);
// Asks the window to come to the front; false when the request could not be delivered.
bool BringToFront(const WindowHandle& window);

// The file name prefix of the sockets of windows titled `title` (a hash of the title).
std::string TitleKey(const std::string& title);

// Removes from folder (a bus folder, as BusFolder() gives it) the sockets that programs ended without a
// chance to remove them (SIGKILL, a crash) left: only entries named as the bus names its sockets whose
// program no longer runs, only sockets of this user (a link is not followed), and only those that refuse
// connections. A window's first registration in a program does it, once per bus folder. The socket of a
// program that still runs is left alone.
void RemoveEndedProgramsSockets(const std::string& folder);

}  // namespace platform::winmsg
