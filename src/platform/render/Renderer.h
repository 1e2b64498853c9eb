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
#include "platform/render/FontCache.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RichText.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace nl {

class Component;
class Engine;
class Image;
class InputField;
class LineRenderer;
class Scene;
class SceneObject;
class Sprite;
class SpriteRenderer;
class Text;

// What the last frame drew; tests and benchmarks read it.
struct RenderStats {
    int sprites = 0;
    int lines = 0;
    int images = 0;
    int texts = 0;
    int textTextures = 0;     // text textures kept for reuse
    int pictureTextures = 0;  // picture textures (and their resampled copies) kept
};

// Draws scenes with SDL2. The world's sprites and lines go through the first active
// orthographic camera, the user interface through its canvases; both land in the
// letterboxed area of the 800 x 480 reference screen (CanvasViewport). Everything is
// drawn in one list ordered by sorting order (a canvas counts as one entry at its order;
// ties keep the order of the hierarchy). Inactive objects and disabled components draw
// nothing; ClipRect and ScrollView clip their descendants.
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

protected:
    Renderer();
    // The SDL renderer to draw with; the back end owns it and calls Detach() before
    // destroying it.
    void Attach(SDL_Renderer* renderer);
    void Detach();
    SDL_Renderer* Sdl() const { return sdl_; }

private:
    // World transform of an object, built down the tree during a walk.
    struct Xform {
        Vector3 position;
        Matrix3 linear;
        Vector3 scale{1, 1, 1};  // product of local scales, as UiRect measures boxes
    };
    struct Rect {
        float x = 0;
        float y = 0;
        float w = 0;
        float h = 0;
    };
    enum class Kind { Sprite, Line, Image, Text, Input };
    struct Item {
        Kind kind;
        Component* component;
        Xform xf;
        int clip;      // index into clips_
        float dim;     // 1, or less inside a control that does not take input
        bool pressed;  // the image of a control held down
    };
    struct Layer {
        int order = 0;
        std::vector<Item> items;
    };
    struct Entry {
        int order;
        size_t seq;
        int layer;  // index into layers_, or -1 for a world item
        size_t item;
    };
    struct Context {
        int layer = -1;  // canvas layer of this subtree, -1 outside any canvas
        int clip = 0;
        float dim = 1;
    };
    struct TextureEntry {
        std::weak_ptr<const Picture> owner;
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        bool opaque = false;
        uint64_t lastUsed = 0;
    };
    struct VariantKey {
        const Picture* picture;
        int width;
        int height;
        bool operator==(const VariantKey&) const = default;
    };
    struct VariantHash {
        size_t operator()(const VariantKey& k) const;
    };
    struct TextEntry {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        uint64_t lastUsed = 0;
    };
    // A texture to draw with and the part of it that holds the sprite.
    struct Source {
        TextureEntry* entry = nullptr;
        Rect rect;
    };

    void FindCamera(const Scene* scene, const Scene* persistent);
    void Walk(SceneObject* object, const Xform& parent, Context context, bool topLevel);
    void AddItem(const Context& context, Kind kind, Component* component, const Xform& xf, bool pressed);
    int PushClip(int parentClip, Rect screen);
    Rect CanvasBoxToScreen(Vector2 min, Vector2 size) const;
    Rect UiBox(const Component& element, const Xform& xf) const;

    void DrawItem(const Item& item);
    void DrawSprite(const Item& item);
    void DrawLine(const Item& item);
    void DrawImage(const Item& item);
    void DrawText(const Item& item);
    void DrawInput(const Item& item);
    // Lays out styled runs in a box (wrapped at its width, centred vertically) and draws them.
    void DrawRuns(const std::vector<RichText::Run>& runs, int fontSize, Rect box, int align, float dim);
    void FillRect(Rect r, Color c);
    void SetClip(int clip);

    TextureEntry* PictureTexture(const std::shared_ptr<const Picture>& picture);
    // The texture to draw `sprite` with at a destination of dstW x dstH pixels.
    Source SpriteSource(const Sprite& sprite, float dstW, float dstH);
    TextEntry* TextTexture(const std::string& text, int pixelSize, bool bold, bool italic);
    void DropTextures();
    void Sweep();

    SDL_Renderer* sdl_ = nullptr;
    FontCache fonts_;
    RenderStats stats_;
    CameraView camera_;
    CanvasViewport viewport_;
    Ref<Camera> cameraRef_;
    uint64_t frame_ = 0;
    uint64_t fontGeneration_ = 0;

    std::vector<Item> world_;
    std::vector<Layer> layers_;
    size_t layerCount_ = 0;
    std::vector<Entry> entries_;
    std::vector<Rect> clips_;
    size_t seq_ = 0;
    std::vector<SDL_Vertex> vertices_;
    int appliedClip_ = -2;

    std::unordered_map<const Picture*, TextureEntry> textures_;
    std::unordered_map<VariantKey, TextureEntry, VariantHash> variants_;
    std::unordered_map<VariantKey, uint64_t, VariantHash> wanted_;  // variant sizes asked for, by frame
    std::unordered_map<std::string, TextEntry> texts_;
    std::string keyBuffer_;
};

}  // namespace nl
