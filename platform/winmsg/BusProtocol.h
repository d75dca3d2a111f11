#pragma once
// The bytes on a bus connection. Each request and each reply is one frame: a 32-bit length (little
// endian) of the body that follows, at most kMaxFrameBody bytes.
//   request body: "WMSG", version 1, kind (1 send, 2 post, 3 bring to front), 16-bit title length,
//                 32-bit msg, 64-bit wParam, 64-bit lParam, the title (UTF-8) the sender looked for
//   reply body:   "WMSG", version 1, status (0 handled, 1 the window has another title), 64-bit result
// A send is answered with one reply; posts and bring-to-front requests are not answered.
// The window checks the title, so a socket that now belongs to another window never gets the message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::winmsg::protocol {

enum class Kind : uint8_t { Send = 1, Post = 2, BringToFront = 3 };
enum class Status : uint8_t { Handled = 0, OtherTitle = 1 };

inline constexpr uint32_t kMaxFrameBody = 64 * 1024;
inline constexpr size_t kMaxTitleBytes = 4096;

struct Request {
    Kind kind = Kind::Send;
    uint32_t msg = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;
    std::string title;
};

struct Reply {
    Status status = Status::Handled;
    int64_t result = 0;
};

// Whole frames, length prefix included. A title longer than kMaxTitleBytes is cut.
std::string EncodeRequest(const Request& request);
std::string EncodeReply(const Reply& reply);

// Takes one whole frame off the front of buffer. nullopt with buffer untouched when the frame is not
// complete yet; `bad` is set (and buffer left alone) when the data can never form a valid frame.
std::optional<Request> TakeRequest(std::string& buffer, bool& bad);
std::optional<Reply> TakeReply(std::string& buffer, bool& bad);

}  // namespace platform::winmsg::protocol
