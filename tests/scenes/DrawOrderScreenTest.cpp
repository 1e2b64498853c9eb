// Every popup of the game screen and of the lobby, opened in turn over the sample content: it
// draws and takes presses on top, over its dimmer (nothing of the screen under it can be
// pressed through it and nothing covers its own buttons), and no two of the buttons a player
// can reach overlap. Each is kept as a screenshot to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SampleContentFixture.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiRect.h"
#include "scenes/DrawOrder.h"

namespace nl {
namespace {

class DrawOrderScreenTest : public test::SampleContentFixture {
protected:
    SceneObject* Canvas() const { return engine->ActiveScene()->Find("Canvas"); }

    // Opens a popup as its own opening would: an animated panel is sent "Open"; a holder that
    // stays active shows its picture and opens its closed panels.
    static void Open(SceneObject& popup) {
        popup.SetActive(true);
        if (Image* own = popup.GetComponent<Image>()) {
            own->SetEnabled(true);
        }
        if (Animator* a = popup.GetComponent<Animator>()) {
            a->SetTrigger("Open");
            return;
        }
        for (const auto& child : popup.Children()) {
            if (Animator* a = child->GetComponent<Animator>(); a && !child->ActiveSelf()) {
                a->SetTrigger("Open");
            }
        }
    }
    static void Close(SceneObject& popup) {
        if (Image* own = popup.GetComponent<Image>(); own && !popup.GetComponent<Animator>()) {
            own->SetEnabled(false);
        }
        popup.SetActive(false);
    }

    static bool Inside(const SceneObject* o, const SceneObject& popup) {
        for (; o; o = o->Parent()) {
            if (o == &popup) {
                return true;
            }
        }
        return false;
    }

    // Opens each of the scene's popups in turn and checks it; `scene` names the screenshots.
    void CheckEveryPopup(const std::vector<DrawOrder::Popup>& popups, const std::string& scene) {
        int checked = 0;
        for (const DrawOrder::Popup& entry : popups) {
            SceneObject* popup = Canvas()->Find(entry.name);
            if (!popup) {
                continue;
            }
            // A popup inside another opens over it.
            SceneObject* outer = popup->Parent() == Canvas() ? nullptr : popup->Parent();
            while (outer && outer->Parent() != Canvas()) {
                outer = outer->Parent();
            }
            SCOPED_TRACE(scene + " with " + entry.name + " open");
            ++checked;
            if (outer) {
                Open(*outer);
            }
            Open(*popup);
            RunSeconds(0.6);
            std::string shot = entry.name;
            std::replace(shot.begin(), shot.end(), '/', '_');
            Shot(scene + "_popup_" + shot);
            const std::vector<ReachedControl> reached = ReachedControls();
            for (const ReachedControl& c : reached) {
                if (entry.needsPlayer) {
                    // The dimmer takes every press outside the panel.
                    EXPECT_TRUE(Inside(c.object, *popup)) << c.path << " can be pressed through the popup";
                }
                if (Inside(c.object, *popup)) {
                    // On top: nothing covers any part of the popup's own buttons, and they lie
                    // inside its panel.
                    EXPECT_EQ(c.reachedAt, kReachPoints) << c.path << " is partly covered";
                    const UiRect* box = popup->GetComponent<UiRect>();
                    const Vector2 min = box->CanvasMin();
                    const Vector2 max = min + box->CanvasSize();
                    EXPECT_TRUE(c.min.x >= min.x && c.min.y >= min.y && c.max.x <= max.x && c.max.y <= max.y)
                        << c.path << " reaches out of its panel";
                }
            }
            const std::vector<std::string> overlaps = OverlappingControls(0);
            EXPECT_TRUE(overlaps.empty()) << ::testing::PrintToString(overlaps);
            Close(*popup);
            if (outer) {
                Close(*outer);
            }
            RunSeconds(0.1);
        }
        EXPECT_GE(checked, 6) << scene << ": hardly a popup found";
    }
};

TEST_F(DrawOrderScreenTest, EveryPopupOfTheGameScreenIsOnTopOfEverythingBelowIt) {
    OpenSampleGame(0);
    ASSERT_FALSE(HasFatalFailure());
    // The screen as it opens, and in turn each popup over it, with the booster's banner and
    // badge showing (they draw with the screen, under every popup).
    EXPECT_TRUE(OverlappingControls().empty()) << ::testing::PrintToString(OverlappingControls());
    for (const char* part : {"Booster/Icon", "Booster/Timer"}) {
        SceneObject* o = Canvas()->Find(part);
        ASSERT_NE(o, nullptr) << part;
        o->SetActive(true);
    }
    CheckEveryPopup(DrawOrder::GamePopups(), "game");
}

TEST_F(DrawOrderScreenTest, EveryPopupOfTheLobbyIsOnTopOfEverythingBelowIt) {
    OpenSampleGame(1);
    ASSERT_FALSE(HasFatalFailure());
    OpenLobby();
    ASSERT_FALSE(HasFatalFailure());
    Shot("lobby_no_popup");
    EXPECT_TRUE(OverlappingControls().empty()) << ::testing::PrintToString(OverlappingControls());
    // The side widgets never meet the part of a game card the list shows.
    const UiRect* view = Canvas()->Find("Games")->GetComponent<UiRect>();
    const Vector2 viewMin = view->CanvasMin();
    const Vector2 viewMax = viewMin + view->CanvasSize();
    int cards = 0;
    for (const auto& card : Canvas()->Find("Games/List")->Children()) {
        const UiRect* r = card->GetComponent<UiRect>();
        if (!card->ActiveSelf() || !r) {
            continue;
        }
        ++cards;
        const Vector2 cardMax = r->CanvasMin() + r->CanvasSize();
        const Vector2 min{std::max(r->CanvasMin().x, viewMin.x), std::max(r->CanvasMin().y, viewMin.y)};
        const Vector2 max{std::min(cardMax.x, viewMax.x), std::min(cardMax.y, viewMax.y)};
        for (const char* side : {"Gifts", "TopPlayers", "OpenCoinWheel"}) {
            const UiRect* w = Canvas()->Find(side)->GetComponent<UiRect>();
            const Vector2 wMin = w->CanvasMin();
            const Vector2 wMax = wMin + w->CanvasSize();
            EXPECT_FALSE(min.x < wMax.x && wMin.x < max.x && min.y < wMax.y && wMin.y < max.y)
                << side << " meets " << card->name;
        }
    }
    EXPECT_EQ(cards, 3);
    CheckEveryPopup(DrawOrder::LobbyPopups(), "lobby");
}

}  // namespace
}  // namespace nl
