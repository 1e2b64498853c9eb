// The interface's drawing order: the popups of each screen stacked above its canvas, each with
// a dimmer of the whole screen under it.
#include "scenes/DrawOrder.h"

#include "platform/core/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiRect.h"
#include "scenes/SceneBuilder.h"
#include "scenes/UiSkin.h"

namespace nl {

namespace {

using B = SceneBuilder;

// The order of the popup at stack position `index`: its dimmer draws one below.
int PopupOrder(int index) {
    return DrawOrder::kPopups + 1 + 2 * index;
}

Canvas* CanvasOf(SceneObject& o) {
    Canvas* canvas = o.GetComponent<Canvas>();
    return canvas ? canvas : o.AddComponent<Canvas>();
}

// The dimmer of a popup: its last child (children keep their indexes), as large as three
// screens of the widest and the tallest canvas so that it still covers the screen while the
// panel grows or shrinks on opening and closing, drawn in a canvas of its own just below the
// panel's.
void AddDimmer(SceneObject& popup, int order) {
    SceneObject* dimmer = popup.Find(DrawOrder::kDimmerName);
    if (!dimmer || dimmer->Parent() != &popup) {
        const Vector3 at = popup.localPosition;
        dimmer =
            B::Element(&popup, DrawOrder::kDimmerName,
                       {{-at.x, -at.y},
                        {CanvasViewport::kLandscapeMaxWidth * 3, CanvasViewport::kPortraitMaxHeight * 3}});
        B::AddImage(*dimmer, nullptr, UiSkin::kDim);
    }
    CanvasOf(*dimmer)->sortingOrder = order - 1;
}

}  // namespace

void DrawOrder::Stack(SceneObject& canvas, std::span<const Popup> popups) {
    int index = 0;
    auto stack = [&index](SceneObject& o, bool dim) {
        if (index >= kMaxPopups) {
            return;
        }
        const int order = PopupOrder(index++);
        CanvasOf(o)->sortingOrder = order;
        if (dim) {
            AddDimmer(o, order);
        }
    };
    for (const Popup& popup : popups) {
        if (popup.name.find('/') != std::string::npos) {
            // A popup inside another (given by its path), over the rest of that one.
            if (SceneObject* inner = canvas.Find(popup.name)) {
                stack(*inner, popup.dim);
            }
            continue;
        }
        for (const auto& child : canvas.Children()) {
            if (child->name == popup.name) {
                stack(*child, popup.dim);
            }
        }
    }
}

const std::vector<DrawOrder::Popup>& DrawOrder::GamePopups() {
    // The risk table and the pick bonus are games of their own, under everything that may open
    // over them; then the panels a press opens, the level-up popup and its wheel, what answers
    // for the whole game, and BIG WIN over all of them: it closes by itself, and a level-up
    // reached by the same spin shows (and takes presses) once it has gone.
    static const std::vector<Popup> popups = {
        {"RiskBackground", false},
        {"PickBonus"},
        {"PickBonus/Reward"},  // YOU WIN: the chests under it take no more picks
        {"Ranking"},
        {"PayTablePanel"},
        {"History"},
        {"StorePrompt"},
        {"LevelUp"},
        {"RewardWheel", false},
        {"PendingSpin"},
        {"LoadingAds"},
        {"Settings", false},
        {"BigWin", false, false},
        {"ConsoleWindow", false, false},
    };
    return popups;
}

const std::vector<DrawOrder::Popup>& DrawOrder::LobbyPopups() {
    // The gifts a press opens, the eggs and the reward wheel that open by themselves, the daily
    // reward over them (a new day is seen first, its wheel opens as it is collected), the store,
    // the screen of a game loading, the settings, and the question before quitting over
    // everything.
    static const std::vector<Popup> popups = {
        {"ScratchCard", false},          {"CoinWheel", false},   {"GoldEgg", false},
        {"RewardWheel", false},          {"DailyReward", false}, {"StorePanel"},
        {"Loading", false, false},       {"Settings", false},    {"QuitPrompt", false},
        {"ConsoleWindow", false, false},
    };
    return popups;
}

int DrawOrder::OrderOf(const SceneObject& object) {
    const Canvas* canvas = object.GetComponent<Canvas>();
    const int order = canvas ? canvas->sortingOrder : 0;
    return order > kPopups && order <= kPopups + 2 * kMaxPopups ? order : 0;
}

bool DrawOrder::PlayerPopupOpen(const SceneObject& canvas) {
    for (const std::vector<Popup>* list : {&GamePopups(), &LobbyPopups()}) {
        for (const Popup& popup : *list) {
            if (!popup.needsPlayer) {
                continue;
            }
            for (const auto& child : canvas.Children()) {
                // A holder that stays active shows its popup through its own picture.
                const Image* own = child->GetComponent<Image>();
                if (child->name == popup.name && child->ActiveSelf() && (!own || own->IsEnabled()) &&
                    OrderOf(*child) != 0) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace nl
