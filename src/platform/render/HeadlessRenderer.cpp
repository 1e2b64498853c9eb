/*
 * Owns a memory surface and the software renderer that draws into it, made and dropped as a pair
 * by Resize and Release; the base class is given the renderer through Attach.
 */
#include "platform/render/HeadlessRenderer.h"

#include <SDL.h>

#include <cstdio>

namespace nl {

HeadlessRenderer::HeadlessRenderer(int width, int height) {
    Resize(width, height);
}

HeadlessRenderer::~HeadlessRenderer() {
    Release();
}

void HeadlessRenderer::Release() {
    Detach();
    // The renderer draws into the surface, so it is destroyed first.
    if (renderer_) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (surface_) {
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
    }
}

bool HeadlessRenderer::Resize(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        std::fprintf(stderr, "renderer: refused a surface of %d x %d pixels\n", width, height);
        return false;
    }
    // A refused size returns before this and keeps the old surface; a failure after it leaves
    // none. Pointers from Surface() end here too.
    Release();
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) {
        std::fprintf(stderr, "renderer: cannot make a %d x %d surface (%s)\n", width, height, SDL_GetError());
        return false;
    }
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        std::fprintf(stderr, "renderer: no software renderer (%s)\n", SDL_GetError());
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
        return false;
    }
    Attach(renderer_);
    return true;
}

}  // namespace nl
