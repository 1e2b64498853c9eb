#pragma once

#include "platform/render/Renderer.h"

struct SDL_Surface;

namespace nl {

// The back end without a display: SDL's software renderer drawing into a surface in memory,
// so headless runs and tests get the same pixels a window would show.
class HeadlessRenderer : public Renderer {
public:
    // Largest side accepted, so a typo on a command line cannot ask for gigabytes.
    static constexpr int kMaxSide = 8192;

    // A surface of width x height pixels; IsReady() is false when it cannot be made.
    HeadlessRenderer(int width, int height);
    ~HeadlessRenderer() override;

    // A new surface size (what a window resize is to SdlRenderer); false when refused.
    bool Resize(int width, int height);
    SDL_Surface* Surface() const { return surface_; }

private:
    void Release();

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

}  // namespace nl
