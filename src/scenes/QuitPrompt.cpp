// The lobby's question before quitting, built on the scene builder in the interface's skin.
#include "scenes/QuitPrompt.h"

#include <vector>

#include "platform/core/Bind.h"
#include "platform/core/SceneObject.h"
#include "platform/system/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiRect.h"
#include "scenes/SceneBuilder.h"
#include "scenes/ScreenLayout.h"
#include "scenes/UiSkin.h"

namespace nl {

namespace {

using B = SceneBuilder;

// Shared by the panel, its picture and the corner button's position, so a change here moves them
// together.
constexpr Vector2 kPanelSize{400, 200};

}  // namespace

void QuitPrompt::Open() {
    GetObject()->SetActive(true);
}

void QuitPrompt::Close() {
    GetObject()->SetActive(false);
}

void QuitPrompt::Confirm() {
    Device::Quit();
}

// Asks about the whole hierarchy, so a prompt under an inactive parent counts as closed even if
// its own object is active.
bool QuitPrompt::IsOpen() const {
    return GetObject()->ActiveInHierarchy();
}

QuitPrompt* QuitPrompt::Build(SceneObject& canvas) {
    // A veil over the whole screen: nothing behind the question takes a press.
    SceneObject* root = B::FullScreen(
        B::Element(&canvas, "QuitPrompt", {{0, 0}, {UiRect::kCanvasWidth * 2, UiRect::kCanvasHeight * 2}}));
    // The image has no picture, just the dimming colour, and at twice the canvas size it still
    // covers the edges.
    B::AddImage(*root, nullptr, UiSkin::kDim);
    // The component sits on the veil and not on the panel, so Open and Close switch the veil and
    // the question together.
    QuitPrompt* prompt = root->AddComponent<QuitPrompt>();
    SceneObject* panel = B::Element(root, "Panel", {{0, 0}, kPanelSize});
    B::AddImage(*panel, UiSkin::GamePanel(kPanelSize));
    ScreenLayout::Of(canvas).Popup(panel);
    B::Label(panel, "Question", {{0, 40}, {320, 40}}, "<b>QUIT THE GAME?</b>",
             {.size = 26, .color = UiSkin::kGold});
    B::ColourButton(panel, "ConfirmQuit", {{-80, -45}, {130, 44}}, UiSkin::kExit, "QUIT", {.size = 18})
        ->AddListener(Bind(prompt, &QuitPrompt::Confirm));
    B::ColourButton(panel, "Stay", {{80, -45}, {130, 44}}, UiSkin::kGo, "STAY", {.size = 18})
        ->AddListener(Bind(prompt, &QuitPrompt::Close));
    // The centre is 22 units in from the top right corner, at (178, 78) on this panel; a 36-unit
    // button there leaves 4 units to each edge. It does the same as STAY.
    B::CloseButton(panel, {{kPanelSize.x / 2 - 22, kPanelSize.y / 2 - 22}, {36, 36}},
                   UiSkin::ButtonFace(72, 72, UiSkin::kClose))
        ->AddListener(Bind(prompt, &QuitPrompt::Close));
    // Hidden last, once all the parts and listeners are in place.
    root->SetActive(false);
    return prompt;
}

QuitPrompt* QuitPrompt::Of(SceneObject& root) {
    // The search has to include inactive objects, since a closed prompt is inactive. With several
    // prompts the first one found is used; with none the result is null.
    const std::vector<QuitPrompt*> all = root.GetComponentsInChildren<QuitPrompt>(true);
    return all.empty() ? nullptr : all.front();
}

}  // namespace nl
