/*
 * Checks seeded and scripted random sources, first directly and then through the static Random
 * functions. The seeded tests compare sources that start from equal seeds, so each relies on both
 * sides making the same calls in the same order. The scripted tests push values, draw them back,
 * and watch Remaining to see what a call consumed. The fixture tests install a scripted source
 * behind Random, or remove it and seed the default one; that choice of source is shared static
 * state, so it is reset after each test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/base/Random.h"

namespace nl {
namespace {

TEST(RandomTest, SeededSequenceIsFixedForASeed) {
    // Pinned values: the same seed must give these draws with every compiler and standard library.
    SeededRandom rng(42);
    const uint32_t expected[] = {0x713066eau, 0x3c7a0d56u, 0xf424216au,
                                 0x25c89145u, 0x43e7ef3eu, 0x90cff60cu};
    for (uint32_t e : expected) {
        EXPECT_EQ(rng.NextUInt32(), e);
    }
    SeededRandom ranged(42);
    // These fit the raw draws above scaled into the range, one draw for each int: 0x713066ea /
    // 2^32 is about 0.442, which times 100 gives 44, and 0x3c7a0d56 gives 23. Taking the first
    // draw modulo 100 would give 82, so a change of mapping breaks this list even when the
    // generator stays the same.
    const int expectedInts[] = {44, 23, 95, 14, 26, 56, 32, 32};
    for (int e : expectedInts) {
        EXPECT_EQ(ranged.NextInt(0, 100), e);
    }
}

TEST(RandomTest, SameSeedSameDrawsAndReseedRestarts) {
    SeededRandom a(7);
    SeededRandom b(7);
    SeededRandom other(8);
    std::vector<float> first;
    bool differs = false;
    for (int i = 0; i < 50; ++i) {
        const int x = a.NextInt(0, 1000);
        EXPECT_EQ(x, b.NextInt(0, 1000));
        // The short circuit stops drawing from the third source after the first difference; one
        // mismatch is enough to show that seeds 7 and 8 diverge.
        differs = differs || x != other.NextInt(0, 1000);
        first.push_back(a.NextFloat(-5.0f, 5.0f));
        EXPECT_EQ(first.back(), b.NextFloat(-5.0f, 5.0f));
    }
    EXPECT_TRUE(differs);
    a.Seed(7);
    for (int i = 0; i < 50; ++i) {
        // The int is drawn and dropped to keep the position in the sequence: each stored float
        // came after an int draw, so skipping this call would misalign the comparison.
        a.NextInt(0, 1000);
        EXPECT_EQ(a.NextFloat(-5.0f, 5.0f), first[static_cast<size_t>(i)]);
    }
}

TEST(RandomTest, IntegerRangesExcludeTheTop) {
    struct Case {
        int min;
        int max;
    };
    // {7, 8} holds a single value, so its lowest and highest draw coincide. {INT_MIN, INT_MAX} has
    // a width of 4294967295, which does not fit an int.
    const Case cases[] = {{0, 5}, {-3, 3}, {7, 8}, {-10, -8}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MIN + 2}};
    SeededRandom rng(1);
    for (const auto& c : cases) {
        bool sawMin = false;
        bool sawTopMinusOne = false;
        for (int i = 0; i < 2000; ++i) {
            const int v = rng.NextInt(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            sawMin = sawMin || v == c.min;
            sawTopMinusOne = sawTopMinusOne || v == c.max - 1;
        }
        // Widened before subtracting, since the full range would overflow int. Only narrow ranges
        // must show both ends: 2000 draws over at most six values will hit them, while over the
        // full range they would not.
        if (static_cast<int64_t>(c.max) - c.min <= 10) {
            EXPECT_TRUE(sawMin) << c.min << ".." << c.max;
            EXPECT_TRUE(sawTopMinusOne) << c.min << ".." << c.max;
        }
    }
}

TEST(RandomTest, EmptyIntegerRangeGivesItsLowerEndAndDrawsNothing) {
    SeededRandom rng(3);
    SeededRandom twin(3);
    EXPECT_EQ(rng.NextInt(4, 4), 4);
    EXPECT_EQ(rng.NextInt(9, 2), 9);
    // Equal next draws prove that neither the empty nor the reversed range advanced the generator;
    // one consumed draw would leave the twin a step behind.
    EXPECT_EQ(rng.NextUInt32(), twin.NextUInt32());
}

TEST(RandomTest, FloatMappingReachesBothEnds) {
    struct Case {
        uint32_t bits;
        float a;
        float b;
        float expected;
    };
    const Case cases[] = {
        {0u, 0.0f, 1.0f, 0.0f},           {0xFFFFFFFFu, 0.0f, 1.0f, 1.0f},
        {0xFFu, 0.0f, 1.0f, 0.0f},  // only the top 24 bits count
        {0xFFFFFF00u, 0.0f, 1.0f, 1.0f},  {0u, -2.5f, 7.3f, -2.5f},
        {0xFFFFFFFFu, -2.5f, 7.3f, 7.3f},                          // exactly b, not a + (b - a) rounded
        {0xFFFFFFFFu, 0.1f, 0.3f, 0.3f},  {0u, 5.0f, 1.0f, 5.0f},  // reversed bounds still start at a
        {0xFFFFFFFFu, 5.0f, 1.0f, 1.0f},  {0x12345678u, 2.0f, 2.0f, 2.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SeededRandom::FloatFromBits(c.bits, c.a, c.b), c.expected) << std::hex << c.bits;
    }
    // The top 24 bits are 0x800000, and 8388608 / 16777215 is slightly above one half, because all
    // 24 bits set has to give exactly 1. Hence the tolerance here, where the table compares
    // exactly.
    const float middle = SeededRandom::FloatFromBits(0x80000000u, 0.0f, 1.0f);
    EXPECT_NEAR(middle, 0.5f, 1e-6f);

    SeededRandom rng(11);
    for (int i = 0; i < 2000; ++i) {
        const float v = rng.NextFloat(-1.0f, 1.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
    }
}

TEST(RandomTest, ScriptedDrawsComeInOrderPerKindThenFallBackToSeedZero) {
    ScriptedRandom s;
    s.PushInts({3, 0, 4});
    s.PushFloat(0.25f);
    const std::vector<float> more = {1.0f, -1.0f};
    s.PushFloats(more);
    s.PushInt(9);
    // Counts both kinds together: four ints and three floats.
    EXPECT_EQ(s.Remaining(), 7u);

    // The float comes out first although three ints were pushed before it, so order holds within a
    // kind and not between kinds.
    EXPECT_EQ(s.NextFloat(0.0f, 1.0f), 0.25f);
    EXPECT_EQ(s.NextInt(0, 5), 3);
    EXPECT_EQ(s.NextInt(7, 7), 7);  // an empty range takes nothing from the queue
    EXPECT_EQ(s.NextInt(0, 5), 0);
    EXPECT_EQ(s.NextFloat(0.0f, 1.0f), 1.0f);  // the top of a float range is a legal draw
    EXPECT_EQ(s.NextInt(0, 5), 4);
    EXPECT_EQ(s.NextFloat(-1.0f, 1.0f), -1.0f);
    EXPECT_EQ(s.NextInt(0, 10), 9);
    EXPECT_EQ(s.Remaining(), 0u);

    // Ints and floats alternate against one reference, so the fallback is a single sequence shared
    // by both kinds, and the scripted draws before it have not advanced it.
    SeededRandom zero(0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.NextInt(0, 1000), zero.NextInt(0, 1000));
        EXPECT_EQ(s.NextFloat(0.0f, 1.0f), zero.NextFloat(0.0f, 1.0f));
    }
}

TEST(RandomDeathTest, ScriptedValueOutsideItsRangeAborts) {
    // This style runs each death statement in a freshly executed copy of the test binary instead
    // of continuing from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 5 is the excluded top of [0, 5). The message closes int ranges with a parenthesis and float
    // ranges with a square bracket, matching which end is a legal draw.
    EXPECT_DEATH(
        {
            ScriptedRandom s;
            s.PushInt(5);
            s.NextInt(0, 5);
        },
        "scripted int 5 is outside the range \\[0, 5\\)");
    EXPECT_DEATH(
        {
            ScriptedRandom s;
            s.PushInt(-1);
            s.NextInt(0, 5);
        },
        "scripted int -1 is outside the range \\[0, 5\\)");
    EXPECT_DEATH(
        {
            ScriptedRandom s;
            s.PushFloat(1.5f);
            s.NextFloat(0.0f, 1.0f);
        },
        "scripted float 1.5 is outside the range \\[0, 1\\]");
    // NaN compares false with both bounds, so a check that only asks whether the value is below or
    // above the range would let it through.
    EXPECT_DEATH(
        {
            ScriptedRandom s;
            s.PushFloat(std::numeric_limits<float>::quiet_NaN());
            s.NextFloat(0.0f, 1.0f);
        },
        "scripted float nan is outside");
}

// Random's static functions draw from whichever source is installed.
class RandomStaticTest : public ::testing::Test {
protected:
    // The static source pointer would otherwise outlive scripted_, which is destroyed with the
    // fixture, and the next test would draw through a dangling pointer.
    void TearDown() override { Random::SetSource(nullptr); }
    ScriptedRandom scripted_;
};

TEST_F(RandomStaticTest, DrawsGoThroughTheInstalledSource) {
    Random::SetSource(&scripted_);
    EXPECT_EQ(&Random::Source(), &scripted_);
    scripted_.PushInts({2, 0});
    scripted_.PushFloats({0.75f, 1.0f, 3.5f});
    EXPECT_EQ(Random::Range(0, 3), 2);
    EXPECT_EQ(Random::Range(0, 3), 0);
    EXPECT_EQ(Random::Value(), 0.75f);
    EXPECT_EQ(Random::Value(), 1.0f);
    EXPECT_EQ(Random::Range(1.0f, 3.5f), 3.5f);

    Random::SetSource(nullptr);
    EXPECT_NE(&Random::Source(), &scripted_);
}

TEST_F(RandomStaticTest, BetweenDrawsXThenYThenZ) {
    Random::SetSource(&scripted_);
    scripted_.PushFloats({1.0f, 20.0f, 300.0f});
    // The three axis ranges do not overlap, so drawing in another order would meet a value outside
    // its range, such as 1 for y in [10, 20], and abort.
    EXPECT_EQ(Random::Between({0, 10, 100}, {1, 20, 300}), Vector3(1.0f, 20.0f, 300.0f));
    scripted_.PushFloats({0.0f, 15.0f, 100.0f});
    EXPECT_EQ(Random::Between({0, 10, 100}, {1, 20, 300}), Vector3(0.0f, 15.0f, 100.0f));
}

TEST_F(RandomStaticTest, InsideUnitSphereRejectsPointsOutsideTheBall) {
    Random::SetSource(&scripted_);
    // (1, 1, 0) and (0.8, 0.8, 0.8) lie outside; (0, 0, 1) is on the surface and counts as inside.
    scripted_.PushFloats({1.0f, 1.0f, 0.0f, 0.8f, 0.8f, 0.8f, 0.0f, 0.0f, 1.0f, 0.5f});
    EXPECT_EQ(Random::InsideUnitSphere(), Vector3(0.0f, 0.0f, 1.0f));
    // Three tries of three floats use nine of the ten values. A rejected point is replaced by
    // three new draws, not by redrawing a single coordinate.
    EXPECT_EQ(scripted_.Remaining(), 1u);

    Random::SetSource(nullptr);
    Random::Seed(99);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_LE(Random::InsideUnitSphere().Length(), 1.0f + 1e-6f);
    }
}

TEST_F(RandomStaticTest, SeedMakesTheDefaultSourceRepeatable) {
    Random::Seed(5);
    SeededRandom reference(5);
    std::vector<int> first;
    for (int i = 0; i < 20; ++i) {
        first.push_back(Random::Range(0, 1000000));
        EXPECT_EQ(first.back(), reference.NextInt(0, 1000000));
    }
    Random::Seed(5);
    for (int v : first) {
        EXPECT_EQ(Random::Range(0, 1000000), v);
    }
}

TEST_F(RandomStaticTest, NewSeedsAfterASeedDoNotDependOnTheDrawsInBetween) {
    std::vector<uint64_t> seeds;
    Random::Seed(5);
    for (int i = 0; i < 4; ++i) {
        seeds.push_back(Random::NewSeed());
    }
    Random::Seed(5);
    for (int i = 0; i < 4; ++i) {
        // 0, 7, 14 and 21 plain draws come before the successive seeds, yet the seeds must equal
        // those taken back to back.
        for (int d = 0; d < i * 7; ++d) {
            Random::Range(0, 100);  // an effect's draws between two spins
        }
        EXPECT_EQ(Random::NewSeed(), seeds[static_cast<size_t>(i)]);
    }
    // Nor is a seed one of the plain draws of the same seed.
    Random::Seed(5);
    SeededRandom draws(5);
    // Drawn in its own statement so that the first draw is surely the high half; the pair forms
    // the 64-bit value a seed would have if it were taken from the plain sequence.
    const uint64_t high = draws.NextUInt32();
    EXPECT_NE(Random::NewSeed(), (high << 32) | draws.NextUInt32());
    EXPECT_NE(seeds[0], seeds[1]);
}

}  // namespace
}  // namespace nl
