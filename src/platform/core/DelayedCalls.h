#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Object.h"

namespace nl {

// Named delayed and repeating calls of components; one phase of the frame.
// Scheduling a name that is already pending adds another call; cancelling a name
// cancels every pending call of it. A call scheduled during a frame runs at the earliest
// in the next frame, and never on a destroyed component.
class DelayedCalls {
public:
    void Schedule(Handle owner, std::string name, int64_t due, int64_t rate, std::function<void()> call,
                  uint64_t frame);
    void Cancel(Handle owner, const std::string& name);
    void CancelAll(Handle owner);
    bool IsPending(Handle owner, const std::string& name) const;
    size_t Count() const;

    void Run(uint64_t frame, int64_t now);
    void Clear() { calls_.clear(); }
    int64_t NextDeadline() const;

private:
    struct Call {
        Handle owner;
        std::string name;
        int64_t due = 0;
        int64_t rate = 0;  // 0: once
        std::function<void()> call;
        uint64_t addedFrame = 0;
        bool done = false;
    };
    std::vector<Call> calls_;
    bool dirty_ = false;
};

}  // namespace nl
