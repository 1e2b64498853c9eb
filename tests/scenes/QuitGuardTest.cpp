// Closing the game while the reels roll: the quit waits for the spin to settle (auto-play
// switched off), so the store holds the settled spin and nothing pending; when idle it is at once.
#include <gtest/gtest.h>

#include "GameContentFixture.h"
#include "engine/GameRecall.h"
#include "engine/SlotMachine.h"
#include "platform/system/Device.h"

namespace nl {
namespace {

class QuitGuardTest : public test::GameContentFixture {
protected:
    void TearDown() override {
        engine.reset();  // the guard leaves with its scene
        EXPECT_FALSE(Device::QuitDeferred());
        test::GameContentFixture::TearDown();
    }
};

TEST_F(QuitGuardTest, AQuitDuringASpinWaitsForItToSettle) {
    OpenGame();
    SlotMachine* m = SlotMachine::Instance;
    ASSERT_TRUE(Input::Instance().Click("Spin"));
    ASSERT_TRUE(RunUntil([m] { return m->IsSpinning(); }));
    m->Cycle().ToggleAuto();  // auto-play on: the quit must turn it off, or the next spin would start
    ASSERT_TRUE(m->isAuto);

    Device::Quit();
    EXPECT_FALSE(engine->QuitRequested());
    EXPECT_TRUE(Device::QuitDeferred());
    ASSERT_TRUE(RunUntil([this] { return engine->QuitRequested(); }));
    EXPECT_FALSE(m->IsSpinning());
    EXPECT_FALSE(m->isAuto);
    EXPECT_FALSE(Prefs::HasKey(SpinLedger::kPendingKey));
    EXPECT_EQ(GameRecall::Load().size(), 1u);
}

TEST_F(QuitGuardTest, AQuitWithNothingRollingIsAtOnce) {
    OpenGame();
    Device::Quit();
    EXPECT_TRUE(engine->QuitRequested());
    EXPECT_FALSE(Device::QuitDeferred());
}

}  // namespace
}  // namespace nl
