/*
 * Opens game scenes and guards against starting two at once. The fixed buttons load a scene
 * directly, while EnterGame selects a list entry, shows the loading screen and has the content
 * manager report to ShowEnterProgress until the ready signal opens the scene. Both paths share
 * entering_, which blocks further requests. OnUpdate watches the manager's lastError and releases
 * the flag when a download fails.
 */
#include "lobby/LobbyManager.h"

#include "content/AssetBundleController.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/ui/Text.h"

namespace nl {

namespace {
constexpr double kFailureShown = 2.0;  // seconds the failure stays on the loading screen
}  // namespace

void LobbyManager::OnUpdate() {
    // A failed download ends the entering: the player reads why and may pick again.
    const AssetBundleController* content = AssetBundleController::Instance;
    if (entering_ && content != nullptr && !content->lastError.empty()) {
        // Clearing the flag makes this branch run once per failure and lets EnterGame accept a new
        // pick while the message is still showing.
        entering_ = false;
        // A game found unplayable is named for what it is; a download for how it failed.
        const int selected = content->selectedAsset;
        // The selection is range-checked because it indexes the list on the next line.
        const bool listed = selected >= 0 && selected < static_cast<int>(content->bundleDatas.size());
        const std::string problem = listed ? content->bundleDatas[static_cast<size_t>(selected)].problem : "";
        const bool stalled = content->lastError.find(" stalled") != std::string::npos;
        SetLoadingText(!problem.empty() ? problem : stalled ? "DOWNLOAD STALLED" : "DOWNLOAD FAILED");
        Invoke("HideLoading", kFailureShown, Bind(this, [](LobbyManager& lobby) {
                   if (SceneObject* screen = lobby.loadingScreen.Get()) {
                       screen->SetActive(false);
                   }
               }));
    }
}

void LobbyManager::LoadGame1() {
    Open("Game2");
}

void LobbyManager::LoadGame2() {
    Open("Game3");
}

void LobbyManager::LoadGame3() {
    Open("Game");
}

void LobbyManager::Open(const char* scene) {
    if (entering_) {
        return;
    }
    if (Engine* engine = Engine::Current()) {
        // Set only when an engine exists, so a call without one does not block later attempts.
        entering_ = true;
        engine->LoadScene(scene);
    }
}

std::string LobbyManager::ProgressText(float p) {
    // Clamped, then truncated: 0.456 reads 45% and anything above 1 reads 100%.
    const float clamped = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    return "DATA LOADING " + std::to_string(static_cast<int>(clamped * 100.0f)) + "%";
}

bool LobbyManager::EnterGame(int index) {
    AssetBundleController* content = AssetBundleController::Instance;
    if (entering_ || content == nullptr || !content->SelectGame(index)) {
        return false;
    }
    entering_ = true;
    // An old error must be cleared before the load starts, or the next OnUpdate would end this
    // attempt at once.
    content->lastError.clear();
    // A hide still pending from a failure within the last two seconds would otherwise close the
    // screen in the middle of this load.
    CancelInvoke("HideLoading");
    if (SceneObject* screen = loadingScreen.Get()) {
        screen->SetActive(true);
        content->gameObjectLoad = screen;
    }
    ShowEnterProgress(0.0f);
    const std::string& name = content->bundleDatas[static_cast<size_t>(index)].Name;
    content->LoadBundle(name, Bind(this, &LobbyManager::ShowEnterProgress), false);
    return true;
}

void LobbyManager::ShowEnterProgress(float p) {
    // Exactly 1.0 still shows as 100%; only a value above it opens the scene.
    if (p > 1.0f) {
        if (Engine* engine = Engine::Current()) {
            engine->LoadScene("Game");
        }
        return;
    }
    SetLoadingText(ProgressText(p));
}

void LobbyManager::SetLoadingText(const std::string& text) {
    SceneObject* screen = loadingScreen.Get();
    // The text sits on the screen's second child. If the screen, child or text is absent, nothing
    // is written.
    SceneObject* label = screen != nullptr ? screen->Child(1) : nullptr;
    if (Text* t = label != nullptr ? label->GetComponent<Text>() : nullptr) {
        t->SetText(text);
    }
}

}  // namespace nl
