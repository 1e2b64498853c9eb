#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/ui/Canvas.h"

namespace nl {

class SceneObject;

// The one drawing order of the interface, the same for every screen and layout, back to front:
//   kBackground   the game's or the lobby's picture;
//   kReelBack     the backdrop under the reel cells;
//   0 to 3        the world's sprites and lines: the reel cells, their glows, the paylines;
//   kInterface    the canvas: bars, buttons, labels, the side widgets, the companion;
//   kPopups...    the popups, stacked in a fixed order, each over its dimmer;
//   1500          the flying coins (CoinEffects::kSortingOrder);
//   kSystem       the platform store's purchase dialog and video.
// A popup draws, and takes presses, above the interface and above every popup stacked under
// it, whatever order the set-up built them in. Its dimmer darkens the whole screen beneath it
// and takes every press that misses the panel; it shows and hides with the panel.
class DrawOrder {
public:
    static constexpr int kBackground = -100;
    static constexpr int kReelBack = -50;
    static constexpr int kInterface = Canvas::kDefaultOrder;
    static constexpr int kPopups = 1100;  // the lowest popup's dimmer; each popup takes two orders
    static constexpr int kMaxPopups = 150;
    static constexpr int kSystem = 1600;

    struct Popup {
        std::string name;         // a child of the canvas (every child of that name), or a path below it
        bool dim = true;          // false for a popup that is a dimmed full-screen holder itself
        bool needsPlayer = true;  // false for a show that closes by itself (BIG WIN)
    };

    // Stacks the canvas's popups named in `popups`, the first lowest. A name the scene did not
    // build is skipped; an object stacked again keeps its one dimmer.
    static void Stack(SceneObject& canvas, std::span<const Popup> popups);
    // The popups of the game screen and of the lobby, lowest first.
    static const std::vector<Popup>& GamePopups();
    static const std::vector<Popup>& LobbyPopups();

    // The popup's order, or 0 when the object is not a stacked popup.
    static int OrderOf(const SceneObject& object);
    // Whether a stacked popup that needs the player is open under `canvas` (an always active
    // holder counts as open while its own picture shows).
    static bool PlayerPopupOpen(const SceneObject& canvas);

    static constexpr const char* kDimmerName = "Dimmer";
};

}  // namespace nl
