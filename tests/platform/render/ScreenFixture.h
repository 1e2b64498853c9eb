#pragma once

// Helpers of the screenshot tests: pictures kept as artifacts of the test run, and questions
// about the pixels of a region of a screenshot.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/assets/Sprite.h"
#include "platform/base/Picture.h"
#include "platform/render/Screenshot.h"
#include "platform/ui/Canvas.h"

namespace nl::test {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

inline Rgb At(const Picture& p, int x, int y) {
    const uint32_t v = p.PixelAt(x, y);
    return {static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255)};
}

inline bool Near(Rgb a, Rgb b, int tolerance = 24) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

inline std::string Describe(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// A rectangle of pixels, from the top-left corner.
struct PixelBox {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The pixels of a canvas box (centre and size in canvas units) on an output of this size.
inline PixelBox CanvasBox(const CanvasViewport& v, float cx, float cy, float w, float h) {
    const Vector2 topLeft = v.CanvasToScreen({cx - w * 0.5f, cy + h * 0.5f});
    return {static_cast<int>(topLeft.x), static_cast<int>(topLeft.y), static_cast<int>(w * v.scale),
            static_cast<int>(h * v.scale)};
}

// Whether some pixel of the box satisfies `wanted`.
inline bool AnyPixel(const Picture& p, PixelBox box, const std::function<bool(Rgb)>& wanted) {
    for (int y = std::max(0, box.y); y < std::min(p.height, box.y + box.h); ++y) {
        for (int x = std::max(0, box.x); x < std::min(p.width, box.x + box.w); ++x) {
            if (wanted(At(p, x, y))) {
                return true;
            }
        }
    }
    return false;
}

inline bool AllPixels(const Picture& p, PixelBox box, const std::function<bool(Rgb)>& wanted) {
    return !AnyPixel(p, box, [&](Rgb c) { return !wanted(c); });
}

// Pixels that differ clearly from `background`: something is drawn there.
inline std::function<bool(Rgb)> DifferentFrom(Rgb background, int tolerance = 40) {
    return [=](Rgb c) { return !Near(c, background, tolerance); };
}

inline std::string ArtifactDir() {
    const std::string dir = std::string(NINELINES_TEST_BINARY_DIR) + "/artifacts/";
    std::filesystem::create_directories(dir);
    return dir;
}

// Keeps the picture as an artifact of the test run under `name`.png.
inline void KeepArtifact(const Picture& picture, const std::string& name) {
    std::string error;
    EXPECT_TRUE(Screenshot::SavePng(picture, ArtifactDir() + name + ".png", &error)) << error;
}

// A picture of one colour.
inline SpritePtr SolidSprite(int w, int h, uint32_t rrggbbaa, float pixelsPerUnit = 100) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            p.SetPixel(x, y, rrggbbaa);
        }
    }
    return Sprite::FromPicture("solid", std::make_shared<const Picture>(std::move(p)), {0.5f, 0.5f},
                               pixelsPerUnit);
}

}  // namespace nl::test
