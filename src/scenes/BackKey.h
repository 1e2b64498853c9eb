#pragma once

namespace nl {

class Engine;

// The back key of the game, and the only place it is handled: closes the topmost open panel
// in any scene, else leaves a game for the lobby when there is one, else (in the lobby, or a
// scene with nowhere to go back to) asks whether to quit where the scene has a QuitPrompt, and
// quits where it has none. An instance binds it to the input's back key for as long as
// it lives, so the binding never outlives the engine it drives: keep it beside the engine (one
// at a time) and let it go first.
class BackKey {
public:
    explicit BackKey(Engine& engine);
    ~BackKey();
    BackKey(const BackKey&) = delete;
    BackKey& operator=(const BackKey&) = delete;

    // Clicks the close button of the topmost open panel, if one can be reached; false when no
    // panel with a close button is open.
    static bool CloseTopmostPanel(Engine& engine);
    // What the back key does.
    static void GoBack(Engine& engine);
};

}  // namespace nl
