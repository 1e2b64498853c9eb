// The settings panel: its controls, built on the scene builder in the interface's skin, and
// what each of them changes.
#include "scenes/SettingsPanel.h"

#include <string>

#include "online/ItemRank.h"
#include "platform/core/Bind.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiRect.h"
#include "scenes/SceneBuilder.h"
#include "scenes/ScreenLayout.h"
#include "scenes/UiSkin.h"

namespace nl {

namespace {

using B = SceneBuilder;

constexpr Vector2 kPanelSize{460, 340};
constexpr float kLabelX = -120;
constexpr float kControlX = 90;

// Gives "35 %" for 35. Change holds both volumes to 0..100 before they are stored.
std::string Percent(int value) {
    return std::to_string(value) + " %";
}

// A row's caption at the left.
void RowLabel(SceneObject* panel, const std::string& name, float y, const std::string& text) {
    // The caption object is named after its row, "MusicLabel" for "Music". The text goes inside
    // bold tags, so markup in it would be read as markup.
    B::Label(panel, name + "Label", {{kLabelX, y}, {180, 30}}, "<b>" + text + "</b>",
             {.size = 16, .color = UiSkin::kCaption, .align = Text::Align::Left});
}

// A volume row: "-", the value, "+".
Text* VolumeRow(SceneObject* panel, const std::string& name, float y, const std::string& text,
                SettingsPanel* settings, void (SettingsPanel::*down)(), void (SettingsPanel::*up)()) {
    RowLabel(panel, name, y, text);
    B::ColourButton(panel, name + "Down", {{kControlX - 70, y}, {40, 36}}, UiSkin::kBlue, "-", {.size = 20})
        ->AddListener(Bind(settings, down));
    // Created empty and returned so that the panel can keep it: Refresh writes the number, and the
    // two buttons only change the store.
    Text* value =
        B::Label(panel, name + "Value", {{kControlX, y}, {90, 30}}, "", {.size = 18, .color = UiSkin::kGold});
    B::ColourButton(panel, name + "Up", {{kControlX + 70, y}, {40, 36}}, UiSkin::kBlue, "+", {.size = 20})
        ->AddListener(Bind(settings, up));
    return value;
}

// An on/off row: one button whose caption says the state.
Text* SwitchRow(SceneObject* panel, const std::string& name, float y, const std::string& text,
                SettingsPanel* settings, void (SettingsPanel::*flip)()) {
    RowLabel(panel, name, y, text);
    Button* button =
        B::ColourButton(panel, name, {{kControlX, y}, {120, 36}}, UiSkin::kViolet, "", {.size = 16});
    button->AddListener(Bind(settings, flip));
    // The caption is looked up and used without a null check, so the button must have a caption
    // object even though its text starts empty.
    return B::CaptionOf(button)->GetComponent<Text>();
}

}  // namespace

void SettingsPanel::Open() {
    Refresh();
    // Refresh leaves the name field alone, so a volume or switch press does not overwrite a name
    // being typed. The stored name is loaded here instead, without notifying the field's
    // listeners.
    if (InputField* field = nameField.Get()) {
        field->SetTextWithoutNotify(PlayerSettings::Stored().name);
    }
    GetObject()->SetActive(true);
}

void SettingsPanel::Close() {
    // Only hides the panel. There is nothing to commit, as each setting was stored when it
    // changed, and Open reloads the field from the store.
    GetObject()->SetActive(false);
}

void SettingsPanel::SaveName() {
    InputField* field = nameField.Get();
    // A missing field is treated as an empty name, which changes nothing.
    const std::string name = ItemRank::DisplayName(field ? field->text : std::string());
    if (!name.empty()) {
        Change([&name](PlayerSettings& s) { s.name = name; });
    }
    // Rewritten from the store in either case: the field then shows the cleaned name after a save,
    // or the old name when the typed one cleaned down to nothing.
    if (field) {
        field->SetTextWithoutNotify(PlayerSettings::Stored().name);
    }
}

void SettingsPanel::Refresh() {
    const PlayerSettings s = PlayerSettings::Stored();
    // Each text is optional here; a reference that is unset or whose object is gone is skipped.
    // Change calls this after every store, so the captions follow the saved values rather than the
    // presses.
    if (Text* t = musicValue.Get()) {
        t->SetText(Percent(s.musicVolume));
    }
    if (Text* t = effectsValue.Get()) {
        t->SetText(Percent(s.effectsVolume));
    }
    if (Text* t = soundCaption.Get()) {
        // The stored flag is `muted`, the opposite of what the row says, so true reads OFF. The
        // full-screen flag below is not inverted.
        t->SetText(s.muted ? "<b>OFF</b>" : "<b>ON</b>");
    }
    if (Text* t = fullScreenCaption.Get()) {
        t->SetText(s.fullScreen ? "<b>ON</b>" : "<b>OFF</b>");
    }
}

SettingsPanel* SettingsPanel::Build(SceneObject& canvas, SceneObject& buttonParent, const UiBox& button) {
    // A veil over the whole screen, so nothing behind the panel takes a press while it is open.
    SceneObject* root = B::FullScreen(
        B::Element(&canvas, "Settings", {{0, 0}, {UiRect::kCanvasWidth * 2, UiRect::kCanvasHeight * 2}}));
    B::AddImage(*root, nullptr, UiSkin::kDim);
    // The component sits on the veil, not on the panel, so Open and Close switch the veil and
    // everything on it together.
    SettingsPanel* settings = root->AddComponent<SettingsPanel>();
    SceneObject* panel = B::Element(root, "Panel", {{0, 0}, kPanelSize});
    B::AddImage(*panel, UiSkin::GamePanel(kPanelSize));
    // Named explicitly because the layout's own search takes only objects with an Animator, and
    // none is added here. Popup reads the box and position at once, so both must be set before
    // this call.
    ScreenLayout::Of(canvas).Popup(panel);

    B::Label(panel, "Title", {{0, 140}, {300, 34}}, "<b>SETTINGS</b>", {.size = 26, .color = UiSkin::kGold});
    // The rows are 45 units apart, from 85 down to the name row at -95, with its save button at
    // -140. A new row needs that spacing and perhaps a taller kPanelSize.
    settings->musicValue =
        VolumeRow(panel, "Music", 85, "MUSIC", settings, &SettingsPanel::MusicDown, &SettingsPanel::MusicUp);
    settings->effectsValue = VolumeRow(panel, "Effects", 40, "EFFECTS", settings, &SettingsPanel::EffectsDown,
                                       &SettingsPanel::EffectsUp);
    settings->soundCaption = SwitchRow(panel, "Sound", -5, "SOUND", settings, &SettingsPanel::ToggleSound);
    settings->fullScreenCaption =
        SwitchRow(panel, "FullScreen", -50, "FULL SCREEN", settings, &SettingsPanel::ToggleFullScreen);

    RowLabel(panel, "Name", -95, "YOUR NAME");
    SceneObject* field = B::Element(panel, "SettingsName", {{kControlX - 20, -95}, {160, 34}});
    B::AddImage(*field,
                UiSkin::Panel(160, 34, 8, UiSkin::kWhite, UiSkin::Hex("#E6E0F5"), UiSkin::kBorder, 2));
    InputField* input = field->AddComponent<InputField>();
    input->characterLimit = 32;  // what the game server accepts as a display name
    input->placeholder = "YOUR NAME";
    settings->nameField = input;
    // The text passed by the event is ignored, since SaveName reads the field itself. That lets
    // the SAVE NAME button share the same method.
    input->onEndEdit.AddListener(Bind(settings, [](SettingsPanel& p, std::string) { p.SaveName(); }));
    B::ColourButton(panel, "SaveSettingsName", {{kControlX, -140}, {120, 34}}, UiSkin::kGo, "SAVE NAME",
                    {.size = 14})
        ->AddListener(Bind(settings, &SettingsPanel::SaveName));

    // Placed from the panel's top right corner, at (206, 146) for the present size, so it follows
    // a change of kPanelSize.
    B::CloseButton(panel, {{kPanelSize.x / 2 - 24, kPanelSize.y / 2 - 24}, {40, 40}},
                   UiSkin::ButtonFace(80, 80, UiSkin::kClose))
        ->AddListener(Bind(settings, &SettingsPanel::Close));
    // Fills the captions that were created empty; it needs the references assigned above.
    settings->Refresh();
    root->SetActive(false);

    // Its parent is given separately from the panel, because a button under the hidden root could
    // not be pressed to open it. Buttons narrower than 90 units get the smaller text, 11 instead
    // of 13.
    B::ColourButton(&buttonParent, "ShowSettings", button, UiSkin::kCardEdge, "SETTINGS",
                    {.size = button.size.x < 90 ? 11 : 13})
        ->AddListener(Bind(settings, &SettingsPanel::Open));
    return settings;
}

}  // namespace nl
