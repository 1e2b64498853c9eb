/*
 * Lets the player swap the main game for a set of cards showing the stored spins. Build creates a
 * fixed number of inactive cards and wires the two buttons to Open and Close. Open has Refresh
 * load the records and write their texts and pictures into those existing cards, then hides the
 * main game and shows the panel; Close does the reverse. Build and Refresh must agree on the order
 * of a card's cells, which is kept only as positions in a list.
 */
#include "scenes/HistoryPanel.h"

#include <ctime>

#include "content/PayTable.h"
#include "engine/GameRecall.h"
#include "engine/SlotMachine.h"
#include "platform/base/Format.h"
#include "platform/core/Bind.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "scenes/LabelFit.h"
#include "scenes/SceneBuilder.h"
#include "scenes/ScreenLayout.h"
#include "scenes/UiSkin.h"

namespace nl {

namespace {

constexpr Vector2 kPanelSize{760, 440};
// The spins as cards in two columns of five, newest at the top left, read down then across.
constexpr Vector2 kCardSize{366, 66};
constexpr float kColumnX = 187;
// With a step of 72 the five rows sit at 128, 56, -16, -88 and -160. Cards 66 high leave gaps of
// 6, and the lowest ends at -193, above the panel's bottom edge at -220.
constexpr float kFirstRowY = 128;
constexpr float kRowStep = 72;
constexpr size_t kPerColumn = 5;
constexpr float kCell = 19;  // one symbol of a card's window, in canvas units

using B = SceneBuilder;

// Without an Animator the trigger becomes plain visibility: "Show" switches the object on, any
// other name switches it off. A null object is ignored.
void Fire(SceneObject* o, const char* trigger) {
    if (Animator* a = o ? o->GetComponent<Animator>() : nullptr) {
        a->SetTrigger(trigger);
    } else if (o) {
        o->SetActive(std::string(trigger) == "Show");
    }
}

// The time is in UTC, since gmtime_r applies no local zone. Zero or negative seconds count as no
// recorded time and give dashes.
std::string TimeText(int64_t seconds) {
    if (seconds <= 0) {
        return "--:--:--";
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

}  // namespace

std::string HistoryPanel::SummaryText(const SpinRecord& r) {
    return "#" + std::to_string(r.id) + "  " + TimeText(r.time) + "\n" +
           (r.free ? std::string("FREE SPIN") : "BET " + Format::Grouped(r.totalBet)) + "  " +
           std::to_string(r.lanes) + " LINES\n" + Format::Grouped(r.balanceBefore) + " > " +
           Format::Grouped(r.balanceAfter);
}

std::string HistoryPanel::WinsText(const SpinRecord& r) {
    // A returned bet ends the text here, so no win, scatter or bonus amounts follow it.
    if (r.betReturned > Coins()) {
        return "BET RETURNED " + Format::Grouped(r.betReturned) + " (" + r.game + " IS NO LONGER OFFERED)";
    }
    std::string text;
    for (const LineEvaluator::LineWin& win : r.lines) {
        text += "L" + std::to_string(win.line + 1) + "x" + std::to_string(win.count) + " ";
    }
    text += "WIN " + Format::Grouped(r.lineWin);
    if (r.scatterReturn > Coins()) {
        text += "  SCATTER " + Format::Grouped(r.scatterReturn);
    }
    if (r.bonusWin > Coins()) {
        text += "  BONUS " + Format::Grouped(r.bonusWin);
    }
    if (r.freeSpinsAwarded > 0) {
        text += "  +" + std::to_string(r.freeSpinsAwarded) + " FREE SPINS";
    }
    // This goes by the flag, not the amount, so a jackpot of zero would still be named.
    if (r.jackpot) {
        text += "  JACKPOT " + Format::Grouped(r.jackpotWin);
    }
    return text;
}

void HistoryPanel::Open() {
    // The cards are filled before the panel is shown, so those of an earlier opening do not appear
    // first.
    Refresh();
    Fire(mainGame.Get(), "Hide");
    Fire(GetObject(), "Show");
}

void HistoryPanel::Close() {
    Fire(GetObject(), "Hide");
    Fire(mainGame.Get(), "Show");
}

void HistoryPanel::Refresh() {
    const std::vector<SpinRecord> spins = GameRecall::Load();
    const PayTable* pays = payTable.Get();
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        SceneObject* o = row.object.Get();
        if (!o) {
            continue;
        }
        // With three records, rows 0 to 2 are switched on and the rest off, which also keeps the
        // index into spins in range.
        o->SetActive(i < spins.size());
        if (i >= spins.size()) {
            continue;
        }
        const SpinRecord& r = spins[i];
        if (Text* t = row.summary.Get()) {
            t->SetText(SummaryText(r));
        }
        if (Text* t = row.wins.Get()) {
            t->SetText(WinsText(r));
        }
        for (size_t k = 0; k < row.cells.size(); ++k) {
            if (Image* cell = row.cells[k].Get()) {
                // Build adds the cells column by column, three to a column, so k = 7 is column 2,
                // row 1. A change to its loops must be matched here.
                const int symbol = r.window[k / 3][k % 3];
                cell->sprite = pays ? pays->GetAvatar(symbol) : nullptr;
            }
        }
    }
    if (Text* t = emptyLabel.Get()) {
        t->GetObject()->SetActive(spins.empty());
    }
}

HistoryPanel* HistoryPanel::Build(SceneObject& canvas, SceneObject& controls, SlotMachine& machine) {
    // The look of the game's other panels: their plate, their title, their round close button.
    SceneObject* panel =
        B::Panel(&canvas, "History", {{0, 0}, kPanelSize}, {.picture = UiSkin::GamePanel(kPanelSize, 18)});
    HistoryPanel* history = panel->AddComponent<HistoryPanel>();
    history->mainGame = machine.hud.mainGame;
    history->payTable = machine.payTable;

    B::Label(panel, "Title", {{0, kPanelSize.y * 0.5f - 32}, {kPanelSize.x - 120, 40}}, "<b>HISTORY</b>",
             {.size = 26, .color = UiSkin::kGold});
    history->emptyLabel = B::Label(panel, "Empty", {{0, 0}, {400, 30}}, "NO SPINS YET",
                                   {.size = 20, .color = UiSkin::kCaption});

    SceneObject* list = B::Element(panel, "List", {{0, 0}, kPanelSize});
    const TextStyle summary{.size = 11, .color = UiSkin::kWhite, .align = Text::Align::Left};
    const TextStyle wins{.size = 12, .color = UiSkin::kGold, .align = Text::Align::Left};
    // From the card's left edge at -183, a margin of 12 and half of five cells put the window's
    // centre at -123.5. The text then starts at -66 and is 241 wide, leaving 8 free at the right.
    const float windowX = -kCardSize.x * 0.5f + 12 + 2.5f * kCell;
    const float textX = windowX + 2.5f * kCell + 10;
    const float textWidth = kCardSize.x * 0.5f - 8 - textX;
    for (size_t i = 0; i < GameRecall::kKept; ++i) {
        // Card 7 goes to the right column at 128 - 72 * 2 = -16. There are places for ten: index
        // 10 would land on card 5, so a kKept above ten needs another layout.
        const float column = i < kPerColumn ? -kColumnX : kColumnX;
        const float y = kFirstRowY - kRowStep * static_cast<float>(i % kPerColumn);
        SceneObject* rowObject = B::Element(list, "Row" + std::to_string(i + 1), {{column, y}, kCardSize});
        B::AddImage(*rowObject,
                    UiSkin::Panel(static_cast<int>(kCardSize.x), static_cast<int>(kCardSize.y), 10,
                                  UiSkin::kCardTop, UiSkin::kCardBottom, UiSkin::kCardEdge, 1));
        Row row;
        row.object = rowObject;
        // The window on a light plate, as on the reels.
        SceneObject* window = B::Element(rowObject, "Window", {{windowX, 0}, {5 * kCell + 4, 3 * kCell + 4}});
        B::AddImage(*window,
                    UiSkin::Panel(static_cast<int>(5 * kCell + 4), static_cast<int>(3 * kCell + 4), 4,
                                  UiSkin::Hex("#FFF8EC"), UiSkin::Hex("#EADCC4"), UiSkin::kCardEdge, 1));
        for (int c = 0; c < 5; ++c) {
            for (int r = 0; r < 3; ++r) {
                // Row 0 of the window is its top row.
                Image* image =
                    B::Picture(window, "Cell" + std::to_string(c) + std::to_string(r),
                               {{(static_cast<float>(c) - 2) * kCell, (1 - static_cast<float>(r)) * kCell},
                                {kCell - 1, kCell - 1}},
                               nullptr);
                image->preserveAspect = true;
                row.cells.emplace_back(image);
            }
        }
        const float textCentre = textX + textWidth * 0.5f;
        row.summary = B::Label(rowObject, "Summary", {{textCentre, 8}, {textWidth, 44}}, "", summary);
        row.wins = B::Label(rowObject, "Wins", {{textCentre, -22}, {textWidth, 16}}, "", wins);
        // This text grows with the number of winning lines but has one row to fit in, so it is
        // drawn smaller when too wide.
        row.wins->GetObject()->AddComponent<LabelFit>();
        rowObject->SetActive(false);
        history->rows.push_back(std::move(row));
    }

    B::CloseButton(panel, {{kPanelSize.x * 0.5f - 30, kPanelSize.y * 0.5f - 30}, {40, 40}},
                   UiSkin::ButtonFace(80, 80, UiSkin::kClose))
        ->AddListener(Bind(history, &HistoryPanel::Close));

    // In the column of gifts and pages at the left of the main game, under the pay table's
    // button.
    Button* button = B::ColourButton(&controls, "ShowHistory", {{-345, -30}, {96, 40}}, UiSkin::kCardEdge,
                                     "HISTORY", {.size = 14});
    button->AddListener(Bind(history, &HistoryPanel::Open));
    // In portrait: in the bottom row, left of the free coins.
    ScreenLayout::Of(controls).Portrait(
        button->GetObject(), Placement{.at = {-272, 62}, .from = Placement::From::Bottom, .scale = 2.4f});
    machine.hud.disableWhenSpin.emplace_back(button);
    return history;
}

}  // namespace nl
