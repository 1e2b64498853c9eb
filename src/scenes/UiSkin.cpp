/*
 * Paints the interface's pictures from formulas and keeps each finished sprite for reuse. A
 * drawing method builds a text key from its parameters and hands Make a function that colours one
 * point; Make runs it for each pixel only when the key is new. Shapes come from distances to an
 * edge, turned into alpha over about one pixel so that outlines look smooth. The cache is shared
 * by all the methods and holds its sprites until Clear.
 */
#include "scenes/UiSkin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "platform/base/Picture.h"
#include "platform/ui/RichText.h"

namespace nl {

namespace {

std::map<std::string, SpritePtr>& Cache() {
    static std::map<std::string, SpritePtr> cache;
    return cache;
}

// Four significant digits are kept, so 0.5 and 0.50001 give the same key and share a picture. A
// 300 by 80 panel with radius 18 and border 3 starts "panel:300:80:18:3", and its colours follow.
std::string Key(const char* kind, std::initializer_list<float> values) {
    std::string key = kind;
    char buffer[32];
    for (float v : values) {
        std::snprintf(buffer, sizeof(buffer), ":%.4g", static_cast<double>(v));
        key += buffer;
    }
    return key;
}

std::string Key(const char* kind, std::initializer_list<float> values, std::initializer_list<Color> colors) {
    std::string key = Key(kind, values);
    for (const Color& c : colors) {
        key += Key("", {c.r, c.g, c.b, c.a});
    }
    return key;
}

// Adding 0.5 rounds to the nearest step: 0.5 becomes 128. The clamp comes first so that an
// overbright channel stays at 255 instead of wrapping.
uint8_t Byte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Signed distance from a point to the edge of a rounded rectangle centred at the origin
// (negative inside).
float RoundedDistance(float x, float y, float halfW, float halfH, float radius) {
    // Measures from an inner rectangle smaller by `radius` on each side, then subtracts the
    // radius. For half sizes 50 and 20 with radius 10, the point (50, 0) gives 0, the centre gives
    // -20 and the square corner (50, 20) gives about 4.1, outside the rounding.
    const float qx = std::fabs(x) - (halfW - radius);
    const float qy = std::fabs(y) - (halfH - radius);
    const float ox = std::max(qx, 0.0f);
    const float oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Draws a picture pixel by pixel from a function of the pixel centre (x, y from the centre,
// y up) that gives a colour; the result goes into the cache under `key`.
template <class F>
SpritePtr Make(const std::string& key, int width, int height, F&& shade) {
    // A hit returns without calling `shade`, so the key must carry every parameter that changes
    // the picture; one left out would bring back a sprite drawn for other values.
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) {
        return it->second;
    }
    // Holds a picture to at most 2048 by 2048 pixels, 16 MB of RGBA.
    width = std::clamp(width, 1, 2048);
    height = std::clamp(height, 1, 2048);
    Picture picture(width, height);
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            const float x = static_cast<float>(px) + 0.5f - static_cast<float>(width) * 0.5f;
            // Rows are stored from the top while y grows upwards: in a picture 4 high, row 0 has y
            // 1.5 and row 3 has y -1.5.
            const float y = static_cast<float>(height) * 0.5f - (static_cast<float>(py) + 0.5f);
            const Color c = shade(x, y);
            uint8_t* p = picture.rgba.data() +
                         (static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)) * 4;
            p[0] = Byte(c.r);
            p[1] = Byte(c.g);
            p[2] = Byte(c.b);
            p[3] = Byte(c.a);
        }
    }
    SpritePtr sprite = Sprite::FromPicture(key, std::make_shared<const Picture>(std::move(picture)));
    cache.emplace(key, sprite);
    return sprite;
}

}  // namespace

// Factors above 1 brighten until a channel is full: 0.9 times 1.35 stops at 1, which can shift the
// hue of bright colours.
Color UiSkin::Shade(Color c, float k) {
    return {std::clamp(c.r * k, 0.0f, 1.0f), std::clamp(c.g * k, 0.0f, 1.0f), std::clamp(c.b * k, 0.0f, 1.0f),
            c.a};
}

Color UiSkin::Hex(const std::string& rgb) {
    std::optional<Color> c = RichText::ParseColor(rgb);
    return c ? *c : Color{};
}

void UiSkin::Clear() {
    Cache().clear();
}

SpritePtr UiSkin::GamePanel(Vector2 size, float radius) {
    // Fractions of a unit are cut off, so boxes 300.2 and 300.9 wide share one picture.
    return Panel(static_cast<int>(size.x), static_cast<int>(size.y), radius, kPanelTop, kPanelBottom, kBorder,
                 3);
}

SpritePtr UiSkin::Panel(int width, int height, float radius, Color top, Color bottom, Color border,
                        float borderWidth) {
    const std::string key =
        Key("panel", {float(width), float(height), radius, borderWidth}, {top, bottom, border});
    const float hw = static_cast<float>(width) * 0.5f;
    const float hh = static_cast<float>(height) * 0.5f;
    // A radius beyond half the shorter side would turn the inner rectangle of RoundedDistance
    // inside out; 60 on a 300 by 80 panel becomes 40, giving round ends.
    const float r = std::min({radius, hw, hh});
    return Make(key, width, height, [&](float x, float y) {
        const float d = RoundedDistance(x, y, hw, hh, r);
        // Opaque from half a pixel inside the edge, half covered on it, clear from half a pixel
        // outside.
        const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
        const float t = (hh - y) / (2 * hh);
        Color c = Mix(top, bottom, t);
        // The border, with a soft inner edge.
        const float b = std::clamp(d + borderWidth + 0.5f, 0.0f, 1.0f);
        c = Mix(c, border, b * border.a);
        // Keeps the border from thinning over a translucent fill: with fill alpha 0.2 and border
        // alpha 0.5, the mix alone gives 0.35, and this raises it to 0.5.
        c.a = std::max(c.a, b * border.a);
        c.a *= coverage;
        return c;
    });
}

SpritePtr UiSkin::ButtonFace(int width, int height, Color base) {
    const std::string key = Key("button", {float(width), float(height)}, {base});
    const float hw = static_cast<float>(width) * 0.5f;
    const float hh = static_cast<float>(height) * 0.5f;
    const float r = std::min(hw, hh) * 0.9f;
    const Color light = Shade(base, 1.35f);
    const Color dark = Shade(base, 0.6f);
    const Color rim = Shade(base, 0.35f);
    return Make(key, width, height, [&](float x, float y) {
        const float d = RoundedDistance(x, y, hw, hh, r);
        const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
        const float t = (hh - y) / (2 * hh);
        Color c = Mix(light, dark, t);
        // A gloss on the upper half.
        if (y > 0) {
            const float gloss = 0.25f * (y / hh);
            c = Mix(c, Color{1, 1, 1, 1}, gloss);
        }
        // The rim is 8% of the half height but at least 2 pixels: 2.4 on a button 60 high, 2 on
        // one 40 high.
        const float edge = std::clamp(d + std::max(2.0f, hh * 0.08f) + 0.5f, 0.0f, 1.0f);
        c = Mix(c, rim, edge);
        // Set rather than multiplied, because mixing in the opaque white gloss has raised the
        // alpha of a translucent base.
        c.a = coverage * base.a;
        return c;
    });
}

SpritePtr UiSkin::Glow(int width, int height, Color color) {
    const std::string key = Key("glow", {float(width), float(height)}, {color});
    const float hw = static_cast<float>(width) * 0.5f;
    const float hh = static_cast<float>(height) * 0.5f;
    return Make(key, width, height, [&](float x, float y) {
        const float d = std::sqrt((x / hw) * (x / hw) + (y / hh) * (y / hh));
        const float a = std::clamp(1.0f - d, 0.0f, 1.0f);
        Color c = color;
        // Squaring makes the fade steeper near the middle and gentle at the rim: halfway out, a
        // quarter of the alpha is left.
        c.a *= a * a;
        return c;
    });
}

SpritePtr UiSkin::Frame(int width, int height, float radius, float thickness, Color outer, Color inner) {
    const std::string key = Key("frame", {float(width), float(height), radius, thickness}, {outer, inner});
    const float hw = static_cast<float>(width) * 0.5f;
    const float hh = static_cast<float>(height) * 0.5f;
    const float r = std::min({radius, hw, hh});
    return Make(key, width, height, [&](float x, float y) {
        const float d = RoundedDistance(x, y, hw, hh, r);
        const float outside = std::clamp(0.5f - d, 0.0f, 1.0f);
        const float hole = std::clamp(0.5f - (d + thickness), 0.0f, 1.0f);
        // Light at the outer edge, darker towards the hole, like a bevel.
        const float t = std::clamp(-d / std::max(thickness, 1.0f), 0.0f, 1.0f);
        Color c = Mix(outer, inner, t);
        // Inside the outline but not inside the hole. With thickness 10, a point 5 pixels in is
        // opaque and one 12 pixels in is clear; the alphas of `outer` and `inner` play no part.
        c.a = outside * (1.0f - hole);
        return c;
    });
}

SpritePtr UiSkin::Wheel(int size, int segments, Color a, Color b, Color rim) {
    // Comes before the key and the divisions, so a count of zero or less draws as one wedge.
    segments = std::max(segments, 1);
    const std::string key = Key("wheel", {float(size), float(segments)}, {a, b, rim});
    const float r = static_cast<float>(size) * 0.5f;
    const float step = 6.2831853f / static_cast<float>(segments);
    return Make(key, size, size, [&](float x, float y) {
        const float d = std::sqrt(x * x + y * y);
        const float coverage = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
        // The angle from the top, growing counter-clockwise as the wheel's angles do.
        float angle = std::atan2(-x, y) + step * 0.5f;
        // The half step added above centres wedge 0 on the top. With 8 wedges of 45 degrees, 20
        // degrees to either side is still wedge 0, while 30 degrees clockwise gives -7.5, wraps to
        // 352.5 and lands in wedge 7.
        if (angle < 0) {
            angle += 6.2831853f;
        }
        const int wedge = static_cast<int>(angle / step) % segments;
        Color c = wedge % 2 == 0 ? a : b;
        // Full brightness at the hub, falling to three quarters at the edge.
        const float shade = 0.75f + 0.25f * (1.0f - d / r);
        c = Shade(c, shade);
        const float ring = std::clamp(d - (r - r * 0.08f) + 0.5f, 0.0f, 1.0f);
        c = Mix(c, rim, ring);
        c.a = coverage;
        return c;
    });
}

SpritePtr UiSkin::Disc(int size, Color color) {
    const std::string key = Key("disc", {float(size)}, {color});
    const float r = static_cast<float>(size) * 0.5f;
    return Make(key, size, size, [&](float x, float y) {
        const float d = std::sqrt(x * x + y * y);
        Color c = Mix(color, Shade(color, 0.7f), d / r);
        c.a *= std::clamp(r - d + 0.5f, 0.0f, 1.0f);
        return c;
    });
}

SpritePtr UiSkin::WinDiagram(int width, int height, const std::array<int, 5>& rows, int lit, Color cell,
                             Color litCell, Color line) {
    const std::string key = Key("windiagram",
                                {float(width), float(height), float(rows[0]), float(rows[1]), float(rows[2]),
                                 float(rows[3]), float(rows[4]), float(lit)},
                                {cell, litCell, line});
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float cw = w / 5;
    const float ch = h / 3;
    // At 500 by 300 the cells are 100 square, the gap is 8 on each side and the payline is 7.5
    // thick.
    const float gap = std::max(2.0f, std::min(cw, ch) * 0.08f);
    const float radius = std::min(cw, ch) * 0.18f;
    const float thickness = std::max(2.0f, h * 0.025f);
    // The centre of the payline's cell in column c, in the picture's centred, y-up space.
    auto centre = [&](int c) {
        const int r = std::clamp(rows[static_cast<size_t>(c)], 0, 2);
        return Vector2{(static_cast<float>(c) + 0.5f) * cw - w * 0.5f,
                       h * 0.5f - (static_cast<float>(r) + 0.5f) * ch};
    };
    return Make(key, width, height, [&](float x, float y) {
        const int c = std::clamp(static_cast<int>((x + w * 0.5f) / cw), 0, 4);
        const int r = std::clamp(static_cast<int>((h * 0.5f - y) / ch), 0, 2);
        // Coordinates relative to the cell's own centre, so one distance formula serves all
        // fifteen cells.
        const float lx = x - ((static_cast<float>(c) + 0.5f) * cw - w * 0.5f);
        const float ly = y - (h * 0.5f - (static_cast<float>(r) + 0.5f) * ch);
        const float d = RoundedDistance(lx, ly, cw * 0.5f - gap, ch * 0.5f - gap, radius);
        // `lit` counts columns from the left: 3 lights columns 0 to 2, and later payline cells
        // keep the plain colour.
        const bool onLine = rows[static_cast<size_t>(c)] == r && c < lit;
        Color out = onLine ? litCell : cell;
        out.a *= std::clamp(0.5f - d, 0.0f, 1.0f);
        // The payline: a polyline through the cell centres, over the cells.
        float nearest = 1e9f;
        for (int k = 0; k < 4; ++k) {
            const Vector2 a = centre(k);
            const Vector2 b = centre(k + 1);
            const float vx = b.x - a.x;
            const float vy = b.y - a.y;
            // The nearest point on the segment, as a fraction of its length. Clamping stops it at
            // the cell centres, which also rounds the joints where the line bends.
            const float t = std::clamp(((x - a.x) * vx + (y - a.y) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
            const float dx = x - (a.x + vx * t);
            const float dy = y - (a.y + vy * t);
            nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
        }
        const float ink = std::clamp(thickness * 0.5f + 0.5f - nearest, 0.0f, 1.0f) * line.a;
        // The target alpha is 1, so the line also shows across the transparent gaps between cells;
        // its own alpha is already in `ink`.
        return Mix(out, Color{line.r, line.g, line.b, 1}, ink);
    });
}

}  // namespace nl
