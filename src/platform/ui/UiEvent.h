#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace nl {

// A list of listeners of one control event (a click, a value change).
// Invoke runs a snapshot of the list, so listeners that add or remove listeners while it
// runs change only the next invocation.
template <class... Args>
class UiEvent {
public:
    using Listener = std::function<void(Args...)>;

    void AddListener(Listener listener) {
        if (listener) {
            listeners_.push_back(std::move(listener));
        }
    }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t ListenerCount() const { return listeners_.size(); }

    void Invoke(Args... args) const {
        const std::vector<Listener> snapshot = listeners_;
        for (const auto& listener : snapshot) {
            listener(args...);
        }
    }

private:
    std::vector<Listener> listeners_;
};

}  // namespace nl
