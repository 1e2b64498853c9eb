#pragma once

#include <algorithm>

#include "model/PlayerSettings.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace nl {

struct UiBox;

// The SETTINGS panel of the lobby and the game scenes: music and effects volume in steps, sound
// on or off, full screen on or off, and the player's name. Every change is stored and applied at
// once (PlayerSettings); the panel reads the store each time it opens, so the lobby and the game
// always show the same settings.
class SettingsPanel : public Component {
public:
    Ref<Text> musicValue;
    Ref<Text> effectsValue;
    Ref<Text> soundCaption;       // the caption of the sound button: ON or OFF
    Ref<Text> fullScreenCaption;  // the caption of the full-screen button
    Ref<InputField> nameField;

    void Open();
    void Close();

    void MusicDown() {
        Change([](PlayerSettings& s) { s.musicVolume -= PlayerSettings::kStep; });
    }
    void MusicUp() {
        Change([](PlayerSettings& s) { s.musicVolume += PlayerSettings::kStep; });
    }
    void EffectsDown() {
        Change([](PlayerSettings& s) { s.effectsVolume -= PlayerSettings::kStep; });
    }
    void EffectsUp() {
        Change([](PlayerSettings& s) { s.effectsVolume += PlayerSettings::kStep; });
    }
    void ToggleSound() {
        Change([](PlayerSettings& s) { s.muted = !s.muted; });
    }
    void ToggleFullScreen() {
        Change([](PlayerSettings& s) { s.fullScreen = !s.fullScreen; });
    }
    // Keeps the name typed in the field, cleaned as the leaderboard's editor cleans it; an empty
    // one keeps the old name.
    void SaveName();

    // The panel's texts from the store.
    void Refresh();

    // Builds the panel, closed, under `canvas` (drawn above what was built before it), and the
    // button "ShowSettings" at `button` under `buttonParent` that opens it.
    static SettingsPanel* Build(SceneObject& canvas, SceneObject& buttonParent, const UiBox& button);

private:
    template <class F>
    void Change(F change) {
        PlayerSettings s = PlayerSettings::Stored();
        change(s);
        s.musicVolume = std::clamp(s.musicVolume, 0, 100);
        s.effectsVolume = std::clamp(s.effectsVolume, 0, 100);
        s.Store();
        s.Apply();
        Refresh();
    }
};

}  // namespace nl
