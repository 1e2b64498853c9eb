// The player's settings: read from and written to the store, applied to the sound and window.
#include "model/PlayerSettings.h"

#include <algorithm>

#include "platform/audio/Audio.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"

namespace nl {

// Each field starts at its in-class default and passes that value to the store as the fallback, so
// a store without volumes gives 70 and 100.
PlayerSettings PlayerSettings::Stored() {
    PlayerSettings s;
    s.musicVolume = std::clamp(Prefs::GetInt(kMusicKey, s.musicVolume), 0, 100);
    s.effectsVolume = std::clamp(Prefs::GetInt(kEffectsKey, s.effectsVolume), 0, 100);
    s.muted = Prefs::GetInt(kMutedKey, 0) != 0;
    s.fullScreen = Prefs::GetInt(kFullScreenKey, 0) != 0;
    s.name = Prefs::GetString(kNameKey, kDefaultName);
    return s;
}

void PlayerSettings::Store() const {
    // Clamped here as well as on reading, because the fields are public: 100 raised by one step of
    // 10 is stored as 100, not 110.
    Prefs::SetInt(kMusicKey, std::clamp(musicVolume, 0, 100));
    Prefs::SetInt(kEffectsKey, std::clamp(effectsVolume, 0, 100));
    Prefs::SetInt(kMutedKey, muted ? 1 : 0);
    Prefs::SetInt(kFullScreenKey, fullScreen ? 1 : 0);
    Prefs::SetString(kNameKey, name);
    Prefs::Save();
}

void PlayerSettings::Apply() const {
    Audio::SetMusicVolume(static_cast<float>(std::clamp(musicVolume, 0, 100)) / 100.0f);
    Audio::SetEffectsVolume(static_cast<float>(std::clamp(effectsVolume, 0, 100)) / 100.0f);
    // Mute acts on the master volume alone, so the two volumes set above survive it and are heard
    // again on unmuting.
    Audio::SetMasterVolume(muted ? 0.0f : 1.0f);
    // Only a real difference reaches the window, so a volume change does not switch its mode.
    if (Device::IsFullScreen() != fullScreen) {
        Device::SetFullScreen(fullScreen);
    }
}

void PlayerSettings::ApplyStored() {
    Stored().Apply();
}

}  // namespace nl
