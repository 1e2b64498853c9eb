#pragma once

#include "platform/base/Math.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"

struct SDL_Renderer;

namespace nl {

class ClipStack;
class Component;

// What the last frame drew; tests and benchmarks read it.
struct RenderStats {
    int sprites = 0;
    int spriteBatches = 0;  // SDL calls that drew the rotated sprites
    int lines = 0;
    int images = 0;
    int texts = 0;
    int textTextures = 0;     // text textures kept for reuse
    int pictureTextures = 0;  // picture textures (and their resampled copies) kept
};

// World transform of an object, built down the tree during the scene walk.
struct WorldXform {
    Vector3 position;
    Matrix3 linear;
    Vector3 scale{1, 1, 1};  // product of local scales, as UiRect measures boxes
};

// A rectangle in output pixels (origin top-left, y down).
struct ScreenRect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

enum class RenderKind { Sprite, Line, Image, Text, Input };

// One thing to draw, as the scene walk found it.
struct RenderItem {
    RenderKind kind;
    Component* component;
    WorldXform xf;
    int clip;                // index into the frame's ClipStack
    float dim;               // 1, or less inside a control that does not take input
    bool pressed;            // the image of a control held down
    bool scaleText = false;  // a text drawn at its world scale (UiRect::scaleText above it)
};

// What the painters draw into during one frame.
struct PaintTarget {
    SDL_Renderer* sdl = nullptr;
    CanvasViewport viewport;
    CameraView camera;
    const ClipStack* clips = nullptr;
    RenderStats* stats = nullptr;
};

}  // namespace nl
