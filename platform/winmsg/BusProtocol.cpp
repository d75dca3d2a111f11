/*
 * Turns bus requests and replies into length-prefixed little-endian frames, and takes them back
 * off a receive buffer. The encoders build a body that starts with the magic and version, then
 * Frame puts the length in front. TakeRequest and TakeReply work on a copy of the buffer. TakeBody
 * splits one frame off the copy, HeaderOk checks the magic and version, and each taker then checks
 * its own fixed layout.
 */
#include "BusProtocol.h"

#include <cstring>

namespace platform::winmsg::protocol {

namespace {

constexpr char kMagic[4] = {'W', 'M', 'S', 'G'};
constexpr uint8_t kVersion = 1;
// The magic, version, kind, title length, msg, wParam and lParam come to 28 bytes before the
// title.
constexpr size_t kRequestFixed = 4 + 1 + 1 + 2 + 4 + 8 + 8;
// The magic, version, status and result come to 14 bytes.
constexpr size_t kReplySize = 4 + 1 + 1 + 8;

// Appends the low `bytes` bytes of v, least significant first, and drops the higher ones: a 2-byte
// length of 300 goes out as 0x2c, 0x01.
void PutLe(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint64_t GetLe(const char* p, int bytes) {
    uint64_t v = 0;
    // The unsigned char cast keeps a byte above 0x7f from sign-extending into the higher bits.
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

std::string Frame(const std::string& body) {
    std::string out;
    PutLe(out, body.size(), 4);
    return out + body;
}

// The body of the first frame in buffer; nullopt while incomplete, bad when its length is impossible.
std::optional<std::string> TakeBody(std::string& buffer, bool& bad) {
    bad = false;
    if (buffer.size() < 4) return std::nullopt;
    const uint64_t length = GetLe(buffer.data(), 4);
    // Checked before the rest arrives, so a huge length prefix is refused at once instead of being
    // buffered up to.
    if (length > kMaxFrameBody) {
        bad = true;
        return std::nullopt;
    }
    if (buffer.size() < 4 + length) return std::nullopt;
    std::string body = buffer.substr(4, length);
    buffer.erase(0, 4 + length);
    return body;
}

bool HeaderOk(const std::string& body) {
    return body.size() >= 5 && std::memcmp(body.data(), kMagic, 4) == 0 &&
           static_cast<uint8_t>(body[4]) == kVersion;
}

}  // namespace

std::string EncodeRequest(const Request& request) {
    // The cut keeps the length within its 2-byte field and the body within kMaxFrameBody (28 +
    // 4096 bytes).
    const std::string_view title =
        std::string_view(request.title).substr(0, std::min(request.title.size(), kMaxTitleBytes));
    std::string body(kMagic, 4);
    PutLe(body, kVersion, 1);
    PutLe(body, static_cast<uint8_t>(request.kind), 1);
    PutLe(body, title.size(), 2);
    PutLe(body, request.msg, 4);
    PutLe(body, static_cast<uint64_t>(request.wParam), 8);
    PutLe(body, static_cast<uint64_t>(request.lParam), 8);
    body.append(title);
    return Frame(body);
}

std::string EncodeReply(const Reply& reply) {
    std::string body(kMagic, 4);
    PutLe(body, kVersion, 1);
    PutLe(body, static_cast<uint8_t>(reply.status), 1);
    PutLe(body, static_cast<uint64_t>(reply.result), 8);
    return Frame(body);
}

std::optional<Request> TakeRequest(std::string& buffer, bool& bad) {
    std::string copy = buffer;
    std::optional<std::string> body = TakeBody(copy, bad);
    if (!body) return std::nullopt;
    const char* p = body->data();
    if (!HeaderOk(*body) || body->size() < kRequestFixed) {
        bad = true;
        return std::nullopt;
    }
    const auto kind = static_cast<uint8_t>(p[5]);
    const size_t titleLength = GetLe(p + 6, 2);
    // Accepts only kinds 1 to 3, and the body must be exactly the fixed part plus the title, with
    // no bytes left over.
    if (kind < 1 || kind > 3 || body->size() != kRequestFixed + titleLength) {
        bad = true;
        return std::nullopt;
    }
    Request r;
    r.kind = static_cast<Kind>(kind);
    r.msg = static_cast<uint32_t>(GetLe(p + 8, 4));
    r.wParam = static_cast<int64_t>(GetLe(p + 12, 8));
    r.lParam = static_cast<int64_t>(GetLe(p + 20, 8));
    r.title.assign(p + kRequestFixed, titleLength);
    // The buffer is replaced only after every check passed, so incomplete or bad input leaves the
    // caller's buffer as it was.
    buffer = std::move(copy);
    return r;
}

std::optional<Reply> TakeReply(std::string& buffer, bool& bad) {
    std::string copy = buffer;
    std::optional<std::string> body = TakeBody(copy, bad);
    if (!body) return std::nullopt;
    // A status above 1 is refused, so the cast below only ever yields a named Status.
    if (!HeaderOk(*body) || body->size() != kReplySize || static_cast<uint8_t>((*body)[5]) > 1) {
        bad = true;
        return std::nullopt;
    }
    Reply r;
    r.status = static_cast<Status>((*body)[5]);
    r.result = static_cast<int64_t>(GetLe(body->data() + 6, 8));
    buffer = std::move(copy);
    return r;
}

}  // namespace platform::winmsg::protocol
