#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Math.h"
#include "platform/base/Picture.h"
#include "platform/core/Ref.h"
#include "platform/render/Camera.h"
#include "platform/render/CanvasPainter.h"
#include "platform/render/ClipStack.h"
#include "platform/render/DrawList.h"
#include "platform/render/FontCache.h"
#include "platform/render/RenderItem.h"
#include "platform/render/TextPainter.h"
#include "platform/render/TextureCache.h"
#include "platform/render/WorldPainter.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RichText.h"

struct SDL_Renderer;

namespace nl {

class Engine;
class Scene;

// Draws scenes with SDL2. The world's sprites and lines go through the first active
// orthographic camera, the user interface through its canvases; both land in the
// letterboxed area of the 800 x 480 reference screen (CanvasViewport). Everything is
// drawn in one list ordered by sorting order (a canvas counts as one entry at its order;
// ties keep the order of the hierarchy). Inactive objects and disabled components draw
// nothing; ClipRect and ScrollView clip their descendants.
//
// The facade of the render folder: DrawList walks the scene and orders what it finds,
// ClipStack keeps the clips, WorldPainter draws sprites and lines through the camera,
// CanvasPainter the user-interface widgets, TextPainter lays out and draws text, and
// TextureCache keeps the textures of pictures and their resampled copies.
//
// The back ends (SdlRenderer: a window; HeadlessRenderer: a software surface) only make
// the SDL renderer; every pixel is drawn by this class, so a screenshot without a display
// shows what the window shows.
class Renderer {
public:
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool IsReady() const { return sdl_ != nullptr; }
    // Output size in pixels; follows the window.
    int Width() const;
    int Height() const;
    CanvasViewport Viewport() const;
    // The camera of the frame drawn last.
    const CameraView& LastCamera() const { return camera_; }

    // Draws the engine's active scene with the objects that survive scene changes.
    void Draw(const Engine& engine);
    // Draws one frame of these scenes (either may be null).
    void Draw(const Scene* scene, const Scene* persistent);
    // Shows the frame drawn last (a window flips; a surface has nothing to do).
    virtual void Present() {}
    // The pixels of the frame drawn last, before Present(); nothing when they cannot be read.
    std::optional<Picture> ReadPixels();

    FontCache& Fonts() { return fonts_; }
    const RenderStats& Stats() const { return stats_; }

    // Colour of the bars beside the letterboxed area.
    Color barColor{0, 0, 0, 1};
    // Pictures drawn at another size than their own for more than one frame get a resampled
    // copy at that size: smooth edges even on the software renderer, and a plain copy to draw.
    bool resampleStableSizes = true;
    // Rotated sprites that follow one another with the same texture and clip go to SDL in one
    // call (the same pixels as one call each).
    bool batchSprites = true;

protected:
    Renderer();
    // The SDL renderer to draw with; the back end owns it and calls Detach() before
    // destroying it.
    void Attach(SDL_Renderer* renderer);
    void Detach();
    SDL_Renderer* Sdl() const { return sdl_; }

private:
    void FindCamera(const Scene* scene, const Scene* persistent);
    void DrawItem(const RenderItem& item, const PaintTarget& target);
    void Sweep();
    void DropTextures();

    SDL_Renderer* sdl_ = nullptr;
    FontCache fonts_;
    RenderStats stats_;
    CameraView camera_;
    CanvasViewport viewport_;
    Ref<Camera> cameraRef_;
    uint64_t frame_ = 0;

    ClipStack clips_;
    DrawList list_;
    TextureCache textures_;
    TextPainter text_{fonts_};
    WorldPainter world_{textures_};
    CanvasPainter canvas_{textures_, text_};
};

}  // namespace nl
