#pragma once

// The running game of GameContentFixture on the content the build writes (content-out/: the
// interface bundle and the three sample games) with the program's resources, so screenshots
// show what a player sees.

#include <gtest/gtest.h>

#include <filesystem>

#include "GameContentFixture.h"
#include "platform/assets/Resources.h"
#include "progress/DailyReward.h"
#include "scenes/MenuScene.h"

namespace nl::test {

class SampleContentFixture : public GameContentFixture {
protected:
    void SetUp() override {
        Resources::SetFolder(NINELINES_TEST_BINARY_DIR "/resources");
        GameContentFixture::SetUp();
        std::filesystem::copy(
            NINELINES_TEST_BINARY_DIR "/content-out", content_.Folder(),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override {
        GameContentFixture::TearDown();
        Resources::SetFolder("");
    }

    // The sample game of the content list's entry `index`, loaded, its first spin free to go.
    void OpenSampleGame(int index) {
        StartUpConfig().selectedAsset = index;
        StartGame();
        RegisterMenuScene(*engine);
        ASSERT_TRUE(RunUntil([] {
            const SlotMachine* m = SlotMachine::Instance;
            return m && m->columns.size() == 5 && m->columns[0] && m->isInput;
        })) << (AssetBundleController::Instance ? AssetBundleController::Instance->lastError : "");
        RunSeconds(0.5);
    }

    // From the game to the lobby, with today's daily reward already collected so that nothing
    // opens by itself.
    void OpenLobby() {
        const int64_t today = DailyReward::DayNumber(Device::NowUtc());
        Prefs::SetInt(DailyReward::kDayKey, 1);
        Prefs::SetInt(DailyReward::kLastDateKey, static_cast<int>(today));
        Input::Instance().KeyDown(Input::Key::Escape);
        Input::Instance().KeyUp(Input::Key::Escape);
        ASSERT_TRUE(RunUntil([this] {
            const Scene* s = engine->ActiveScene();
            return s && s->Name() == "Menu";
        }));
        RunSeconds(2);
    }
};

}  // namespace nl::test
