/*
 * Builds the wheel screen as two branches of the canvas: a hidden panel with the pictures, the
 * button and the sounds, and a separate active object carrying the WheelController. The panel's
 * elements are made first, because the controller's fields are then filled with pointers to them.
 * Control comes back the other way through the button, whose click is bound to the controller's
 * Wheel.
 */
#include "scenes/RewardWheelPanel.h"

#include <string>

#include "bonus/WheelController.h"
#include "platform/core/Bind.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "scenes/SceneBuilder.h"
#include "scenes/UiSkin.h"

namespace nl {

namespace {

using B = SceneBuilder;

// In canvas units. The pointer, the title and the label radius are all worked out from it, so they
// follow a change of size; the hub and the glow have sizes of their own.
constexpr float kWheelSize = 320;

// Runs on the placed entry and is kept in the recipe for its copies, so both have the same box and
// a child named "Text". The text starts empty.
void BuildLabel(SceneObject& label) {
    B::Box(label, {90, 30});
    B::Label(&label, "Text", {{0, 0}, {90, 30}}, "", {.size = 17, .color = {1, 1, 1, 1}});
}

}  // namespace

// Each entry pairs the label with its amount, so the two must be changed together. With any count
// but twelve, BuildRewardWheel draws the disc in code.
std::vector<WheelReward> DefaultWheelRewards() {
    return {{"50K", 50'000},   {"100K", 100'000}, {"150K", 150'000}, {"200K", 200'000},
            {"250K", 250'000}, {"300K", 300'000}, {"400K", 400'000}, {"500K", 500'000},
            {"750K", 750'000}, {"1M", 1'000'000}, {"2M", 2'000'000}, {"5M", 5'000'000}};
}

WheelController* BuildRewardWheel(SceneObject* canvas, const std::vector<WheelReward>& rewards) {
    const Vector2 full{UiRect::kCanvasWidth, UiRect::kCanvasHeight};
    SceneObject* panel =
        B::FullScreen(B::Panel(canvas, "RewardWheel", {{0, 0}, full}, {.tint = {0.02f, 0.0f, 0.06f, 0.78f}}));
    Animator* animator = panel->GetComponent<Animator>();
    for (const char* step : {"Open-Step1", "Open-Step2"}) {
        animator->AddState(step, [](SceneObject& o) { o.SetActive(true); });
    }
    B::Picture(panel, "Glow", {{0, 0}, {460, 460}}, UiSkin::Glow(256, 256, UiSkin::kGold));
    // The drawn wheel has twelve segments; any other count is drawn here.
    SpritePtr art = rewards.size() == 12 ? B::UiPicture("gifts/reward-wheel") : nullptr;
    // The drawn disc covers two cases: a count other than twelve, and a wheel picture that
    // UiPicture could not find.
    SceneObject* disc =
        B::Picture(panel, "Disc", {{0, -6}, {kWheelSize, kWheelSize}},
                   art ? art
                       : UiSkin::Wheel(320, static_cast<int>(rewards.size()), UiSkin::Hex("#C0283F"),
                                       UiSkin::Hex("#2A1A8C"), UiSkin::kGold))
            ->GetObject();
    B::Picture(panel, "Hub", {{0, -6}, {64, 64}}, UiSkin::Disc(64, UiSkin::kGold));
    SpritePtr pointer = B::UiPicture("gifts/pointer");
    // The centre lies at 320 * 0.5 + 4 = 164, so the pointer spans 140 to 188 and overlaps the
    // disc, whose top edge is at 160 - 6 = 154.
    B::Picture(panel, "Pointer", {{0, kWheelSize * 0.5f + 4}, {40, 48}},
               pointer ? pointer
                       : UiSkin::Panel(40, 48, 12, UiSkin::kPaleGold, UiSkin::kBarDeep, UiSkin::kBronze, 3));
    // Beside the wheel, clear of the screen's top bar (the jackpot) under the dimmer.
    B::Label(panel, "Title", {{-kWheelSize * 0.5f - 110, 100}, {180, 80}}, "<b>LUCKY\nWHEEL</b>",
             {.size = 28, .color = UiSkin::kGold});
    Button* spin =
        B::ColourButton(panel, "SpinWheel", {{0, -200}, {160, 44}}, UiSkin::kGo, "SPIN", {.size = 22});

    // On an object of its own that stays active, so a spin kept from an earlier run resumes
    // while the panel is still closed.
    WheelController* wheel = B::Node(canvas, "RewardWheelController")->AddComponent<WheelController>();
    wheel->wheelRewards = rewards;
    wheel->animator = animator;
    wheel->wheelObj = disc;
    wheel->labelRadius = kWheelSize * 0.36f;
    // The entry is a child of the disc, so it moves with it. ListEntry also fills the controller's
    // recipe, and the placed entry itself is hidden at once.
    wheel->itemReward = B::ListEntry(disc, "Reward", BuildLabel, wheel->itemRewardRecipe);
    wheel->itemReward->SetActive(false);
    wheel->spinBut = spin;
    AudioSource* music = B::Sound(panel, "Music", B::UiSound("wheel-music"), true);
    music->music = true;
    wheel->audioSource = music;
    wheel->fxSouce = B::Sound(panel, "Spinning", B::UiSound("wheel-spin"), true);
    spin->interactable = false;
    spin->AddListener(Bind(wheel, &WheelController::Wheel));
    return wheel;
}

}  // namespace nl
