// Bytes arriving on a message-bus connection: the input after its first byte is the stream, delivered in
// chunks of (first byte % 64) + 1 bytes as reads would hand it out. After every chunk the window's side
// takes requests off its buffer until none is whole, as BusWindow does, and a sender's side takes the
// reply the same way. A frame taken must be exactly the bytes it came from; an incomplete or bad buffer
// must be left as it was; and a stream cut into chunks must give the frames the whole stream gives.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "BusProtocol.h"
#include "FuzzSupport.h"

namespace proto = platform::winmsg::protocol;

namespace {

template <typename Frame>
using Take = std::optional<Frame> (*)(std::string&, bool&);

std::string Encode(const proto::Request& r) {
    return proto::EncodeRequest(r);
}
std::string Encode(const proto::Reply& r) {
    return proto::EncodeReply(r);
}

bool Same(const proto::Request& a, const proto::Request& b) {
    return a.kind == b.kind && a.msg == b.msg && a.wParam == b.wParam && a.lParam == b.lParam &&
           a.title == b.title;
}
bool Same(const proto::Reply& a, const proto::Reply& b) {
    return a.status == b.status && a.result == b.result;
}

// Takes frames off buffer until none is whole; false once the buffer turned out bad (the connection is
// dropped then). buffer holds the stream's bytes from *taken on; *taken counts the bytes of the frames
// taken so far.
template <typename Frame>
bool Drain(std::string_view stream, size_t* taken, std::string& buffer, Take<Frame> take,
           std::vector<Frame>& frames) {
    for (;;) {
        const size_t held = buffer.size();
        bool bad = false;
        std::optional<Frame> frame = take(buffer, bad);
        if (!frame) {
            FUZZ_CHECK(buffer.size() == held && stream.compare(*taken, held, buffer) == 0);  // left as it was
            return !bad;
        }
        FUZZ_CHECK(!bad);
        FUZZ_CHECK(buffer.size() < held);
        const std::string_view consumed = stream.substr(*taken, held - buffer.size());
        *taken += consumed.size();
        FUZZ_CHECK(stream.compare(*taken, buffer.size(), buffer) == 0);  // the rest stays, in order
        // the frame's own encoding is the bytes it came from (a title past the encoder's cut aside)
        if constexpr (std::is_same_v<Frame, proto::Request>) {
            FUZZ_CHECK(consumed.size() <= 4 + proto::kMaxFrameBody);
            if (frame->title.size() <= proto::kMaxTitleBytes) FUZZ_CHECK(Encode(*frame) == consumed);
        } else {
            FUZZ_CHECK(Encode(*frame) == consumed);
        }
        frames.push_back(std::move(*frame));
    }
}

template <typename Frame>
void Check(std::string_view stream, size_t chunk, Take<Frame> take) {
    std::vector<Frame> whole;
    std::string buffer(stream);
    size_t wholeTaken = 0;
    const bool wholeOk = Drain(stream, &wholeTaken, buffer, take, whole);

    std::vector<Frame> pieces;
    std::string pending;
    size_t taken = 0;
    bool ok = true;
    for (size_t at = 0; at < stream.size() && ok; at += chunk) {
        pending.append(stream.substr(at, chunk));
        ok = Drain(stream, &taken, pending, take, pieces);
    }
    FUZZ_CHECK(ok == wholeOk);
    FUZZ_CHECK(pieces.size() == whole.size());
    for (size_t i = 0; i < whole.size(); ++i) FUZZ_CHECK(Same(pieces[i], whole[i]));
    if (ok) FUZZ_CHECK(taken == wholeTaken && pending == buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // the largest frame is 4 + 64 KiB; the parser copies its buffer per frame, so a longer stream only
    // repeats what shorter ones show, more slowly
    if (size < 1 || size > 72 * 1024) return 0;
    const size_t chunk = data[0] % 64 + 1;
    const std::string_view stream = fuzz::Bytes(data + 1, size - 1);
    Check<proto::Request>(stream, chunk, &proto::TakeRequest);
    Check<proto::Reply>(stream, chunk, &proto::TakeReply);
    return 0;
}
