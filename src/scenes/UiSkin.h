#pragma once

#include <array>
#include <string>

#include "platform/assets/Sprite.h"
#include "platform/base/Math.h"

namespace nl {

// The pictures of the game's own controls and panels, drawn in code: rounded boxes with a
// vertical gradient and a border, round buttons, soft glows. Each is made once per set of
// parameters and shared. Sizes are in pixels of the picture; the renderer scales them to
// their boxes.
class UiSkin {
public:
    // A rounded rectangle, `top` fading to `bottom`, with a `border`-wide edge.
    static SpritePtr Panel(int width, int height, float radius, Color top, Color bottom, Color border,
                           float borderWidth);
    // The game's own panel for a box of `size` canvas units: deep violet fading darker inside a
    // gold border.
    static SpritePtr GamePanel(Vector2 size, float radius = 18);
    // A glossy button: a rounded box with a lighter upper half.
    static SpritePtr ButtonFace(int width, int height, Color base);
    // A soft elliptical glow fading to transparent at its edge.
    static SpritePtr Glow(int width, int height, Color color);
    // A frame: a rounded ring `thickness` wide around a transparent middle.
    static SpritePtr Frame(int width, int height, float radius, float thickness, Color outer, Color inner);

    // A wheel: `segments` wedges alternating between `a` and `b`, the first centred at the
    // top, inside a `rim`-coloured ring.
    static SpritePtr Wheel(int size, int segments, Color a, Color b, Color rim);
    // A filled circle with a soft edge.
    static SpritePtr Disc(int size, Color color);
    // A picture of the reel window explaining a line win: five columns of three cells, the
    // payline through row `rows[c]` of each column drawn across, and its first `lit` cells lit.
    static SpritePtr WinDiagram(int width, int height, const std::array<int, 5>& rows, int lit, Color cell,
                                Color litCell, Color line);

    // `c` with its colour scaled by `k` (alpha kept).
    static Color Shade(Color c, float k);
    // The colour of "#RRGGBB" (alpha 1); white for anything else.
    static Color Hex(const std::string& rgb);

    // Forgets every picture made (tests).
    static void Clear();
};

}  // namespace nl
