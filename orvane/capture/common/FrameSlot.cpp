#include "common/FrameSlot.h"

#include <cstdint>
#include <cstring>
#include <new>

bool WriteFrameSlot(size_t length, FrameSlot* slot, const Guid& subtype, const unsigned char* data, int width,
                    int height) {
    if (slot == nullptr || (data == nullptr && length != 0) || length > SIZE_MAX - 64) return false;
    if (!FrameSlotWritable(*slot)) return false;
    if (slot->size < length || !slot->data) {
        std::unique_ptr<unsigned char[]> grown(new (std::nothrow) unsigned char[length + 64]);
        if (!grown) return false;
        slot->data = std::move(grown);
        slot->size = length;
    }
    if (length != 0) std::memcpy(slot->data.get(), data, length);
    slot->length = length;
    slot->width = width;
    slot->height = height;
    slot->subtype = subtype;
    slot->state.store(kFrameSlotUnread, std::memory_order_release);
    return true;
}
