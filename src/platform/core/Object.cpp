/*
 * Stores object pointers in a slot vector and hands out handles of index and generation. Register
 * reuses a freed slot or grows the vector, and Unregister retires the slot's current generation.
 */
#include "platform/core/Object.h"

namespace nl {

std::vector<ObjectRegistry::Slot>& ObjectRegistry::Slots() {
    // Slot 0 stays empty so that a zero handle is the null reference.
    static std::vector<Slot> slots(1);
    return slots;
}

void ObjectRegistry::Publish() {
    const auto& slots = Slots();
    slotData_ = slots.data();
    slotCount_ = slots.size();
}

std::vector<uint32_t>& ObjectRegistry::FreeList() {
    static std::vector<uint32_t> freeList;
    return freeList;
}

Handle ObjectRegistry::Register(Object* object) {
    auto& slots = Slots();
    auto& freeList = FreeList();
    uint32_t index;
    if (!freeList.empty()) {
        index = freeList.back();
        freeList.pop_back();
    } else {
        index = static_cast<uint32_t>(slots.size());
        slots.emplace_back();
        // Growth can move the storage, and Resolve reads the mirrored pointer and count.
        Publish();
    }
    slots[index].object = object;
    return Handle{index, slots[index].generation};
}

void ObjectRegistry::Unregister(Handle handle) {
    auto& slots = Slots();
    if (handle.index == 0 || handle.index >= slots.size()) {
        return;
    }
    Slot& slot = slots[handle.index];
    // A stale handle must not free the slot's next occupant.
    if (slot.generation != handle.generation) {
        return;
    }
    slot.object = nullptr;
    // After slot 5 goes from generation 1 to 2, the old handle resolves to null.
    ++slot.generation;
    FreeList().push_back(handle.index);
}

size_t ObjectRegistry::LiveCount() {
    return Slots().size() - 1 - FreeList().size();
}

}  // namespace nl
