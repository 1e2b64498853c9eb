// The settings panel of the game scene, driven as a player drives it: every change is in the
// store and in the sound or the window at once, stays within its range, and is what the next
// start applies and shows.
#include <gtest/gtest.h>

#include <string>

#include "GameContentFixture.h"
#include "model/PlayerSettings.h"
#include "platform/audio/Audio.h"
#include "platform/system/Device.h"
#include "platform/ui/InputField.h"
#include "scenes/SettingsPanel.h"

namespace nl {
namespace {

class SettingsPanelTest : public test::GameContentFixture {
protected:
    void TearDown() override {
        Audio::SetMasterVolume(1);
        Audio::SetMusicVolume(1);
        Audio::SetEffectsVolume(1);
        Device::SetFullScreenHandler(nullptr);
        Device::ResetForTests();
        test::GameContentFixture::TearDown();
    }

    void Click(const std::string& name, int times = 1) {
        for (int i = 0; i < times; ++i) {
            std::string error;
            ASSERT_TRUE(Input::Instance().Click(name, &error)) << error;
            engine->Frame();
        }
    }
    std::string Shown(const std::string& path) const {
        SceneObject* o = engine->ActiveScene()->Find(path);
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        return t ? t->PlainText() : "(none)";
    }
};

TEST_F(SettingsPanelTest, EveryChangeIsStoredAppliedAndHoldsAfterARestart) {
    bool windowFull = false;
    Device::SetFullScreenHandler([&windowFull](bool on) { windowFull = on; });
    OpenGame();
    Click("ShowSettings");
    const std::string panel = "Canvas/Settings/Panel/";
    EXPECT_EQ(Shown(panel + "MusicValue"), "70 %");
    EXPECT_EQ(Shown(panel + "Sound/Text"), "ON");

    Click("MusicDown", 2);
    Click("EffectsUp");  // already at the top: stays 100
    Click("EffectsDown", 3);
    Click("Sound");
    Click("FullScreen");
    InputField* name = engine->ActiveScene()->Find(panel + "SettingsName")->GetComponent<InputField>();
    name->SetText("  Ann  ");
    Click("SaveSettingsName");

    // At once: in the store, in the sound and the window, on the panel.
    EXPECT_EQ(Prefs::GetInt(PlayerSettings::kMusicKey, -1), 50);
    EXPECT_EQ(Prefs::GetInt(PlayerSettings::kEffectsKey, -1), 70);
    EXPECT_EQ(Prefs::GetInt(PlayerSettings::kMutedKey, -1), 1);
    EXPECT_EQ(Prefs::GetString(PlayerSettings::kNameKey), "Ann");
    EXPECT_FLOAT_EQ(Audio::MusicVolume(), 0.5f);
    EXPECT_FLOAT_EQ(Audio::EffectsVolume(), 0.7f);
    EXPECT_EQ(Audio::MasterVolume(), 0.0f);
    EXPECT_TRUE(windowFull);
    EXPECT_EQ(Shown(panel + "MusicValue"), "50 %");
    EXPECT_EQ(Shown(panel + "EffectsValue"), "70 %");
    EXPECT_EQ(Shown(panel + "Sound/Text"), "OFF");
    EXPECT_EQ(Shown(panel + "FullScreen/Text"), "ON");
    EXPECT_EQ(name->text, "Ann");

    // A blank name keeps the old one; the volumes stop at 0.
    name->SetText("   ");
    Click("SaveSettingsName");
    EXPECT_EQ(Prefs::GetString(PlayerSettings::kNameKey), "Ann");
    Click("MusicDown", 7);
    EXPECT_EQ(Prefs::GetInt(PlayerSettings::kMusicKey, -1), 0);
    EXPECT_EQ(Audio::MusicVolume(), 0.0f);
    Click("Close");
    EXPECT_FALSE(engine->ActiveScene()->Find("Canvas/Settings")->ActiveSelf());

    // A restart: a fresh sound and window, the store read again.
    Audio::SetMasterVolume(1);
    Audio::SetMusicVolume(1);
    Audio::SetEffectsVolume(1);
    windowFull = false;
    Device::ResetForTests();
    Device::SetFullScreenHandler([&windowFull](bool on) { windowFull = on; });
    const std::string store = dir_ / "prefs.sqlite3";
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(store));
    PlayerSettings::ApplyStored();
    EXPECT_EQ(Audio::MusicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(Audio::EffectsVolume(), 0.7f);
    EXPECT_EQ(Audio::MasterVolume(), 0.0f);
    EXPECT_TRUE(windowFull);
    OpenGame();
    Click("ShowSettings");
    EXPECT_EQ(Shown(panel + "MusicValue"), "0 %");
    EXPECT_EQ(Shown(panel + "Sound/Text"), "OFF");
    EXPECT_EQ(engine->ActiveScene()->Find(panel + "SettingsName")->GetComponent<InputField>()->text, "Ann");
}

}  // namespace
}  // namespace nl
