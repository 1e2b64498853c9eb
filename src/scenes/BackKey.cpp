#include "scenes/BackKey.h"

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/system/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/Input.h"
#include "platform/ui/UiRect.h"
#include "scenes/LobbyDoor.h"
#include "scenes/QuitPrompt.h"

namespace nl {

BackKey::BackKey(Engine& engine) {
    Input::Instance().onBack = [&engine] { GoBack(engine); };
}

BackKey::~BackKey() {
    Input::Instance().onBack = nullptr;
}

bool BackKey::CloseTopmostPanel(Engine& engine) {
    Scene* scene = engine.ActiveScene();
    if (!scene) {
        return false;
    }
    // The close buttons a press could reach now; the one drawn last is on top.
    std::vector<SceneObject*> stack{scene->Root()};
    Button* topmost = nullptr;
    Input& input = Input::Instance();
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        // Pushed last to first, so that children are popped first to last and a parent comes
        // before its children. The last match of the walk is therefore the topmost one.
        for (size_t i = o->ChildCount(); i > 0; --i) {
            if (o->Child(i - 1)->ActiveSelf()) {
                stack.push_back(o->Child(i - 1));
            }
        }
        if (o->name != "Close") {
            continue;
        }
        Button* button = o->GetComponent<Button>();
        UiRect* rect = o->GetComponent<UiRect>();
        if (!button || !rect || !button->Accepts()) {
            continue;
        }
        const Vector2 min = rect->CanvasMin();
        const Vector2 size = rect->CanvasSize();
        // Tests the button's centre: if another panel covers it, the hit lies outside this button.
        // A hit on a picture or text inside the button still counts, through its parents.
        SceneObject* hit = input.HitTest({min.x + size.x * 0.5f, min.y + size.y * 0.5f});
        for (SceneObject* h = hit; h; h = h->Parent()) {
            if (h == o) {
                topmost = button;
                break;
            }
        }
    }
    if (!topmost) {
        return false;
    }
    topmost->PointerDown();
    topmost->PointerUp();
    topmost->Click();
    return true;
}

void BackKey::GoBack(Engine& engine) {
    if (CloseTopmostPanel(engine)) {
        return;
    }
    const Scene* scene = engine.ActiveScene();
    const std::string name = scene ? scene->Name() : "";
    if (name.rfind("Game", 0) == 0 && engine.HasScene("Menu")) {
        // Through the scene's door, which lets a running spin settle first (a second press
        // while leaving changes nothing).
        const std::vector<LobbyDoor*> doors = scene->Root()->GetComponentsInChildren<LobbyDoor>(true);
        if (LobbyDoor* door = doors.empty() ? nullptr : doors.front()) {
            door->Open();
        } else {
            engine.LoadScene("Menu");
        }
        return;
    }
    // A scene that asks before quitting (the lobby) asks; the prompt's own close button
    // answered the back key above when it was open already.
    if (QuitPrompt* prompt = scene ? QuitPrompt::Of(*scene->Root()) : nullptr) {
        prompt->Open();
        return;
    }
    Device::Quit();
}

}  // namespace nl
