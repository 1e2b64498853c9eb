#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/base/Math.h"
#include "platform/core/Ease.h"
#include "platform/core/Object.h"
#include "platform/core/Tween.h"

namespace nl {

// Advances every tween of the engine; one phase of the frame.
class TweenRunner {
public:
    enum class Kind { LocalPosition, WorldPosition, Scale, Rotation, Value, Sequence };

    struct Entry {
        uint64_t id = 0;
        Kind kind = Kind::Value;
        Handle owner{};
        Vector3 from{}, to{};
        double valueFrom = 0, valueTo = 0;
        std::function<void(double)> setter;
        double delay = 0;
        double duration = 0;
        Ease ease = Ease::OutQuad;
        RotateMode rotateMode = RotateMode::Shortest;
        std::function<void()> onUpdate, onComplete;
        int64_t created = 0;  // clock time of the frame it was made in
        int64_t start = 0;    // when it begins moving (created + delay, or set by its sequence)
        uint64_t addedFrame = 0;
        uint64_t parent = 0;  // owning sequence, 0 for a top-level tween
        std::vector<uint64_t> children;
        size_t childIndex = 0;
        int64_t cursor = 0;  // sequence: end time of the last finished child
        bool begun = false;
        bool done = false;
    };

    Entry* Create(Kind kind, Handle owner, uint64_t frame, int64_t now);
    Entry* Find(uint64_t id);
    void Append(uint64_t sequence, uint64_t child);
    void Kill(uint64_t id, bool complete);
    void KillAll(Handle owner);
    bool IsActive(uint64_t id) const;
    size_t Count() const;

    void Run(uint64_t frame, int64_t now);
    void Clear();
    int64_t NextDeadline() const;

private:
    // Advances one tween to `now`; returns true when it has finished.
    bool Advance(Entry& e, int64_t now);
    void Begin(Entry& e);
    void Apply(Entry& e, double eased);
    void Complete(Entry& e);

    std::vector<std::unique_ptr<Entry>> entries_;
    std::unordered_map<uint64_t, Entry*> byId_;
    uint64_t nextId_ = 1;
    bool dirty_ = false;
};

}  // namespace nl
