#pragma once
// The TCP remote-camera protocol: requests the source sends and the replies it reads. Pure functions over
// bytes (no sockets, no decoding), so every reply a peer can send may be fed to them directly.
//
// All integers on the wire are 32-bit little-endian.
// - Record: type, payload length, payload bytes.
// - Request: a 4-byte length field holding the body's length as ASCII decimal digits, padded with NULs,
//   then the body: one record and the channel trailer (a record whose type is the channel number, length
//   4, payload four spaces). A body has at most 40 bytes.
// - Reply: a 12-byte length field (ASCII decimal digits, ended at the first non-digit), then that many
//   bytes of records one after the other.
//
// Request types and the reply records they expect: 0 list the frame sizes (type 0 records "W*H"); 1 the
// next frame (a type 1 record holding a JPEG); 2 set the frame size ("%d*%d"); 3 read a camera control
// ("%d", reply type 3 "%d:%d:%d:%d:%d:%d"); 4 set a camera control ("%d:%d"); 5 read a proc-amp property
// ("%d", reply type 5 as type 3); 6 set a proc-amp property ("%d:%d"). The six values are minimum,
// maximum, step, default, flags, current.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tcpremote {

inline constexpr int kDefaultPort = 6000;

enum RecordType : int32_t {
    kListSizes = 0,
    kFrame = 1,
    kSetSize = 2,
    kGetCameraControl = 3,
    kSetCameraControl = 4,
    kGetProcAmp = 5,
    kSetProcAmp = 6,
};

inline constexpr size_t kRequestLengthBytes = 4;
inline constexpr size_t kRecordHeaderBytes = 8;
inline constexpr size_t kMaxRequestBody = 40;
inline constexpr size_t kMaxPayloadText = 20;
inline constexpr size_t kReplyLengthBytes = 12;
// The reply buffers: a frame stream's and a one-shot command's. A longer reply is refused.
inline constexpr size_t kStreamReplyBytes = 3689600;
inline constexpr size_t kCommandReplyBytes = 1024;
// Longest size text ("W*H") and value text ("%d:%d:%d:%d:%d:%d") a reply may carry.
inline constexpr size_t kMaxSizeText = 11;
inline constexpr size_t kMaxValuesText = 127;

// The channel number of a channel text: "10", "11", "20" or "21"; a one-character text gets "1" appended
// ("1" -> 11, "2" -> 21). -1 for anything else.
int ChannelNumber(std::string_view text);

// The whole request (length field and body) for one command: a record of type with payload, then the
// channel trailer. Types 2..6 carry payload padded with spaces to 4 characters; every other type carries
// four spaces. False (out untouched) when the payload is longer than kMaxPayloadText.
bool BuildRequest(int32_t type, std::string_view payload, int32_t channel, std::string* out);

// The value of a reply's length field: its leading ASCII digits (none: 0). Digits past the 12th are not
// read; field may be shorter than 12 bytes.
uint64_t ParseReplyLength(const unsigned char* field, size_t size);

// What a reply carried.
struct Reply {
    std::vector<std::pair<int, int>> sizes;  // type 0 records in order
    // type 1 records: offset and length of each JPEG within the parsed bytes, in order
    std::vector<std::pair<size_t, size_t>> frames;
    bool hasCameraControl = false;  // a type 3 record (the last one counts)
    std::array<int32_t, 6> cameraControl{};
    bool hasProcAmp = false;  // a type 5 record (the last one counts)
    std::array<int32_t, 6> procAmp{};
};

// Walks the records of a reply body. False, with out cleared, for a malformed reply: a record header
// that does not fit, a negative payload length or one running past the end, a size text that is longer
// than kMaxSizeText or does not read as two numbers, a value text longer than kMaxValuesText or without
// six numbers. Records of other types are skipped.
bool ParseReply(const unsigned char* data, size_t size, Reply* out);

// A reply as it arrives: the 12-byte length field, then the body. False (out cleared) when fewer than 12
// bytes are given, the stated length is above capacity or above the bytes that follow, or the body is
// malformed; bytes past the stated length are not looked at.
bool ParseWireReply(const unsigned char* data, size_t size, size_t capacity, Reply* out);

// "%d*%d" and "%d:%d:%d:%d:%d:%d" read the way scanf reads them (blanks before a number, an optional sign,
// trailing text ignored), within size bytes; a number outside int32 fails.
bool ParseSizeText(const unsigned char* text, size_t size, int* width, int* height);
bool ParseValuesText(const unsigned char* text, size_t size, std::array<int32_t, 6>* values);

}  // namespace tcpremote
