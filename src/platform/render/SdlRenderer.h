#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/render/Renderer.h"

struct SDL_Window;

namespace nl {

// The window back end: a resizable desktop window with an SDL renderer (the graphics card's
// when there is one, else SDL's software renderer). The frame is drawn by Renderer.
class SdlRenderer : public Renderer {
public:
    // Opens the window (starting SDL's video subsystem when needed); nothing, with the
    // reason, when there is no display or no renderer can be made for it.
    static std::unique_ptr<SdlRenderer> Open(const std::string& title, int width, int height,
                                             std::string* error = nullptr);
    ~SdlRenderer() override;

    void Present() override;
    SDL_Window* Window() const { return window_; }
    uint32_t WindowId() const;
    // Gives the window the picture (RGBA rows, top first) as its icon.
    void SetIcon(int width, int height, const uint8_t* rgba);
    // The name SDL gives the renderer in use ("opengl", "software", ...).
    std::string RendererName() const;

private:
    SdlRenderer() = default;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool ownsVideo_ = false;
};

}  // namespace nl
