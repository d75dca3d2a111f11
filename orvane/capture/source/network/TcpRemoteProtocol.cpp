/*
 * Builds the remote-camera requests and parses its replies, working only on bytes. A request is
 * the ASCII length field, one command record and the channel trailer, each integer written with
 * PutInt32. A reply goes through ParseWireReply, which checks the 12-byte length field and passes
 * the body to ParseReply. ParseReply reads each record header with GetInt32 and the text payloads
 * through ReadNumber and ReadLiteral. Frames are kept as offsets into the caller's buffer and are
 * not copied.
 */
#include "source/network/TcpRemoteProtocol.h"

namespace tcpremote {

namespace {

void PutInt32(std::string* out, int32_t value) {
    char bytes[4];
    const uint32_t u = static_cast<uint32_t>(value);
    // Lowest byte first; the uint32_t cast makes the shifts work on two's-complement bits, so -1
    // gives FF FF FF FF.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    out->append(bytes, 4);
}

int32_t GetInt32(const unsigned char* at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d" at *pos: blanks, an optional sign, at least one digit, within int32.
bool ReadNumber(const unsigned char* text, size_t size, size_t* pos, int32_t* value) {
    size_t p = *pos;
    while (p < size && IsBlank(text[p])) ++p;
    bool negative = false;
    if (p < size && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    const size_t first = p;
    int64_t v = 0;
    while (p < size && text[p] >= '0' && text[p] <= '9') {
        v = v * 10 + (text[p] - '0');
        // Stopping once past 2^31 keeps v from overflowing on long digit runs; 2147483648 itself
        // passes here because "-2147483648" fits in int32.
        if (v > int64_t{2147483648}) return false;
        ++p;
    }
    if (p == first) return false;
    if (negative) v = -v;
    // The sign is applied only now, so "2147483648" without a minus fails here.
    if (v > int64_t{2147483647}) return false;
    *value = static_cast<int32_t>(v);
    *pos = p;
    return true;
}

bool ReadLiteral(const unsigned char* text, size_t size, size_t* pos, char literal) {
    if (*pos >= size || text[*pos] != static_cast<unsigned char>(literal)) return false;
    ++*pos;
    return true;
}

}  // namespace

int ChannelNumber(std::string_view text) {
    std::string channel(text);
    // "2" becomes "21"; an empty text stays empty and gives -1.
    if (channel.size() == 1) channel += '1';
    if (channel == "10") return 10;
    if (channel == "11") return 11;
    if (channel == "20") return 20;
    if (channel == "21") return 21;
    return -1;
}

bool BuildRequest(int32_t type, std::string_view payload, int32_t channel, std::string* out) {
    if (payload.size() > kMaxPayloadText) return false;
    std::string text;
    if (type >= kSetSize && type <= kSetProcAmp) {
        text.assign(payload);
        // Short payloads are padded with spaces, so "7" goes out as "7   ".
        if (text.size() < 4) text.resize(4, ' ');
    } else {
        text = "    ";
    }
    std::string body;
    PutInt32(&body, type);
    PutInt32(&body, static_cast<int32_t>(text.size()));
    body += text;
    PutInt32(&body, channel);
    PutInt32(&body, 4);
    body += "    ";

    // Example: type 2 with "640*480" gives a body of 8 + 7 + 12 = 27 bytes, so the field is "27"
    // followed by two NULs. Bodies are at most 40 bytes, so the digits always fit.
    std::string length = std::to_string(body.size());
    length.resize(kRequestLengthBytes, '\0');
    *out = length + body;
    return true;
}

uint64_t ParseReplyLength(const unsigned char* field, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size && i < kReplyLengthBytes; ++i) {
        // "120" followed by a NUL gives 120; a field starting with a non-digit gives 0.
        if (field[i] < '0' || field[i] > '9') break;
        value = value * 10 + (field[i] - '0');
    }
    return value;
}

bool ParseSizeText(const unsigned char* text, size_t size, int* width, int* height) {
    size_t pos = 0;
    int32_t w = 0, h = 0;
    if (!ReadNumber(text, size, &pos, &w) || !ReadLiteral(text, size, &pos, '*') ||
        !ReadNumber(text, size, &pos, &h))
        return false;
    *width = w;
    *height = h;
    return true;
}

bool ParseValuesText(const unsigned char* text, size_t size, std::array<int32_t, 6>* values) {
    std::array<int32_t, 6> read{};
    size_t pos = 0;
    for (size_t i = 0; i < read.size(); ++i) {
        if (i > 0 && !ReadLiteral(text, size, &pos, ':')) return false;
        if (!ReadNumber(text, size, &pos, &read[i])) return false;
    }
    *values = read;
    return true;
}

bool ParseReply(const unsigned char* data, size_t size, Reply* out) {
    *out = Reply{};
    Reply reply;
    size_t offset = 0;
    while (offset < size) {
        // After this check size - offset is at least 8, so the length test below cannot wrap.
        if (size - offset < kRecordHeaderBytes) return false;
        const int32_t type = GetInt32(data + offset);
        const int32_t length = GetInt32(data + offset + 4);
        if (length < 0 || static_cast<size_t>(length) > size - offset - kRecordHeaderBytes) return false;
        const unsigned char* payload = data + offset + kRecordHeaderBytes;
        const size_t n = static_cast<size_t>(length);
        switch (type) {
            case kListSizes: {
                int w = 0, h = 0;
                if (n > kMaxSizeText || !ParseSizeText(payload, n, &w, &h)) return false;
                reply.sizes.emplace_back(w, h);
                break;
            }
            case kFrame:
                // The offset is relative to data as passed here; ParseWireReply later adds the
                // 12-byte field.
                reply.frames.emplace_back(offset + kRecordHeaderBytes, n);
                break;
            case kGetCameraControl:
            case kGetProcAmp: {
                std::array<int32_t, 6> values{};
                if (n > kMaxValuesText || !ParseValuesText(payload, n, &values)) return false;
                if (type == kGetCameraControl) {
                    reply.hasCameraControl = true;
                    reply.cameraControl = values;
                } else {
                    reply.hasProcAmp = true;
                    reply.procAmp = values;
                }
                break;
            }
            default:
                break;
        }
        offset += kRecordHeaderBytes + n;
    }
    *out = std::move(reply);
    return true;
}

bool ParseWireReply(const unsigned char* data, size_t size, size_t capacity, Reply* out) {
    *out = Reply{};
    if (size < kReplyLengthBytes) return false;
    const uint64_t length = ParseReplyLength(data, kReplyLengthBytes);
    // capacity is the caller's buffer limit; the second test rejects a stated length beyond the
    // bytes actually received.
    if (length > capacity || length > size - kReplyLengthBytes) return false;
    if (!ParseReply(data + kReplyLengthBytes, static_cast<size_t>(length), out)) return false;
    // frame offsets count from the start of data
    for (auto& frame : out->frames) frame.first += kReplyLengthBytes;
    return true;
}

}  // namespace tcpremote
