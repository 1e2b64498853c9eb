#include "platform/render/SdlRenderer.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace nl {

std::unique_ptr<SdlRenderer> SdlRenderer::Open(const std::string& title, int width, int height,
                                               std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    std::unique_ptr<SdlRenderer> out(new SdlRenderer());
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !std::getenv("SDL_VIDEODRIVER")) {
        // Only drivers that show a window. Wayland is asked only where a session can have it:
        // probing it without a runtime folder prints an error of its own.
        std::string drivers = "x11";
        if (std::getenv("WAYLAND_DISPLAY") || std::getenv("XDG_RUNTIME_DIR")) {
            drivers += ",wayland";
        }
        drivers += ",KMSDRM";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return fail(SDL_GetError());
        }
        out->ownsVideo_ = true;
    }
    // With no display SDL falls back to drivers that draw nowhere; a window there is no
    // window at all, unless someone asked for one of them by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        return fail(std::string("SDL found only its \"") + driver + "\" video driver");
    }
    // Smooth scaling where the renderer filters textures itself (a graphics card).
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    out->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                    height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!out->window_) {
        return fail(std::string("cannot open a window: ") + SDL_GetError());
    }
    // No vertical synchronisation: the frame loop keeps its own rate.
    out->renderer_ = SDL_CreateRenderer(out->window_, -1, SDL_RENDERER_ACCELERATED);
    if (!out->renderer_) {
        out->renderer_ = SDL_CreateRenderer(out->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!out->renderer_) {
        return fail(std::string("cannot draw in the window: ") + SDL_GetError());
    }
    out->Attach(out->renderer_);
    return out;
}

SdlRenderer::~SdlRenderer() {
    Detach();
    if (renderer_) {
        SDL_DestroyRenderer(renderer_);
    }
    if (window_) {
        SDL_DestroyWindow(window_);
    }
    if (ownsVideo_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

void SdlRenderer::Present() {
    if (renderer_) {
        SDL_RenderPresent(renderer_);
    }
}

uint32_t SdlRenderer::WindowId() const {
    return window_ ? SDL_GetWindowID(window_) : 0;
}

std::string SdlRenderer::RendererName() const {
    SDL_RendererInfo info{};
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && info.name) {
        return info.name;
    }
    return "";
}

void SdlRenderer::SetIcon(int width, int height, const uint8_t* rgba) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon) {
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }
}

}  // namespace nl
