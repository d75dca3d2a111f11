// The TCP remote-camera protocol's requests and replies as bytes, hostile replies included; and every
// input of the reply fuzzer's seed corpus replayed through the parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "source/network/TcpRemoteProtocol.h"

using namespace tcpremote;

namespace {

// Writes v little-endian, low byte first. The cast to uint32_t makes the shifts well defined for
// negatives: -8 becomes F8 FF FF FF.
std::string Int32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

// A record is an 8-byte header (type, then payload length) followed by the payload, so Record(1,
// "JPEG") is 12 bytes.
std::string Record(int32_t type, const std::string& payload) {
    return Int32(type) + Int32(static_cast<int32_t>(payload.size())) + payload;
}

// Every request ends with this 12-byte record, whose type field carries the channel number.
std::string Trailer(int32_t channel) {
    return Record(channel, "    ");
}

bool Parse(const std::string& body, Reply* reply) {
    return ParseReply(reinterpret_cast<const unsigned char*>(body.data()), body.size(), reply);
}

// A request is a four-byte decimal length field, NUL-padded, followed by a body record and the
// trailer. For kFrame the body is 12 + 12 = 24 bytes, so the field reads "24\0\0" and the request
// is 28 bytes in all.
TEST(TcpProtocol, RequestsAreLengthFieldRecordAndTrailer) {
    struct Row {
        int32_t type;
        const char* payload;
        int32_t channel;
        std::string body;
    };
    // Each row pairs a request constant with the record type it goes out as: kFrame sends type 1,
    // kListSizes 0, kGetProcAmp 5, kSetSize 2, kSetCameraControl 4 and kSetProcAmp 6. Payloads
    // shorter than four characters are padded with spaces to four, as "0" becomes "0   ".
    const Row rows[] = {
        {kFrame, "", 10, Record(1, "    ") + Trailer(10)},
        {kListSizes, "", 21, Record(0, "    ") + Trailer(21)},
        {kListSizes, "ignored", 11, Record(0, "    ") + Trailer(11)},  // types 0 and 1 carry four spaces
        {kGetProcAmp, "0", 20, Record(5, "0   ") + Trailer(20)},
        {kSetSize, "1600*1200", 10, Record(2, "1600*1200") + Trailer(10)},
        {kSetCameraControl, "4:-3", 10, Record(4, "4:-3") + Trailer(10)},
        {kSetProcAmp, "12345678901234567890", 10, Record(6, "12345678901234567890") + Trailer(10)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.payload);
        std::string request;
        ASSERT_TRUE(BuildRequest(row.type, row.payload, row.channel, &request));
        ASSERT_LE(row.body.size(), kMaxRequestBody);
        std::string field = std::to_string(row.body.size());
        // Pads the decimal count with NULs to the four bytes of the field.
        field.resize(4, '\0');
        EXPECT_EQ(field + row.body, request);
    }
    std::string frame;
    ASSERT_TRUE(BuildRequest(kFrame, "", 10, &frame));
    EXPECT_EQ(std::string("24\0\0", 4), frame.substr(0, 4));
    EXPECT_EQ(28u, frame.size());

    // The sentinel shows that a refused request leaves its output string as it was.
    std::string untouched = "keep";
    EXPECT_FALSE(BuildRequest(kSetProcAmp, "-2147483648:-2147483648", 10, &untouched));  // 23 > 20 bytes
    EXPECT_EQ("keep", untouched);
}

TEST(TcpProtocol, ChannelTexts) {
    // Only the four two-digit channels map to themselves, "1" and "2" map to 11 and 21, and any
    // other text gives -1.
    const std::pair<const char*, int> rows[] = {{"10", 10}, {"11", 11}, {"20", 20}, {"21", 21}, {"1", 11},
                                                {"2", 21},  {"3", -1},  {"", -1},   {"12", -1}, {"100", -1}};
    for (const auto& [text, number] : rows) EXPECT_EQ(number, ChannelNumber(text)) << text;
}

// Up to 12 leading ASCII digits are read, stopping at the first non-digit. A leading sign, a blank
// or an empty field gives 0.
TEST(TcpProtocol, ReplyLengthFieldIsItsLeadingDigits) {
    const std::pair<std::string, uint64_t> rows[] = {
        {std::string("24\0\0\0\0\0\0\0\0\0\0", 12), 24},
        {"000000001024", 1024},
        {"12ab34567890", 12},
        {"-00000000005", 0},
        {" 12345678901", 0},
        {"999999999999", 999999999999ull},
        {"1234567890123", 123456789012ull},  // a 13th digit is not read
        {"", 0},
    };
    for (const auto& [field, value] : rows)
        EXPECT_EQ(value, ParseReplyLength(reinterpret_cast<const unsigned char*>(field.data()), field.size()))
            << field;
}

TEST(TcpProtocol, WellFormedRepliesGiveSizesFramesAndValues) {
    Reply reply;
    ASSERT_TRUE(Parse(Record(0, "1600*1200") + Record(0, "640*480"), &reply));
    ASSERT_EQ(2u, reply.sizes.size());
    EXPECT_EQ(std::make_pair(1600, 1200), reply.sizes[0]);
    EXPECT_EQ(std::make_pair(640, 480), reply.sizes[1]);

    // The type-9 record is skipped, and two frames and both six-value sets come out. The procamp
    // text shows that blanks before a number and text after the sixth value are allowed.
    ASSERT_TRUE(Parse(Record(9, "skip me") + Record(1, "JPEG") + Record(1, "") +
                          Record(3, "-10:10:1:0:2:-5") + Record(5, " 1: 2:3:4:5:6 trailing") + Record(2, ""),
                      &reply));
    EXPECT_TRUE(reply.sizes.empty());
    ASSERT_EQ(2u, reply.frames.size());
    // Frames are (offset, length) into the body. The skipped record's 8-byte header and 7-byte
    // payload come first, then the frame record's own 8-byte header.
    EXPECT_EQ((std::pair<size_t, size_t>{8 + 7 + 8, 4}), reply.frames[0]);
    EXPECT_EQ(0u, reply.frames[1].second);
    ASSERT_TRUE(reply.hasCameraControl);
    EXPECT_EQ((std::array<int32_t, 6>{-10, 10, 1, 0, 2, -5}), reply.cameraControl);
    ASSERT_TRUE(reply.hasProcAmp);
    EXPECT_EQ((std::array<int32_t, 6>{1, 2, 3, 4, 5, 6}), reply.procAmp);

    // An empty body is a valid reply with no records. The reused reply comes back with no frames,
    // so parsing first clears whatever it held.
    ASSERT_TRUE(Parse("", &reply));
    EXPECT_TRUE(reply.frames.empty());
    // An 11-character size text is still accepted, and so is a value text of 106 characters.
    ASSERT_TRUE(Parse(Record(0, "12345*12345") + Record(3, std::string(100, ' ') + "1:2:3:4:5:6"), &reply));
    EXPECT_EQ(std::make_pair(12345, 12345), reply.sizes[0]);
}

TEST(TcpProtocol, HostileRepliesAreRefusedWhole) {
    const std::string good = Record(0, "640*480");
    const std::pair<const char*, std::string> rows[] = {
        {"record header cut", good + std::string("\x01\x00\x00\x00\x04", 5)},
        {"negative length", good + Int32(1) + Int32(-8) + "JPEGJPEG"},
        {"most negative length", good + Int32(1) + Int32(INT32_MIN)},
        {"length past the end", good + Int32(1) + Int32(100) + std::string(50, 'x')},
        {"length far past the end", good + Int32(0) + Int32(INT32_MAX) + "1*1"},
        {"size text over 11", Record(0, "123456*12345")},
        {"size text unreadable", Record(0, "640x480")},
        {"size text one number", Record(0, "640*")},
        {"size out of int range", Record(0, "9999999999*")},
        {"size with a NUL inside", Record(0, std::string("64\0*48", 6))},
        {"values over 127", Record(3, std::string(122, ' ') + "1:2:3:4:5:6")},
        {"five values", Record(5, "1:2:3:4:5")},
        {"value out of range", Record(3, "1:2:3:4:5:2147483648")},
        {"values with blanks before the colon", Record(3, "1 :2:3:4:5:6")},
    };
    for (const auto& [name, body] : rows) {
        SCOPED_TRACE(name);
        Reply reply;
        // The seeded size checks that a refusal clears the reply entirely, including the good size
        // parsed before the fault.
        reply.sizes.emplace_back(1, 1);
        EXPECT_FALSE(Parse(body, &reply));
        EXPECT_TRUE(reply.sizes.empty());
        EXPECT_TRUE(reply.frames.empty());
        EXPECT_FALSE(reply.hasCameraControl || reply.hasProcAmp);
    }
}

TEST(TcpProtocol, WireRepliesAreBoundedByTheirBuffer) {
    // A wire reply is a 12-byte length field followed by the body. It parses only if the field's
    // number equals the bytes that follow and the whole fits within the capacity.
    auto wire = [](const std::string& body, const std::string& field) { return field + body; };
    const std::string body = Record(1, "JPEG");
    struct Row {
        std::string bytes;
        size_t capacity;
        bool ok;
    };
    const Row rows[] = {
        {wire(body, "000000000012"), kCommandReplyBytes, true},
        {wire(body + "extra", "12"), 12, false},  // "12" then body bytes: the field is not 12 bytes of digits
        {wire(body, std::string("12\0\0\0\0\0\0\0\0\0\0", 12)), kCommandReplyBytes, true},
        {wire(body, "000000000013"), kCommandReplyBytes, false},  // states more than follows
        {wire(body, "000000000012"), 11, false},                  // more than the buffer holds
        {wire(std::string(1025, '\0'), "000000001025"), kCommandReplyBytes, false},
        {"00000000", kCommandReplyBytes, false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        Reply reply;
        const auto* data = reinterpret_cast<const unsigned char*>(rows[i].bytes.data());
        EXPECT_EQ(rows[i].ok, ParseWireReply(data, rows[i].bytes.size(), rows[i].capacity, &reply));
        if (rows[i].ok) {
            ASSERT_EQ(1u, reply.frames.size());
            // Frame offsets count from the start of the wire buffer, field included, so "JPEG" is
            // found at 12 + 8 = 20.
            EXPECT_EQ("JPEG", rows[i].bytes.substr(reply.frames[0].first, reply.frames[0].second));
        }
    }
}

TEST(TcpProtocol, SeedCorpusReplaysThroughTheParser) {
    // TCP_REPLY_CORPUS is a path defined at build time. Every file in it is parsed as a stream
    // reply, bounded by kStreamReplyBytes.
    const std::filesystem::path corpus = TCP_REPLY_CORPUS;
    int files = 0, parsed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // Reads the whole file as raw bytes; the extra parentheses keep the declaration from
        // parsing as a function.
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
        Reply reply;
        parsed += ParseWireReply(bytes.data(), bytes.size(), kStreamReplyBytes, &reply) ? 1 : 0;
        ++files;
    }
    EXPECT_GE(files, 5);
    EXPECT_GE(parsed, 4);  // the seeds are mostly well-formed replies
}

}  // namespace
