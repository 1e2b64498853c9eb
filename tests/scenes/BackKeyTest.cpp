// The back key's binding to the input lives no longer than the engine it drives.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/Engine.h"
#include "platform/ui/Input.h"
#include "scenes/BackKey.h"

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

}  // namespace
}  // namespace nl
