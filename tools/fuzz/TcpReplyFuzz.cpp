// Any bytes as a reply from a TCP remote-camera server: the length field, then the record walk, against
// both reply buffers. Every frame span the parser hands out must lie inside the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "source/network/TcpRemoteProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (size_t capacity : {tcpremote::kCommandReplyBytes, tcpremote::kStreamReplyBytes}) {
        tcpremote::Reply reply;
        if (!tcpremote::ParseWireReply(data, size, capacity, &reply)) continue;
        for (const auto& [offset, length] : reply.frames)
            if (offset > size || length > size - offset) std::abort();
    }
    // the body alone, as the stream reads it after the length field
    tcpremote::Reply reply;
    if (tcpremote::ParseReply(data, size, &reply))
        for (const auto& [offset, length] : reply.frames)
            if (offset > size || length > size - offset) std::abort();
    return 0;
}
