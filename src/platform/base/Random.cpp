#include "platform/base/Random.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace nl {

namespace {

constexpr uint64_t kMultiplier = 6364136223846793005ULL;
// Fixed stream: the seed alone decides the sequence.
constexpr uint64_t kStream = 0xda3e39cb94b95bdbULL;

[[noreturn]] void ScriptFault(const char* message) {
    std::fprintf(stderr, "ScriptedRandom: %s\n", message);
    std::fflush(stderr);
    std::abort();
}

uint64_t SeedFromSystem() {
    // std::random_device may throw where no entropy source exists; the clock is a fair stand-in there.
    try {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) | device();
    } catch (...) {
        return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    }
}

}  // namespace

void SeededRandom::Seed(uint64_t seed) {
    state_ = 0;
    increment_ = (kStream << 1) | 1;
    NextUInt32();
    state_ += seed;
    NextUInt32();
}

uint32_t SeededRandom::NextUInt32() {
    const uint64_t old = state_;
    state_ = old * kMultiplier + increment_;
    const auto shifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rotation = static_cast<uint32_t>(old >> 59);
    return (shifted >> rotation) | (shifted << ((32 - rotation) & 31));
}

int SeededRandom::NextInt(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) {
        return minInclusive;
    }
    // Up to 2^32 - 1 values, so the span fits 32 bits even for the widest int range.
    const auto span = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // Multiply-and-shift with rejection of the few low products that would over-represent some values.
    uint64_t product = static_cast<uint64_t>(NextUInt32()) * span;
    auto low = static_cast<uint32_t>(product);
    if (low < span) {
        const uint32_t threshold = (0u - span) % span;
        while (low < threshold) {
            product = static_cast<uint64_t>(NextUInt32()) * span;
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(product >> 32));
}

float SeededRandom::NextFloat(float minInclusive, float maxInclusive) {
    return FloatFromBits(NextUInt32(), minInclusive, maxInclusive);
}

float SeededRandom::FloatFromBits(uint32_t bits, float a, float b) {
    constexpr double kTop = 16777215.0;  // 2^24 - 1, so the largest draw maps to exactly 1
    const double t = static_cast<double>(bits >> 8) / kTop;
    // Interpolating from both ends gives exactly a at t = 0 and exactly b at t = 1.
    auto r = static_cast<float>(static_cast<double>(a) * (1.0 - t) + static_cast<double>(b) * t);
    const float lo = a < b ? a : b;
    const float hi = a < b ? b : a;
    if (r < lo) {
        r = lo;
    }
    if (r > hi) {
        r = hi;
    }
    return r;
}

int ScriptedRandom::NextInt(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) {
        return minInclusive;
    }
    if (ints_.empty()) {
        return fallback_.NextInt(minInclusive, maxExclusive);
    }
    const int v = ints_.front();
    ints_.pop_front();
    if (v < minInclusive || v >= maxExclusive) {
        char message[128];
        std::snprintf(message, sizeof(message), "scripted int %d is outside the range [%d, %d)", v,
                      minInclusive, maxExclusive);
        ScriptFault(message);
    }
    return v;
}

float ScriptedRandom::NextFloat(float minInclusive, float maxInclusive) {
    if (floats_.empty()) {
        return fallback_.NextFloat(minInclusive, maxInclusive);
    }
    const float v = floats_.front();
    floats_.pop_front();
    const float lo = minInclusive < maxInclusive ? minInclusive : maxInclusive;
    const float hi = minInclusive < maxInclusive ? maxInclusive : minInclusive;
    if (!(v >= lo && v <= hi)) {
        char message[160];
        std::snprintf(message, sizeof(message), "scripted float %.9g is outside the range [%.9g, %.9g]",
                      static_cast<double>(v), static_cast<double>(minInclusive),
                      static_cast<double>(maxInclusive));
        ScriptFault(message);
    }
    return v;
}

Vector3 Random::InsideUnitSphere() {
    // Each try is accepted with probability pi/6; the cap only guards a source that never lands inside.
    constexpr int kMaxTries = 1000;
    for (int i = 0; i < kMaxTries; ++i) {
        const float x = Range(-1.0f, 1.0f);
        const float y = Range(-1.0f, 1.0f);
        const float z = Range(-1.0f, 1.0f);
        if (x * x + y * y + z * z <= 1.0f) {
            return {x, y, z};
        }
    }
    return {};
}

Vector3 Random::Between(Vector3 min, Vector3 max) {
    const float x = Range(min.x, max.x);
    const float y = Range(min.y, max.y);
    const float z = Range(min.z, max.z);
    return {x, y, z};
}

RandomSource& Random::Source() {
    return current_ != nullptr ? *current_ : DefaultSource();
}

uint64_t Random::NewSeed() {
    const uint64_t high = SeedSource().NextUInt32();
    return (high << 32) | SeedSource().NextUInt32();
}

void Random::Seed(uint64_t seed) {
    DefaultSource().Seed(seed);
    SeedSource().Seed(SeedStreamOf(seed));
}

uint64_t Random::SeedStreamOf(uint64_t seed) {
    // A fixed, invertible scramble: the seeds' stream starts elsewhere than the draws' stream of
    // the same seed, so a spin's seed never repeats a cosmetic draw.
    return (seed ^ 0x9e3779b97f4a7c15ULL) * 0xbf58476d1ce4e5b9ULL;
}

SeededRandom& Random::SeedSource() {
    static SeededRandom source(SeedStreamOf(SeedFromSystem()));
    return source;
}

SeededRandom& Random::DefaultSource() {
    static SeededRandom source(SeedFromSystem());
    return source;
}

}  // namespace nl
