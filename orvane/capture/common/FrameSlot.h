#pragma once
// Hand-off record of one camera frame between a producer thread and a consumer thread.
//
// The state field is the only synchronisation: the writer fills the buffer, length, width, height and
// subtype first and stores the state (unread) last with release ordering; the reader loads the state with
// acquire ordering, copies what it needs and stores the state (consumed) last with release ordering. A
// slot has one writer and one reader. The buffer belongs to the slot and only grows; it is freed with the
// slot.
#include <atomic>
#include <cstddef>
#include <memory>

#include "common/MediaType.h"

enum FrameSlotState : int {
    kFrameSlotFree = -1,     // never written
    kFrameSlotUnread = 0,    // a frame waits for its reader
    kFrameSlotConsumed = 1,  // the reader has taken the frame
};

struct FrameSlot {
    FrameSlot() = default;
    FrameSlot(const FrameSlot&) = delete;
    FrameSlot& operator=(const FrameSlot&) = delete;

    std::unique_ptr<unsigned char[]> data;  // null until the first write; holds size + 64 bytes
    size_t size = 0;                        // capacity: the longest frame written so far
    size_t length = 0;                      // length of the latest frame
    int width = 0;
    int height = 0;
    std::atomic<int> state{kFrameSlotFree};
    Guid subtype;  // YUY2, MJPG or RGB24; decoded slots hold packed top-down BGR rows as RGB24
};

// Writes a frame into slot: grows the buffer to length + 64 bytes when the frame is longer than any
// before, copies length bytes, sets length, width, height and subtype, and publishes the frame by storing
// the state unread last. Refuses (false, slot untouched) a null slot, null data with a non-zero length, a
// slot whose frame is still unread (a frame the reader has not taken is never overwritten), and a buffer
// that cannot be allocated. Only the slot's one writer thread may call it.
bool WriteFrameSlot(size_t length, FrameSlot* slot, const Guid& subtype, const unsigned char* data, int width,
                    int height);

// Writing a frame in place, for a writer that produces the pixels itself (a decoder) and would otherwise
// copy them in: FrameSlotBuffer gives the slot's buffer, grown like WriteFrameSlot grows it to hold at
// least length bytes (its earlier contents are lost when it grows), and PublishFrameSlot then publishes the
// first length bytes written there exactly as WriteFrameSlot would. FrameSlotBuffer gives null for a null
// slot, a slot whose frame is still unread and a buffer that cannot be allocated; PublishFrameSlot refuses
// (false, slot untouched) a null or unread slot and a length beyond the buffer. Only the slot's one writer
// thread may call them, and nothing is visible to the reader before the publication.
unsigned char* FrameSlotBuffer(FrameSlot* slot, size_t length);
bool PublishFrameSlot(FrameSlot* slot, size_t length, const Guid& subtype, int width, int height);

// True when the slot may be written: it was never filled or its frame was consumed (acquire load).
inline bool FrameSlotWritable(const FrameSlot& slot) {
    return slot.state.load(std::memory_order_acquire) != kFrameSlotUnread;
}

// True when a frame waits for the reader (acquire load); the reader may then read the slot's fields.
inline bool FrameSlotUnreadFrame(const FrameSlot& slot) {
    return slot.state.load(std::memory_order_acquire) == kFrameSlotUnread;
}

// The reader's last step after copying the frame out: hands the slot back to the writer (release store).
inline void ConsumeFrameSlot(FrameSlot& slot) {
    slot.state.store(kFrameSlotConsumed, std::memory_order_release);
}
