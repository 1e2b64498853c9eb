// The back key's binding to the input lives no longer than the engine it drives.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Input.h"
#include "scenes/BackKey.h"
#include "scenes/LobbyDoor.h"

namespace nl {
namespace {

void PressBack() {
    Input::Instance().KeyDown(Input::Key::Escape);
    Input::Instance().KeyUp(Input::Key::Escape);
}

TEST(BackKeyTest, TheBindingGoesBeforeItsEngine) {
    Input::Instance().Reset();
    auto engine = std::make_unique<Engine>();
    auto back = std::make_unique<BackKey>(*engine);
    // Nothing to close and no lobby: the back key quits.
    PressBack();
    EXPECT_TRUE(engine->QuitRequested());

    back.reset();
    EXPECT_FALSE(Input::Instance().onBack);
    engine.reset();
    // The engine is gone and nothing of it is called (the sanitizer build would catch a call).
    PressBack();
    Input::Instance().Reset();
}

// In a game the back key leaves through the scene's own door (which lets a spin settle first);
// from the lobby the back key quits.
TEST(BackKeyTest, AGameIsLeftThroughItsDoorAndTheLobbysBackKeyQuits) {
    Input::Instance().Reset();
    Engine engine;
    BackKey back(engine);
    engine.RegisterScene("Menu", [](Scene&) {});
    engine.RegisterScene("Game", [](Scene& s) { s.CreateObject("Door")->AddComponent<LobbyDoor>(); });
    ASSERT_TRUE(engine.LoadSceneNow("Game"));
    const std::vector<LobbyDoor*> doors =
        engine.ActiveScene()->Root()->GetComponentsInChildren<LobbyDoor>(true);
    LobbyDoor* door = doors.empty() ? nullptr : doors.front();
    ASSERT_NE(door, nullptr);

    PressBack();
    EXPECT_TRUE(door->IsLeaving());
    ASSERT_TRUE(engine.RunUntil([&engine] { return engine.ActiveScene()->Name() == "Menu"; }, 5));
    EXPECT_FALSE(engine.QuitRequested());

    PressBack();
    EXPECT_TRUE(engine.QuitRequested());
    Input::Instance().Reset();
}

}  // namespace
}  // namespace nl
