#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nl {

// Identity of a live engine object: a slot in the registry plus the slot's generation.
// A handle whose generation no longer matches names a destroyed object.
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;
    constexpr bool operator==(const Handle&) const = default;
    constexpr bool IsNull() const { return index == 0; }
};

class Object;

// Slot map of every live SceneObject and Component. Checked references resolve through
// it, so a reference to a destroyed object reads as empty instead of dangling.
class ObjectRegistry {
public:
    static Handle Register(Object* object);
    static void Unregister(Handle handle);
    // Inline: references resolve on every use, thousands of times a frame.
    static Object* Resolve(Handle handle) {
        if (handle.index == 0 || handle.index >= slotCount_) {
            return nullptr;
        }
        const Slot& slot = slotData_[handle.index];
        return slot.generation == handle.generation ? slot.object : nullptr;
    }
    static size_t LiveCount();

private:
    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
    };
    static std::vector<Slot>& Slots();
    static void Publish();  // mirrors the slot vector's storage below after it changes
    // Constant-initialised, so they are valid (empty) before any dynamic initialisation runs.
    static inline const Slot* slotData_ = nullptr;
    static inline size_t slotCount_ = 0;
    static std::vector<uint32_t>& FreeList();
};

// Base of everything a checked reference can point at.
class Object {
public:
    Object() : handle_(ObjectRegistry::Register(this)) {}
    virtual ~Object() { ObjectRegistry::Unregister(handle_); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Handle GetHandle() const { return handle_; }

private:
    Handle handle_;
};

}  // namespace nl
