/*
 * Draws a frame into the attached SDL renderer and reads it back as a picture. Draw starts the
 * texture caches' frame, picks a camera, paints the background, has the draw list collect items
 * against the frame's clips, and passes them in order to DrawItem. Both caches get the same frame
 * counter and judge by it how long a texture has gone unused. Textures belong to the SDL renderer
 * that made them, so they are dropped before it is swapped or let go.
 */
#include "platform/render/Renderer.h"

#include <SDL.h>

#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/render/PaintTools.h"

namespace nl {

namespace {

// How often (in frames) caches drop what has not been drawn for a while.
constexpr uint64_t kSweepFrames = 60;

}  // namespace

Renderer::Renderer() = default;

Renderer::~Renderer() {
    DropTextures();
}

void Renderer::Attach(SDL_Renderer* renderer) {
    DropTextures();
    sdl_ = renderer;
}

// Must run while the SDL renderer still exists, because the textures are destroyed before the
// pointer is cleared.
void Renderer::Detach() {
    DropTextures();
    sdl_ = nullptr;
}

void Renderer::DropTextures() {
    textures_.Drop();
    text_.Drop();
}

int Renderer::Width() const {
    int w = 0;
    int h = 0;
    if (sdl_) {
        SDL_GetRendererOutputSize(sdl_, &w, &h);
    }
    return w;
}

int Renderer::Height() const {
    int w = 0;
    int h = 0;
    if (sdl_) {
        SDL_GetRendererOutputSize(sdl_, &w, &h);
    }
    return h;
}

// Worked out from the current output size, so after a resize it can differ from the viewport_ of
// the last frame.
CanvasViewport Renderer::Viewport() const {
    return CanvasViewport::Fit(Width(), Height());
}

void Renderer::Draw(const Engine& engine) {
    Draw(engine.ActiveScene(), engine.PersistentScene());
}

void Renderer::Draw(const Scene* scene, const Scene* persistent) {
    if (!sdl_) {
        return;
    }
    ++frame_;
    text_.BeginFrame(sdl_, frame_);
    textures_.BeginFrame(sdl_, frame_, resampleStableSizes);
    stats_ = {};
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    viewport_ = CanvasViewport::Fit(w, h);
    FindCamera(scene, persistent);

    clips_.Release(sdl_);
    // The bars, then the camera's background over the letterboxed area; one clear when the
    // area is the whole output.
    const SDL_Color bar = PaintTools::ToSdl(barColor);
    const SDL_Color bg = PaintTools::ToSdl(camera_.background);
    // An output of 1000 x 480 around an area of 800 x 480 has bars: the clear then uses the bar
    // colour and the area is filled afterwards.
    const bool bars = viewport_.width < w || viewport_.height < h;
    const SDL_Color first = bars ? bar : bg;
    SDL_SetRenderDrawColor(sdl_, first.r, first.g, first.b, 255);
    SDL_RenderClear(sdl_);
    if (bars) {
        SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl_, bg.r, bg.g, bg.b, 255);
        const SDL_Rect area{viewport_.x, viewport_.y, viewport_.width, viewport_.height};
        SDL_RenderFillRect(sdl_, &area);
    }
    // With an empty area the frame ends here: no items are collected, stats_ stays at zero and the
    // sweep is skipped.
    if (viewport_.width <= 0 || viewport_.height <= 0) {
        return;
    }

    clips_.Reset({static_cast<float>(viewport_.x), static_cast<float>(viewport_.y),
                  static_cast<float>(viewport_.width), static_cast<float>(viewport_.height)});
    list_.Collect(scene, persistent, camera_, viewport_, clips_);
    const PaintTarget target{sdl_, viewport_, camera_, &clips_, &stats_};
    world_.batching = batchSprites;
    list_.ForEach([&](const RenderItem& item) { DrawItem(item, target); });
    // Sprites still held after the last item go out here, while their clip is set and before Sweep
    // may destroy textures.
    world_.Flush();
    clips_.Release(sdl_);
    Sweep();
    stats_.textTextures = text_.Count();
    stats_.pictureTextures = textures_.Count();
}

void Renderer::DrawItem(const RenderItem& item, const PaintTarget& target) {
    if (clips_.Empty(item.clip)) {
        return;  // clipped away entirely
    }
    // Held sprites are drawn before anything else and before their clip changes.
    if (item.kind != RenderKind::Sprite || !world_.CanJoin(item.clip)) {
        world_.Flush();
    }
    clips_.Apply(sdl_, item.clip);
    switch (item.kind) {
        case RenderKind::Sprite:
            world_.DrawSprite(item, target);
            break;
        case RenderKind::Line:
            world_.DrawLine(item, target);
            break;
        case RenderKind::Image:
            canvas_.DrawImage(item, target);
            break;
        case RenderKind::Text:
            canvas_.DrawText(item, target);
            break;
        case RenderKind::Input:
            canvas_.DrawInput(item, target);
            break;
    }
}

void Renderer::Sweep() {
    // Sweeps on frames 60, 120 and so on, and on a frame that ends with the text cache full.
    if (frame_ % kSweepFrames != 0 && !text_.Full()) {
        return;
    }
    text_.Sweep();
    textures_.Sweep();
}

std::optional<Picture> Renderer::ReadPixels() {
    if (!sdl_) {
        return std::nullopt;
    }
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    if (w <= 0 || h <= 0) {
        return std::nullopt;
    }
    Picture picture(w, h);
    if (SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_RGBA32, picture.rgba.data(), w * 4) != 0) {
        return std::nullopt;
    }
    // The output has no meaningful alpha; a screenshot is opaque.
    for (size_t i = 3; i < picture.rgba.size(); i += 4) {
        picture.rgba[i] = 255;
    }
    return picture;
}

void Renderer::FindCamera(const Scene* scene, const Scene* persistent) {
    // The camera found earlier is kept while it stays active and enabled, even if one before it in
    // the hierarchy has become active since.
    Camera* camera = cameraRef_.Get();
    if (!camera || !camera->IsActiveAndEnabled()) {
        camera = nullptr;
        // Depth first, in hierarchy order: the first active camera draws.
        std::vector<SceneObject*> stack;
        // The stack is last in, first out, so persistent goes in first to be searched last, and
        // children go in backwards. Scene roots A and B with persistent root P are pushed as P, B,
        // A and visited as A, B, P, each followed by its own children.
        for (const Scene* s : {persistent, scene}) {
            if (s) {
                for (size_t i = s->Root()->ChildCount(); i > 0; --i) {
                    stack.push_back(s->Root()->Child(i - 1));
                }
            }
        }
        while (!stack.empty() && !camera) {
            SceneObject* o = stack.back();
            stack.pop_back();
            // Skipping an inactive object skips its whole subtree too, as its children are not
            // pushed.
            if (!o->ActiveSelf()) {
                continue;
            }
            if (Camera* c = o->GetComponent<Camera>(); c && c->IsEnabled()) {
                camera = c;
                break;
            }
            for (size_t i = o->ChildCount(); i > 0; --i) {
                stack.push_back(o->Child(i - 1));
            }
        }
        // A null result is stored as well, so the next frame searches again; until then a default
        // CameraView is used.
        cameraRef_ = camera;
    }
    camera_ = camera ? camera->View() : CameraView{};
}

}  // namespace nl
