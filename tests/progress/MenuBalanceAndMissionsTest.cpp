// The lobby's balance and its missions, against the real store in a temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CoinsForTests.h"
#include "content/BundleFixture.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/system/Prefs.h"
#include "progress/MenuManager.h"
#include "progress/MissionManager.h"

namespace nl {
namespace {

class MenuBalanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Prefs::Open(dir / "prefs.sqlite3")); }
    void TearDown() override {
        engine.reset();
        Prefs::Close();
    }

    // A new lobby scene with a MenuManager and a MissionManager of `missions`; `beforeFirstFrame`
    // runs between creation and the first frame.
    void OpenLobby(std::vector<Mission> missions = {}, std::function<void()> beforeFirstFrame = nullptr) {
        engine.reset();
        engine = std::make_unique<Engine>();
        engine->RegisterScene("Menu", [&](Scene& s) {
            menu = s.CreateObject("MenuManager")->AddComponent<MenuManager>();
            manager = s.CreateObject("MissionManager")->AddComponent<MissionManager>();
            manager->missions = missions;
            MenuManager* m = menu;
            manager->payReward = [m](Coins amount) { m->PlusMoney(amount); };
        });
        ASSERT_TRUE(engine->LoadSceneNow("Menu"));
        if (beforeFirstFrame) {
            beforeFirstFrame();
        }
        engine->Step(2);
    }

    // Closes the store and opens it again, as a restart of the game does.
    void Restart() {
        engine.reset();
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(dir / "prefs.sqlite3"));
    }

    test::TempDir dir;
    std::unique_ptr<Engine> engine;
    MenuManager* menu = nullptr;
    MissionManager* manager = nullptr;
};

TEST_F(MenuBalanceTest, BalanceIsTheStoredOneNeverNegativeAndWrittenAtOnce) {
    OpenLobby();
    EXPECT_EQ(menu->Money(), 10'000'000_coins);  // a new player
    menu->SetMoney(-5_coins);
    EXPECT_EQ(Prefs::GetString("mm", ""), "0");
    menu->PlusMoney(1500_coins);
    // Quitting right after a gift keeps it: the store already has it.
    Restart();
    EXPECT_EQ(Prefs::GetString("mm", ""), "1500");
    OpenLobby();
    EXPECT_EQ(menu->Money(), 1500_coins);
    EXPECT_FALSE(menu->BalanceSetAside());
}

// A stored balance that is not an amount is never taken as 0 in silence: its text is kept aside
// for a person to look at and the lobby knows to say so.
TEST_F(MenuBalanceTest, AnUnreadableStoredBalanceIsKeptAsideAndReported) {
    for (const char* text : {"NaN", "abc", "", "inf", "-5", "1e300"}) {
        SCOPED_TRACE(text);
        Prefs::DeleteAll();
        Prefs::SetString("mm", text);
        OpenLobby();
        EXPECT_TRUE(menu->BalanceSetAside());
        EXPECT_EQ(menu->Money(), 0_coins);
        EXPECT_EQ(Prefs::GetString("mm.unreadable", "<none>"), text);
        Restart();
    }
}

TEST_F(MenuBalanceTest, APaymentBeforeTheFirstFrameAddsToTheStoredBalance) {
    Prefs::SetString("mm", "2000");
    OpenLobby({}, [this] { menu->PlusMoney(300_coins); });
    EXPECT_EQ(menu->Money(), 2300_coins);
    EXPECT_EQ(Prefs::GetString("mm", ""), "2300");
}

TEST_F(MenuBalanceTest, MissionsPayOnceWhenDoneAndStayPaidAcrossRestarts) {
    const std::vector<Mission> missions = {{"Spin 3 times", false, 3, 100}, {"Spin 5 times", false, 5, 400}};
    Prefs::SetString("mm", "1000");
    OpenLobby(missions);
    EXPECT_FALSE(manager->Collect(0));  // nothing spun yet
    for (int i = 0; i < 3; ++i) {
        MissionManager::CountSpin();
    }
    EXPECT_EQ(manager->Progress(0), 3);
    EXPECT_EQ(manager->Progress(1), 3);
    EXPECT_TRUE(manager->CanCollect(0));
    EXPECT_FALSE(manager->CanCollect(1));
    EXPECT_TRUE(manager->Collect(0));
    EXPECT_FALSE(manager->Collect(0));  // a second press pays nothing
    EXPECT_EQ(Prefs::GetString("mm", ""), "1100");

    Restart();
    OpenLobby(missions);
    EXPECT_TRUE(manager->missions[0].State);
    EXPECT_FALSE(manager->Collect(0));   // paid in the last run
    EXPECT_EQ(manager->Progress(0), 3);  // the count survived too
    MissionManager::CountSpin();
    MissionManager::CountSpin();
    EXPECT_TRUE(manager->Collect(1));
    EXPECT_EQ(menu->Money(), 1500_coins);
    // The existing keys keep their meaning: the mission count is its own key.
    EXPECT_FALSE(Prefs::HasKey("totalSpin"));
    EXPECT_EQ(Prefs::GetInt("missionSpins", 0), 5);
}

TEST_F(MenuBalanceTest, ASecondMissionManagerRemovesItself) {
    OpenLobby({{"Spin 1 time", false, 1, 10}});
    SceneObject* extra = engine->ActiveScene()->CreateObject("Extra");
    extra->AddComponent<MissionManager>();
    engine->Step(1);
    EXPECT_EQ(extra->GetComponent<MissionManager>(), nullptr);
    EXPECT_EQ(engine->ActiveScene()->Root()->GetComponentsInChildren<MissionManager>(true),
              std::vector<MissionManager*>{manager});
}

}  // namespace
}  // namespace nl
