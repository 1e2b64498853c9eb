#pragma once

#include <string>

namespace nl {

// The player's own settings: music and effects volume, mute, full screen and the name shown on
// the leaderboard. Kept in the store under their own keys (the name under "playerName", which
// the game server's posts read), and applied to the sound and the window at once: at start-up
// from the store, and on every change from the settings panel.
struct PlayerSettings {
    static constexpr const char* kMusicKey = "musicVolume";      // percent, 0..100
    static constexpr const char* kEffectsKey = "effectsVolume";  // percent, 0..100
    static constexpr const char* kMutedKey = "soundMuted";       // 0 or 1
    static constexpr const char* kFullScreenKey = "fullScreen";  // 0 or 1
    static constexpr const char* kNameKey = "playerName";
    static constexpr const char* kDefaultName = "PLAYER";
    // A volume moves in steps of this many percent.
    static constexpr int kStep = 10;

    int musicVolume = 70;
    int effectsVolume = 100;
    bool muted = false;
    bool fullScreen = false;
    std::string name = kDefaultName;

    // The stored settings, defaults for what is missing; volumes out of range are clamped.
    static PlayerSettings Stored();
    // Writes every setting to the store and saves it.
    void Store() const;
    // Gives the sound its volumes (mute silences everything, playing sounds too) and the window
    // its full-screen state.
    void Apply() const;

    // The settings of the store, applied; what the program does at start.
    static void ApplyStored();
};

}  // namespace nl
