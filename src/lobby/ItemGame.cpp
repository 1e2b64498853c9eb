/*
 * Fills one lobby entry from the content list, loads that game's bundle in a routine and opens the
 * play button once the bundle passes its check. UpdateData resets the entry and starts
 * FetchBundle, which reports to OnProgress. The ready signal there enables the button and builds
 * the preview from the bundle's sprites. A failed download goes to ShowRetry, whose button runs
 * UpdateData again, while a bundle that cannot be played goes to ShowProblem and stays shut until
 * the entry is refilled.
 */
#include "lobby/ItemGame.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "content/AssetBundleController.h"
#include "content/GameBundleCheck.h"
#include "effects/GifImage.h"
#include "lobby/LobbyManager.h"
#include "platform/assets/BundleCache.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/ui/LogWindow.h"
#include "platform/ui/UiRect.h"

namespace nl {

namespace {

// OnProgress compares with this value exactly, so ready must be signalled with this constant and
// not with a figure computed near it.
constexpr float kReady = AssetBundleController::kReady;
// Seconds between progress reports of a running download.
constexpr float kProgressPoll = 0.1f;
constexpr int kTallPreview = 500;  // first-frame heights above this get a tall preview
constexpr float kCardFrame = 10;   // the width of the card's drawn frame

// The text on a button made by the scene builder: its first child's, if it has one.
Text* CaptionOf(Button* button) {
    SceneObject* child = button != nullptr ? button->GetObject()->Child(0) : nullptr;
    return child != nullptr ? child->GetComponent<Text>() : nullptr;
}

void Show(SceneObject* o, bool shown) {
    if (o != nullptr && o->ActiveSelf() != shown) {
        o->SetActive(shown);
    }
}

}  // namespace

Vector2 ItemGame::PreviewSize(int textureHeight) {
    return textureHeight <= kTallPreview ? Vector2{150, 150} : Vector2{150, 450};
}

// The free half-width on each axis is what remains between the centre and the nearer edge. A 280
// by 180 room with a 150 by 450 box centred at (0, -40) leaves 140 and 50, so the height limits
// the scale to 100 / 450, about 0.22.
float ItemGame::FitScale(Vector2 room, Vector2 centre, Vector2 size, float scale) {
    const float roomX = room.x * 0.5f - std::abs(centre.x);
    const float roomY = room.y * 0.5f - std::abs(centre.y);
    if (roomX < 0 || roomY < 0) {
        return 0;
    }
    float fit = scale;
    // A zero size sets no limit on its axis and must not reach the division.
    if (size.x > 0) {
        fit = std::min(fit, 2 * roomX / size.x);
    }
    if (size.y > 0) {
        fit = std::min(fit, 2 * roomY / size.y);
    }
    return std::max(fit, 0.0f);
}

// An unloaded bundle gives an empty list, and assets that yield no sprite are skipped, so callers
// get no null entries. The name match is case-sensitive.
std::vector<SpritePtr> ItemGame::Sprites(ContentBundle& bundle, const std::string& text) {
    std::vector<SpritePtr> sprites;
    if (bundle.IsUnloaded()) {
        return sprites;
    }
    for (const std::string& name : bundle.AssetNames()) {
        if (name.find(text) == std::string::npos || name.find("avatar") != std::string::npos) {
            continue;
        }
        if (SpritePtr sprite = bundle.LoadSprite(name)) {
            sprites.push_back(std::move(sprite));
        }
    }
    return sprites;
}

void ItemGame::OnFirstActive() {
    if (dataIndex >= 0) {
        UpdateData(dataIndex);
    }
}

// The preview is hidden before the index is checked, so a bad index leaves the rest of the entry
// as it was and starts no load.
void ItemGame::UpdateData(int index) {
    if (Image* preview = image.Get()) {
        Show(preview->GetObject(), false);
    }
    const AssetBundleController* content = AssetBundleController::Instance;
    if (content == nullptr || index < 0 || index >= static_cast<int>(content->bundleDatas.size())) {
        return;
    }
    const BundleData& entry = content->bundleDatas[static_cast<size_t>(index)];
    index_ = index;
    // Both texts must go before a new load: a leftover problem_ would make OnProgress ignore the
    // ready signal.
    problem_.clear();
    failure_.clear();
    unlocked_ = true;  // every game of the list is playable from the lobby
    // A game without a picture of its own keeps the placeholder the set-up gave it, not an
    // empty box; its bundle's background replaces it once loaded.
    if (Image* picture = gameAvatar.Get(); picture && entry.Sprite) {
        picture->sprite = entry.Sprite;
    }
    if (Image* overlay = loadState.Get()) {
        if (entry.Sprite) {
            overlay->sprite = entry.Sprite;
        }
        overlay->SetFillAmount(1);
    }
    // ShowPreview reads this later to decide whether the bundle's background may replace the
    // picture.
    hasPicture_ = entry.Sprite != nullptr;
    nameAsset_ = entry.Name;
    if (Text* name = title.Get()) {
        std::string shown = entry.Name;
        for (char& c : shown) {
            // The cast to unsigned char is required because toupper is undefined for negative char
            // values.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        name->SetText(shown);
    }
    if (Button* button = play.Get()) {
        Show(button->GetObject(), unlocked_);
        // playCaption_ is filled only after a failed download, so this undoes the RETRY caption
        // and otherwise leaves the button's text alone.
        if (Text* caption = CaptionOf(button); caption && !playCaption_.empty()) {
            caption->SetText(playCaption_);
        }
        // Set, not added: filling the entry again must not make one press enter twice.
        button->RemoveAllListeners();
        button->AddListener(Bind(this, &ItemGame::Play));
        // With unlocked_ true the button starts disabled, and OnProgress enables it on the ready
        // signal.
        button->interactable = !unlocked_;
    }
    if (SceneObject* badge = unlock.Get()) {
        Show(badge, !unlocked_);
        if (SceneObject* label = badge->Child(0)) {
            if (Text* text = label->GetComponent<Text>()) {
                text->SetText("NEED " + std::to_string(entry.LevelRequire) + " LVL");
            }
        }
    }
    LoadBundle();
}

void ItemGame::LoadBundle() {
    // The earlier fetch has to end first, or it could go on reporting the previous game's progress
    // and mark this entry ready for the wrong bundle.
    StopRoutine(fetch_);
    fetch_ = StartRoutine(FetchBundle());
}

// Waits for the cache, polls the load until it is done, then checks the bundle. Only the path that
// gets through all of this sends kReady; every early return leaves the game unopened.
Routine ItemGame::FetchBundle() {
    while (!BundleCache::Instance().IsReady()) {
        co_await NextFrame();
    }
    const AssetBundleController* content = AssetBundleController::Instance;
    std::shared_ptr<BundleLoad> load = content != nullptr ? content->LoadEntry(index_) : nullptr;
    if (!load) {
        co_return;
    }
    while (!load->IsDone()) {
        OnProgress(load->Progress());
        co_await Wait(kProgressPoll);
    }
    if (!load->Error().empty()) {
        // The overlay stays; the entry says what happened and its button tries again.
        const std::string line = "lobby: the game " + nameAsset_ + " did not load: " + load->Error();
        std::fprintf(stderr, "%s\n", line.c_str());
        LogWindow::Log(line);
        ShowRetry(load->Stalled() ? "DOWNLOAD STALLED" : "DOWNLOAD FAILED");
        co_return;
    }
    bundle_ = load->Bundle();
    LogWindow::Log("lobby: " + nameAsset_ + (load->FromCache() ? " ready from the cache" : " downloaded"));
    // This empties the overlay but does not enable the button, since 1.0 is still progress and the
    // check below has yet to run.
    OnProgress(1.0f);
    // The game's own rules decide whether it can open; one that cannot stays unplayable and
    // says why on its entry.
    GameBundleCheck::Report report = GameBundleCheck::Check(*bundle_, GameBundleCheck::Depth::Playable);
    if (!report.Usable()) {
        const std::string line = "lobby: the game " + nameAsset_ + " cannot open: " + report.BlockingText();
        std::fprintf(stderr, "%s\n", line.c_str());
        LogWindow::Log(line);
        ShowProblem(report.PlayerText());
        co_return;
    }
    OnProgress(kReady);
}

// Puts the failure in place of the name and turns the play button into a retry button. UpdateData
// later restores the name, caption and action.
void ItemGame::ShowRetry(const std::string& text) {
    failure_ = text;
    if (Text* name = title.Get()) {
        name->SetText("<color=#FF8A70>" + text + "</color>");
    }
    if (Button* button = play.Get()) {
        if (Text* caption = CaptionOf(button)) {
            // Saved once only, so a repeated failure cannot store the RETRY markup as the button's
            // own caption.
            if (playCaption_.empty()) {
                playCaption_ = caption->text;
            }
            caption->SetText("<b>RETRY</b>");
        }
        // The Play action has to be removed, or the same press would also try to enter the game
        // that did not load.
        button->RemoveAllListeners();
        button->AddListener(Bind(this, &ItemGame::Retry));
        button->interactable = true;
        Show(button->GetObject(), true);
    }
}

void ItemGame::Retry() {
    // UpdateData clears failure_, so a further call does nothing unless another download has
    // failed.
    if (failure_.empty()) {
        return;
    }
    UpdateData(index_);
}

void ItemGame::ShowProblem(const std::string& text) {
    problem_ = text;
    if (Button* button = play.Get()) {
        button->interactable = false;
        Show(button->GetObject(), false);
    }
    // The badge that names the level a locked game needs names what keeps this one shut.
    if (SceneObject* badge = unlock.Get()) {
        Show(badge, true);
        if (SceneObject* label = badge->Child(0)) {
            if (Text* t = label->GetComponent<Text>()) {
                t->SetText(text);
            }
        }
    }
}

void ItemGame::OnProgress(float p) {
    if (Image* overlay = loadState.Get()) {
        // The fill is the part still missing: progress 0.25 leaves 0.75 of the overlay.
        overlay->SetFillAmount(1.0f - p);
    }
    // Ordinary progress stops here, and so does a ready signal for a game already found
    // unplayable.
    if (p != kReady || !problem_.empty()) {
        return;
    }
    if (Button* button = play.Get(); button && unlocked_) {
        button->interactable = true;
        Show(button->GetObject(), true);
    }
    if (SceneObject* badge = unlock.Get()) {
        Show(badge, !unlocked_);
    }
    ShowPreview();
}

// Uses the entry's own bundle when there is one, otherwise the sprites of the content manager.
// Without a usable first frame the preview stays hidden.
void ItemGame::ShowPreview() {
    Image* preview = image.Get();
    if (preview == nullptr) {
        return;
    }
    std::vector<SpritePtr> frames;
    if (bundle_) {
        frames = Sprites(*bundle_, "wild");
        // Without a picture of the list, the game's own first background stands for it.
        if (Image* picture = gameAvatar.Get(); picture && !hasPicture_) {
            std::vector<SpritePtr> backgrounds = Sprites(*bundle_, "background");
            if (!backgrounds.empty()) {
                picture->sprite = backgrounds.front();
                if (Image* overlay = loadState.Get()) {
                    overlay->sprite = backgrounds.front();
                }
            }
        }
    } else if (AssetBundleController* content = AssetBundleController::Instance) {
        frames = content->GetSprites("wild", false).value_or(std::vector<SpritePtr>{});
    }
    if (frames.empty() || !frames.front()) {
        return;
    }
    SceneObject* o = preview->GetObject();
    if (UiRect* rect = o->GetComponent<UiRect>()) {
        // The first frame alone sets the size for the whole animation. The size is set before
        // fitting because FitPreview scales from it.
        rect->size = PreviewSize(frames.front()->rectHeight);
        FitPreview(*o, rect->size);
    }
    preview->sprite = frames.front();
    if (GifImage* gif = o->GetComponent<GifImage>()) {
        // The path is cleared and the sprite list set before Gif() is called, so the animation
        // finds the new frames in place.
        gif->gifPath.clear();
        gif->lstSprite = std::move(frames);
        if (o->ActiveSelf()) {
            gif->Gif();
        }
    }
    Show(o, true);
}

void ItemGame::FitPreview(SceneObject& preview, Vector2 size) {
    const UiRect* card = Obj().GetComponent<UiRect>();
    // Positions are compared in the card's own space, which holds only for a direct child; any
    // other preview keeps its scale.
    if (card == nullptr || preview.Parent() != &Obj()) {
        return;
    }
    // The first scale is remembered because later fits must start from it. Starting from an
    // already reduced scale, the preview could shrink but never grow back for a smaller frame.
    if (!previewScale_) {
        previewScale_ = preview.localScale;
    }
    const Vector3 most = *previewScale_;
    // Boxes centred on their positions, as the lobby lays them out; the preview stays inside the
    // card's frame, not over it.
    const Vector2 inside{card->size.x - 2 * kCardFrame, card->size.y - 2 * kCardFrame};
    // The size passed in already includes the original scale, so the result is an extra factor of
    // at most 1. A 300 by 200 card gives a 280 by 180 room after the frame is taken off both
    // sides.
    const float s = FitScale(inside, {preview.localPosition.x, preview.localPosition.y},
                             {size.x * most.x, size.y * most.y}, 1.0f);
    preview.localScale = {most.x * s, most.y * s, most.z};
}

void ItemGame::Play() {
    if (LobbyManager* manager = lobby.Get()) {
        manager->EnterGame(index_);
        return;
    }
    // Without a lobby the selection must be recorded before the scene change, as nothing else here
    // passes on which game was chosen.
    if (AssetBundleController* content = AssetBundleController::Instance) {
        content->selectedAsset = index_;
    }
    if (Engine* engine = Engine::Current()) {
        engine->LoadScene("Game");
    }
}

}  // namespace nl
