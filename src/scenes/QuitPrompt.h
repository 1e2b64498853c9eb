#pragma once

#include "platform/core/Component.h"

namespace nl {

class SceneObject;

// The question before the game ends from the lobby: "QUIT THE GAME?" with QUIT and STAY. The
// lobby's X and the back key with nothing else open show it; STAY, its X or the back key again
// close it, QUIT ends the game. A scene without one quits at once.
class QuitPrompt : public Component {
public:
    void Open();
    void Close();
    // Ends the game.
    void Confirm();
    bool IsOpen() const;

    // The prompt, closed, under `canvas`, drawn over what was built before it.
    static QuitPrompt* Build(SceneObject& canvas);
    // The active scene's prompt, if it has one.
    static QuitPrompt* Of(SceneObject& root);
};

}  // namespace nl
