#pragma once

#include <type_traits>

#include "platform/core/Object.h"

namespace nl {

// A checked reference to a SceneObject or Component. It never dangles: once the target
// is destroyed (at the end of the frame it was destroyed in) the reference reads as empty.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : handle_(target ? static_cast<const Object*>(target)->GetHandle() : Handle{}) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const { return static_cast<T*>(ObjectRegistry::Resolve(handle_)); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return handle_ == o.handle_; }
    bool operator==(const T* p) const { return Get() == p; }
    void Reset() { handle_ = {}; }
    Handle GetHandle() const { return handle_; }

private:
    Handle handle_{};
};

}  // namespace nl
