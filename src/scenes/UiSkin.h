#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/assets/Sprite.h"
#include "platform/base/Math.h"

namespace nl {

// The colour of 0xRRGGBB (alpha 1), as UiSkin::Hex reads "#RRGGBB".
constexpr Color SkinRgb(uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f, 1};
}

// The pictures of the game's own controls and panels, drawn in code: rounded boxes with a
// vertical gradient and a border, round buttons, soft glows. Each is made once per set of
// parameters and shared. Sizes are in pixels of the picture; the renderer scales them to
// their boxes.
class UiSkin {
public:
    // The palette every scene draws with.
    static constexpr Color kGold = SkinRgb(0xFFD34D);         // amounts, titles and highlights
    static constexpr Color kCaption = SkinRgb(0xC9BFFF);      // captions and small print
    static constexpr Color kBorder = SkinRgb(0xF2C14E);       // the gold edge of panels and bars
    static constexpr Color kWarning = SkinRgb(0xFF6B5E);      // errors and refusals
    static constexpr Color kPanelTop = SkinRgb(0x34206B);     // the game panel, top of its gradient
    static constexpr Color kPanelBottom = SkinRgb(0x160C33);  // the game panel, bottom of its gradient
    static constexpr Color kGo = SkinRgb(0x2EBD59);           // buttons that act: buy, play, spin, collect
    static constexpr Color kGift = SkinRgb(0xE0A526);         // the amber of gift buttons
    static constexpr Color kBlue = SkinRgb(0x3B7DD8);         // secondary buttons: reveal, page arrows
    static constexpr Color kCardTop = SkinRgb(0x2A1A5C);      // cards and rows, top of their gradient
    static constexpr Color kCardBottom = SkinRgb(0x1A0E3C);   // cards and rows, bottom of their gradient
    static constexpr Color kCardEdge = SkinRgb(0x7D6BC2);     // the violet edge of cards, rows and tracks
    static constexpr Color kTrack = SkinRgb(0x0A0418);        // the dark of progress tracks
    static constexpr Color kTrackBottom = SkinRgb(0x1E1040);  // progress tracks, bottom of their gradient
    static constexpr Color kFill = SkinRgb(0xFFB13B);         // the fill of progress bars
    static constexpr Color kBarLight = SkinRgb(0xFFE27A);     // gold gradients, light end
    static constexpr Color kBarDeep = SkinRgb(0xE09A1E);      // gold gradients, deep end
    static constexpr Color kPaleGold = SkinRgb(0xFFF4B0);     // pale gold faces
    static constexpr Color kBronze = SkinRgb(0x6B4A12);       // the edge of gold faces
    static constexpr Color kBarTop = SkinRgb(0x22124A);  // the top and bottom bars, top of their gradient
    static constexpr Color kBarBottom =
        SkinRgb(0x0E0624);  // the top and bottom bars, bottom of their gradient
    static constexpr Color kBackdropTop = SkinRgb(0x2A1458);     // the plain backdrop, top of its gradient
    static constexpr Color kBackdropBottom = SkinRgb(0x0A0420);  // the plain backdrop, bottom of its gradient
    static constexpr Color kGain = SkinRgb(0x7CFF6B);            // coins gained
    static constexpr Color kRose = SkinRgb(0xFF5A7A);            // the rose accent
    static constexpr Color kClose = SkinRgb(0xB8324A);           // close and cancel buttons
    static constexpr Color kExit = SkinRgb(0x8A2438);    // the way out: exit and quit buttons, locked badges
    static constexpr Color kRed = SkinRgb(0xD9434E);     // the risk game and retry buttons
    static constexpr Color kViolet = SkinRgb(0x7B5BD6);  // the leaderboard buttons
    static constexpr Color kPurple = SkinRgb(0xA24BE0);  // free spins and the scratch card
    // The built-in avatars' colours, in the order "playerAvatar" and the board's rows number them.
    static constexpr std::array<Color, 5> kAvatarColours{
        SkinRgb(0xE8413C), SkinRgb(0xF2A93B), SkinRgb(0x4CC46A), SkinRgb(0x3FA7F5), SkinRgb(0x9B5DE5)};
    static constexpr Color kWhite{1, 1, 1, 1};
    static constexpr Color kDim{0.02f, 0.0f, 0.06f, 0.6f};  // the veil behind an open panel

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
