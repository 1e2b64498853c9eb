#include "effects/GifImage.h"

#include <limits>

#include "platform/assets/Resources.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace nl {

void GifImage::OnEnable() {
    if (blurHide) {
        // A faded-out animation comes back fully visible.
        ChangeAnpha(1.0f);
    }
    Gif();
}

void GifImage::Gif() {
    sp_ = GetObject()->GetComponent<Image>();
    spr_ = GetObject()->GetComponent<SpriteRenderer>();
    if (!gifPath.empty()) {
        lstSprite.clear();
        std::vector<SpritePtr> frames;
        if (loadResource) {
            for (const SpritePtr& frame : Resources::LoadAll(gifPath)) {
                frames.push_back(frame);
            }
        } else if (frameSource) {
            frames = frameSource(gifPath, fromUI);
        }
        for (SpritePtr& frame : frames) {
            if (frame) {
                lstSprite.push_back(std::move(frame));
            }
        }
    }
    // A reload that finds nothing ends the old animation too: its frames are gone.
    StopRoutine(frames_);
    frames_ = {};
    if (!lstSprite.empty()) {
        frames_ = StartRoutine(PlayFrames());
    }
}

void GifImage::ChangeAnpha(float a) {
    if (Image* image = GetObject()->GetComponent<Image>()) {
        image->SetAlpha(a);
    }
    // The fade must also show on a world sprite, which has no image.
    if (SpriteRenderer* renderer = GetObject()->GetComponent<SpriteRenderer>()) {
        renderer->color.a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
    }
}

bool GifImage::IsPlaying() const {
    Engine* engine = Engine::Current();
    return engine != nullptr && !frames_.IsNull() && engine->Routines().IsRunning(frames_);
}

bool GifImage::ShowFrame(int index) {
    if (index < 0 || static_cast<size_t>(index) >= lstSprite.size() ||
        !lstSprite[static_cast<size_t>(index)]) {
        return false;
    }
    const SpritePtr& frame = lstSprite[static_cast<size_t>(index)];
    if (Image* image = sp_.Get()) {
        image->sprite = frame;
    }
    if (SpriteRenderer* renderer = spr_.Get()) {
        renderer->sprite = frame;
    }
    return true;
}

Routine GifImage::PlayFrames() {
    // The first loop of a start plays straight through; only the loops after it hold.
    lastLoop_ = -std::numeric_limits<double>::infinity();
    int index = 0;
    int misses = 0;
    while (true) {
        if (ShowFrame(index)) {
            misses = 0;
            co_await Wait(timeWait);
        } else if (++misses > static_cast<int>(lstSprite.size())) {
            // A missing frame is skipped without a wait, so a round with nothing to show (every
            // frame missing, a loop start past the end, a hold on a missing frame) must yield
            // to the next frame instead of spinning inside this one.
            misses = 0;
            co_await NextFrame();
        }

        if (delayLoop <= 0 || Time::Now() - lastLoop_ > delayLoop) {
            ++index;
        }
        const int frames = static_cast<int>(lstSprite.size());
        if (blurHide) {
            if (index >= frames - 10) {
                if (index >= frames) {
                    GetObject()->SetActive(false);
                    co_return;
                }
                ChangeAnpha(static_cast<float>(frames - index) / 10.0f);
            }
        } else if (index >= frames) {
            if (!loop) {
                co_return;  // the last frame stays up
            }
            index = from;
            lastLoop_ = Time::Now();
        }
    }
}

}  // namespace nl
