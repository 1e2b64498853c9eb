#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <span>

#include "platform/base/Math.h"

namespace nl {

// Where every random draw of the game comes from. Integer ranges exclude their top and give the
// lower end when the range is empty (max <= min); float ranges include both ends.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual int NextInt(int minInclusive, int maxExclusive) = 0;
    virtual float NextFloat(float minInclusive, float maxInclusive) = 0;
};

// A deterministic source: the same seed gives the same draws on every platform and standard library,
// because both the generator (a 64-bit permuted congruential generator) and the mapping onto ranges
// are written here rather than taken from <random>'s distributions.
class SeededRandom : public RandomSource {
public:
    explicit SeededRandom(uint64_t seed = 0) { Seed(seed); }

    void Seed(uint64_t seed);
    uint32_t NextUInt32();

    // Unbiased: draws are rejected rather than folded with a modulo. An empty range draws nothing.
    int NextInt(int minInclusive, int maxExclusive) override;
    // One 32-bit draw, mapped by FloatFromBits.
    float NextFloat(float minInclusive, float maxInclusive) override;

    // The mapping of one draw onto [a, b]: the top 24 bits are spread evenly over [0, 1] with both ends
    // included (all zeros give exactly a, all ones exactly b). With a > b the result lies in [b, a].
    static float FloatFromBits(uint32_t bits, float a, float b);

private:
    uint64_t state_ = 0;
    uint64_t increment_ = 1;
};

// A source whose draws a test dictates. Ints and floats are queued separately and each draw takes the
// next value of its kind; once a queue runs dry, draws of that kind come from a SeededRandom(0), so
// unscripted draws stay deterministic. A queued value outside the asked range is a fault of the test:
// the program aborts with a message naming the value and the range.
class ScriptedRandom : public RandomSource {
public:
    void PushInt(int v) { ints_.push_back(v); }
    void PushFloat(float v) { floats_.push_back(v); }
    void PushInts(std::initializer_list<int> values) {
        ints_.insert(ints_.end(), values.begin(), values.end());
    }
    void PushInts(std::span<const int> values) { ints_.insert(ints_.end(), values.begin(), values.end()); }
    void PushFloats(std::initializer_list<float> values) {
        floats_.insert(floats_.end(), values.begin(), values.end());
    }
    void PushFloats(std::span<const float> values) {
        floats_.insert(floats_.end(), values.begin(), values.end());
    }

    // Queued values of both kinds not yet drawn.
    size_t Remaining() const { return ints_.size() + floats_.size(); }

    // An empty integer range gives its lower end without taking a queued value, as SeededRandom does.
    int NextInt(int minInclusive, int maxExclusive) override;
    float NextFloat(float minInclusive, float maxInclusive) override;

private:
    std::deque<int> ints_;
    std::deque<float> floats_;
    SeededRandom fallback_{0};
};

// The game's entry points to randomness, all drawing from one replaceable source.
class Random {
public:
    // An integer in [a, b); a when b <= a.
    static int Range(int a, int b) { return Source().NextInt(a, b); }
    // A float in [a, b], both ends included.
    static float Range(float a, float b) { return Source().NextFloat(a, b); }
    // A float in [0, 1].
    static float Value() { return Source().NextFloat(0.0f, 1.0f); }
    // A point uniform in the unit ball: x, y and z in [-1, 1] are drawn in that order until the point
    // lies inside.
    static Vector3 InsideUnitSphere();
    // Each axis drawn separately from its own [min, max], x first, then y, then z.
    static Vector3 Between(Vector3 min, Vector3 max);

    // Replaces the source of every draw (not owned); nullptr restores the default source.
    static void SetSource(RandomSource* source) { current_ = source; }
    static RandomSource& Source();
    // The replaced source, or nullptr while the default one draws.
    static RandomSource* Replaced() { return current_; }
    // 64 fresh bits for the seed of a stream of its own (a spin's draws). They come from a
    // sequence of their own, never from a replaced source nor from the default one: a test's
    // script is not consumed by seeding, and the seeds after Seed(s) are the same however many
    // draws the screen's effects make in between.
    static uint64_t NewSeed();
    // Reseeds the default source and the seeds' sequence. Until then both are seeded from the
    // operating system, so two runs of the game do not play the same spins.
    static void Seed(uint64_t seed);

private:
    static uint64_t SeedStreamOf(uint64_t seed);
    static SeededRandom& DefaultSource();
    static SeededRandom& SeedSource();
    // Per thread: a replay on a server thread routes its own draws without touching the game's.
    static inline thread_local RandomSource* current_ = nullptr;
};

}  // namespace nl
