/*
 * The writer's side of the slot hand-off: WriteFrameSlot is FrameSlotBuffer, a copy, then
 * PublishFrameSlot, so the copying and in-place paths grow and publish the slot the same way.
 */
#include "common/FrameSlot.h"

#include <cstdint>
#include <cstring>
#include <new>

unsigned char* FrameSlotBuffer(FrameSlot* slot, size_t length) {
    // The limit keeps length + 64 from wrapping round size_t.
    if (slot == nullptr || length > SIZE_MAX - 64) return nullptr;
    if (!FrameSlotWritable(*slot)) return nullptr;
    // size records the requested length, not the allocated length + 64. A later frame up to size
    // reuses the buffer, and a zero-length first write still allocates 64 bytes because data is
    // null.
    if (slot->size < length || !slot->data) {
        std::unique_ptr<unsigned char[]> grown(new (std::nothrow) unsigned char[length + 64]);
        if (!grown) return nullptr;
        slot->data = std::move(grown);
        slot->size = length;
    }
    return slot->data.get();
}

bool PublishFrameSlot(FrameSlot* slot, size_t length, const Guid& subtype, int width, int height) {
    if (slot == nullptr || !slot->data || length > slot->size) return false;
    if (!FrameSlotWritable(*slot)) return false;
    slot->length = length;
    slot->width = width;
    slot->height = height;
    slot->subtype = subtype;
    // Stored last with release ordering, so a reader that sees unread also sees the fields above.
    slot->state.store(kFrameSlotUnread, std::memory_order_release);
    return true;
}

bool WriteFrameSlot(size_t length, FrameSlot* slot, const Guid& subtype, const unsigned char* data, int width,
                    int height) {
    if (data == nullptr && length != 0) return false;
    unsigned char* buffer = FrameSlotBuffer(slot, length);
    if (buffer == nullptr) return false;
    if (length != 0) std::memcpy(buffer, data, length);
    return PublishFrameSlot(slot, length, subtype, width, height);
}
