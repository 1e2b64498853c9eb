#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

namespace nl {

// The lobby-wide actions: the three fixed buttons that open the game scenes and entering a game of the list:
// the content manager swaps in that game's bundle (from the cache when it is there) while the loading screen
// shows the progress text, then "Game" opens.
class LobbyManager : public Component {
public:
    // Shown while a game is being entered; its child 1 carries "DATA LOADING n%".
    Ref<SceneObject> loadingScreen;

    void OnUpdate() override;

    // Button 1 opens "Game2", button 2 "Game3", button 3 "Game".
    void LoadGame1();
    void LoadGame2();
    void LoadGame3();

    // Selects entry `index` of the content list and opens "Game" once its bundle is ready.
    // False when nothing started: already entering, no content manager, an index outside the
    // list, or a download of another game still running.
    bool EnterGame(int index);
    bool IsEntering() const { return entering_; }
    // The progress of the bundle being entered: the text for 0..1, the scene on the ready signal.
    void ShowEnterProgress(float p);

    static std::string ProgressText(float p);

private:
    void Open(const char* scene);
    void SetLoadingText(const std::string& text);

    bool entering_ = false;
};

}  // namespace nl
