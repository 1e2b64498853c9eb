/*
 * Builds the loading scene and keeps its screen in step with the content controller. Build lays
 * out the widgets, hands them to a StartUpScene component and creates an AssetBundleController set
 * up from StartUpConfig, which must therefore be filled in beforehand. From then on OnUpdate
 * polls: the progress label's text is parsed back into a number for the bar, and the controller's
 * `lastError` decides whether the error text and the retry button show. A press on retry goes
 * through RetryLoading to the controller's shared Instance.
 */
#include "scenes/StartUpScene.h"

#include <algorithm>

#include "content/AssetBundleController.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "scenes/SceneBuilder.h"
#include "scenes/UiSkin.h"

namespace nl {

// One object for the whole program, made on the first call and returned by reference so the caller
// can fill it in.
StartUpSettings& StartUpConfig() {
    static StartUpSettings settings;
    return settings;
}

namespace {

using B = SceneBuilder;

}  // namespace

int StartUpScene::ParsePercent(const std::string& text) {
    if (text.empty() || text.back() != '%') {
        return -1;
    }
    // Walks back from the percent sign over the digits before it: in "DATA LOADING 47%" the sign
    // is at index 15 and `begin` stops at 13, leaving two digits and the result 47. A space before
    // the sign, as in "47 %", leaves none and gives -1.
    size_t begin = text.size() - 1;
    while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9') {
        --begin;
    }
    const size_t digits = text.size() - 1 - begin;
    // At most three digits, so stoi cannot overflow. Values up to 999 still pass, and the caller
    // caps them.
    if (digits == 0 || digits > 3) {
        return -1;
    }
    return std::stoi(text.substr(begin, digits));
}

void StartUpScene::OnUpdate() {
    const AssetBundleController* content = AssetBundleController::Instance;
    // Without a controller there is no failure to report, so the error and the button stay hidden.
    const bool failed = content && !content->lastError.empty();
    if (SceneObject* retry = retryButton.Get()) {
        // Switches only on a change, since this runs every frame.
        if (retry->ActiveSelf() != failed) {
            retry->SetActive(failed);
        }
    }
    if (Text* error = errorLabel.Get()) {
        if (error->Obj().ActiveSelf() != failed) {
            error->Obj().SetActive(failed);
        }
        // Written on each failed frame, so a different reason from a later attempt replaces the
        // old one.
        if (failed) {
            error->SetText("<color=#FF8A70><size=20>The game content could not be loaded.</size></color>\n" +
                           content->lastError);
        }
    }
    if (Image* bar = progressBar.Get()) {
        const int percent = progressLabel ? ParsePercent(progressLabel->text) : -1;
        // Text without a readable percentage empties the bar, and more than 100 fills it: 47 gives
        // 0.47, 250 gives 1.
        bar->SetFillAmount(percent < 0 ? 0.0f : static_cast<float>(std::min(percent, 100)) / 100.0f);
    }
}

bool StartUpScene::RetryLoading() {
    AssetBundleController* content = AssetBundleController::Instance;
    // Also false when there is no controller.
    return content && content->Retry();
}

void StartUpScene::Build(Scene& scene) {
    const StartUpSettings& settings = StartUpConfig();
    SceneObject* canvas = B::RootCanvas(scene);
    const Vector2 full{UiRect::kCanvasWidth, UiRect::kCanvasHeight};

    // The content manager finds the progress text as child 1 of the loading screen.
    SceneObject* load = B::FullScreen(B::Element(canvas, "Loading", {{0, 0}, full}));
    B::FullScreen(
        B::Picture(load, "Backdrop", {{0, 0}, full},
                   UiSkin::Panel(200, 120, 0, UiSkin::kBackdropTop, UiSkin::kBackdropBottom, {0, 0, 0, 0}, 0))
            ->GetObject());
    // Must stay the second object created directly under `load`, after the backdrop; anything
    // inserted before it would shift the index the content manager relies on.
    Text* progress = B::Label(load, "Progress", {{0, -70}, {600, 30}}, "DATA LOADING 0%",
                              {.size = 20, .color = {0.9f, 0.9f, 1.0f, 1}});

    Text* title = B::Label(load, "Title", {{0, 90}, {700, 80}}, "<b>NINE LINES</b>",
                           {.size = 56, .color = UiSkin::kGold});
    B::Label(title->GetObject(), "Subtitle", {{0, -55}, {700, 30}}, "SLOTS",
             {.size = 22, .color = {0.85f, 0.75f, 1.0f, 1}});

    Image* frame = B::Picture(
        load, "BarFrame", {{0, -30}, {424, 26}},
        UiSkin::Panel(424, 26, 13, UiSkin::Hex("#07030F"), UiSkin::Hex("#150A2C"), UiSkin::kGold, 2));
    // A child of the frame, 4 units smaller on every side, so the frame's border stays visible
    // around the fill.
    Image* bar = B::Picture(frame->GetObject(), "Bar", {{0, 0}, {416, 18}},
                            UiSkin::Panel(416, 18, 9, UiSkin::kBarLight, UiSkin::kBarDeep, {0, 0, 0, 0}, 0));
    bar->fillMethod = Image::FillMethod::Horizontal;
    bar->SetFillAmount(0);

    Text* errorText =
        B::Label(load, "Error", {{0, -125}, {720, 70}}, "", {.size = 14, .color = {0.95f, 0.9f, 0.9f, 1}});
    // The error and the retry button start hidden; OnUpdate shows them together on a failure.
    errorText->GetObject()->SetActive(false);

    Button* retry = B::PushButton(load, "Retry", {{0, -190}, {160, 44}},
                                  UiSkin::ButtonFace(320, 88, UiSkin::kRed), "<b>RETRY</b>", {.size = 20});
    retry->GetObject()->SetActive(false);

    StartUpScene* screen = load->AddComponent<StartUpScene>();
    screen->progressLabel = progress;
    screen->progressBar = bar;
    screen->errorLabel = errorText;
    screen->retryButton = retry->GetObject();
    retry->AddListener(Bind(screen, &StartUpScene::RetryLoading));

    // Created as an object of its own, not under `load`, because it outlives this scene's screen.
    SceneObject* manager = scene.CreateObject("AssetBundleController");
    AssetBundleController* content = manager->AddComponent<AssetBundleController>();
    content->Url = settings.contentUrl;
    content->numberedServer = settings.numberedServer;
    content->selectedAsset = settings.selectedAsset;
    // Gives the manager the loading screen, in which it looks up the progress text by child index.
    content->gameObjectLoad = load;
}

void StartUpScene::Register(Engine& engine) {
    engine.RegisterScene(kSceneName, Build);
}

}  // namespace nl
