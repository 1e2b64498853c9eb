/*
 * Checks that a LevelSystem moves its threshold only once the current experience has reached it,
 * with the next threshold being the current one times the factor.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "progress/LevelSystem.h"

namespace nl {
namespace {

TEST(LevelSystemTest, ThresholdGrowsByTheFactorOnlyOnceItIsReached) {
    Engine engine;
    engine.RegisterScene("T", [](Scene&) {});
    ASSERT_TRUE(engine.LoadSceneNow("T"));
    auto* levels = engine.ActiveScene()->CreateObject("levels")->AddComponent<LevelSystem>();
    EXPECT_EQ(levels->currentLevelExp, 10.0f);
    EXPECT_EQ(levels->geometricProgressionFactor, 3);

    // 10 * 3 = 30. This only sets the next threshold and leaves the current value alone.
    levels->GetNextLevelExp();
    EXPECT_EQ(levels->nextLevelExp, 30.0f);
    // The next threshold is above the current one: nothing moves.
    levels->IncreaseLevel();
    EXPECT_EQ(levels->currentLevelExp, 10.0f);
    EXPECT_EQ(levels->nextLevelExp, 30.0f);

    levels->currentLevelExp = 30.0f;
    levels->IncreaseLevel();
    EXPECT_EQ(levels->currentLevelExp, 30.0f);
    EXPECT_EQ(levels->nextLevelExp, 90.0f);

    levels->geometricProgressionFactor = 2;
    levels->currentLevelExp = 100.0f;
    levels->IncreaseLevel();
    // The current value becomes the threshold it passed, 90, not the 100 it held, and the next one
    // is 90 * 2 = 180.
    EXPECT_EQ(levels->currentLevelExp, 90.0f);
    EXPECT_EQ(levels->nextLevelExp, 180.0f);
}

}  // namespace
}  // namespace nl
