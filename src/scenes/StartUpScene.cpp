#include "scenes/StartUpScene.h"

#include <algorithm>

#include "content/AssetBundleController.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "scenes/UiSkin.h"

namespace nl {

StartUpSettings& StartUpConfig() {
    static StartUpSettings settings;
    return settings;
}

namespace {

constexpr Color kGold{1.0f, 0.8f, 0.25f, 1};

SceneObject* Element(SceneObject* parent, const char* name, Vector3 position, Vector2 size) {
    SceneObject* o = parent->CreateChild(name);
    o->localPosition = position;
    o->AddComponent<UiRect>()->size = size;
    return o;
}

Text* AddText(SceneObject* o, const std::string& text, int size, Color color) {
    Text* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->color = color;
    return t;
}

Image* AddImage(SceneObject* o, Color color) {
    Image* i = o->AddComponent<Image>();
    i->color = color;
    return i;
}

}  // namespace

int StartUpScene::ParsePercent(const std::string& text) {
    if (text.empty() || text.back() != '%') {
        return -1;
    }
    size_t begin = text.size() - 1;
    while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9') {
        --begin;
    }
    const size_t digits = text.size() - 1 - begin;
    if (digits == 0 || digits > 3) {
        return -1;
    }
    return std::stoi(text.substr(begin, digits));
}

void StartUpScene::OnUpdate() {
    const AssetBundleController* content = AssetBundleController::Instance;
    const bool failed = content && !content->lastError.empty();
    if (SceneObject* retry = retryButton.Get()) {
        if (retry->ActiveSelf() != failed) {
            retry->SetActive(failed);
        }
    }
    if (Text* error = errorLabel.Get()) {
        if (error->Obj().ActiveSelf() != failed) {
            error->Obj().SetActive(failed);
        }
        if (failed) {
            error->SetText("<color=#FF8A70><size=20>The game content could not be loaded.</size></color>\n" +
                           content->lastError);
        }
    }
    if (Image* bar = progressBar.Get()) {
        const int percent = progressLabel ? ParsePercent(progressLabel->text) : -1;
        bar->SetFillAmount(percent < 0 ? 0.0f : static_cast<float>(std::min(percent, 100)) / 100.0f);
    }
}

bool StartUpScene::RetryLoading() {
    AssetBundleController* content = AssetBundleController::Instance;
    return content && content->Retry();
}

void StartUpScene::Build(Scene& scene) {
    const StartUpSettings& settings = StartUpConfig();

    SceneObject* canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<UiRect>()->size = {UiRect::kCanvasWidth, UiRect::kCanvasHeight};

    // The content manager finds the progress text as child 1 of the loading screen.
    SceneObject* load = Element(canvas, "Loading", {}, {UiRect::kCanvasWidth, UiRect::kCanvasHeight});
    AddImage(Element(load, "Backdrop", {}, {UiRect::kCanvasWidth, UiRect::kCanvasHeight}), {1, 1, 1, 1})
        ->sprite =
        UiSkin::Panel(200, 120, 0, UiSkin::Hex("#2A1458"), UiSkin::Hex("#0A0420"), {0, 0, 0, 0}, 0);
    Text* progress = AddText(Element(load, "Progress", {0, -70, 0}, {600, 30}), "DATA LOADING 0%", 20,
                             {0.9f, 0.9f, 1.0f, 1});

    SceneObject* title = Element(load, "Title", {0, 90, 0}, {700, 80});
    AddText(title, "<b>NINE LINES</b>", 56, kGold);
    AddText(Element(title, "Subtitle", {0, -55, 0}, {700, 30}), "SLOTS", 22, {0.85f, 0.75f, 1.0f, 1});

    SceneObject* frame = Element(load, "BarFrame", {0, -30, 0}, {424, 26});
    AddImage(frame, {1, 1, 1, 1})->sprite =
        UiSkin::Panel(424, 26, 13, UiSkin::Hex("#07030F"), UiSkin::Hex("#150A2C"), kGold, 2);
    SceneObject* fill = Element(frame, "Bar", {}, {416, 18});
    Image* bar = AddImage(fill, {1, 1, 1, 1});
    bar->sprite = UiSkin::Panel(416, 18, 9, UiSkin::Hex("#FFE27A"), UiSkin::Hex("#E09A1E"), {0, 0, 0, 0}, 0);
    bar->fillMethod = Image::FillMethod::Horizontal;
    bar->SetFillAmount(0);

    SceneObject* error = Element(load, "Error", {0, -125, 0}, {720, 70});
    Text* errorText = AddText(error, "", 14, {0.95f, 0.9f, 0.9f, 1});
    error->SetActive(false);

    SceneObject* retry = Element(load, "Retry", {0, -190, 0}, {160, 44});
    AddImage(retry, {1, 1, 1, 1})->sprite = UiSkin::ButtonFace(320, 88, UiSkin::Hex("#D9434E"));
    Button* retryControl = retry->AddComponent<Button>();
    AddText(Element(retry, "Text", {}, {160, 44}), "<b>RETRY</b>", 20, {1, 1, 1, 1});
    retry->SetActive(false);

    StartUpScene* screen = load->AddComponent<StartUpScene>();
    screen->progressLabel = progress;
    screen->progressBar = bar;
    screen->errorLabel = errorText;
    screen->retryButton = retry;
    Ref<StartUpScene> self(screen);
    retryControl->AddListener([self] {
        if (StartUpScene* s = self.Get()) {
            s->RetryLoading();
        }
    });

    SceneObject* manager = scene.CreateObject("AssetBundleController");
    AssetBundleController* content = manager->AddComponent<AssetBundleController>();
    content->Url = settings.contentUrl;
    content->numberedServer = settings.numberedServer;
    content->selectedAsset = settings.selectedAsset;
    content->gameObjectLoad = load;
}

void StartUpScene::Register(Engine& engine) {
    engine.RegisterScene(kSceneName, Build);
}

}  // namespace nl
