// The game scene's background pictures, their rotation, and the game's music.
#include "scenes/GameBackdrop.h"

#include "content/AssetBundleController.h"
#include "content/PayTable.h"
#include "platform/base/Random.h"

namespace nl {

void GameBackdrop::OnCreate() {
    PayTable* p = payTable.Get() ? payTable.Get() : PayTable::Instance;
    if (!p) {
        return;
    }
    background = p->GetSprites("background", false);
    AssetBundleController* content = AssetBundleController::Instance;
    ContentBundle* bundle = content ? content->bundle.get() : nullptr;
    if (!bundle) {
        return;
    }
    AudioClipPtr music = bundle->LoadSound(p->curPath + "sounds/background.wav");
    if (!music) {
        music = bundle->LoadSound(p->curPath + "sounds/background.mp3");
    }
    if (AudioSource* source = bgFX.Get(); music && source) {
        source->clip = music;
        source->Play();
    }
}

void GameBackdrop::OnFirstActive() {
    UpdateBackground();
}

void GameBackdrop::UpdateBackground() {
    // Only a picture that exists can be shown; without one (or with a single one already
    // shown) the rotation has nothing to draw and would otherwise never finish.
    const int count = static_cast<int>(background.size());
    int usable = 0;
    for (int i = 0; i < count; ++i) {
        if (background[static_cast<size_t>(i)] && i != lastBG) {
            ++usable;
        }
    }
    if (usable == 0) {
        return;
    }
    int index = lastBG;
    while (index == lastBG || !background[static_cast<size_t>(index)]) {
        index = Random::Range(0, count);
    }
    lastBG = index;
    if (Image* image = BG.Get()) {
        image->sprite = background[static_cast<size_t>(index)];
    }
    if (count >= 2) {
        Invoke("UpdateBackground", 180, [this] { UpdateBackground(); });
    }
}

}  // namespace nl
