#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Routine.h"

namespace nl {

class Component;

// Runs every started routine of the engine; one phase of the frame.
class RoutineScheduler {
public:
    ~RoutineScheduler();

    RoutineHandle Start(Component* owner, Routine routine, uint64_t frame);
    void Stop(RoutineHandle handle);
    void StopAll(const Component* owner);
    bool IsRunning(RoutineHandle handle) const;
    size_t Count() const;

    // Resumes every routine whose wait is over. Routines started during this frame wait.
    void Run(uint64_t frame, int64_t now);
    void Clear();

    int64_t Now() const { return now_; }
    // Earliest time a routine waits for; INT64_MAX when none. `everyFrame` tells whether
    // some routine needs the very next frame (a frame wait, a condition, a fresh start).
    int64_t NextDeadline(bool& everyFrame) const;

private:
    void Finish(RoutineState& state);
    std::vector<std::unique_ptr<RoutineState>> states_;
    uint64_t nextId_ = 1;
    int64_t now_ = 0;
    bool running_ = false;
    bool dirty_ = false;
};

}  // namespace nl
