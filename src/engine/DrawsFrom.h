#pragma once

#include "platform/base/Random.h"

namespace nl {

// Routes Random's draws to `source` while it lives, then back to the source that drew before:
// a spin's draws come from its own stream, whatever else draws in between.
class DrawsFrom {
public:
    explicit DrawsFrom(RandomSource* source) : previous_(Random::Replaced()) { Random::SetSource(source); }
    ~DrawsFrom() { Random::SetSource(previous_); }
    DrawsFrom(const DrawsFrom&) = delete;
    DrawsFrom& operator=(const DrawsFrom&) = delete;
    RandomSource* Previous() const { return previous_; }

private:
    RandomSource* previous_;
};

}  // namespace nl
