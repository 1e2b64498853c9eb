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
#include "scenes/SceneBuilder.h"
#include "scenes/UiSkin.h"

namespace nl {

namespace {

constexpr Vector2 kPanelSize{760, 440};
constexpr float kRowHeight = 38;
constexpr float kFirstRowY = 150;
constexpr float kCell = 11;  // one symbol of a row's window, in canvas units

using B = SceneBuilder;

void Fire(SceneObject* o, const char* trigger) {
    if (Animator* a = o ? o->GetComponent<Animator>() : nullptr) {
        a->SetTrigger(trigger);
    } else if (o) {
        o->SetActive(std::string(trigger) == "Show");
    }
}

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
    return "#" + std::to_string(r.id) + "  " + TimeText(r.time) + "  " +
           (r.free ? std::string("FREE SPIN") : "BET " + Format::Grouped(r.totalBet)) + "  " +
           std::to_string(r.lanes) + " LINES  " + Format::Grouped(r.balanceBefore) + " > " +
           Format::Grouped(r.balanceAfter);
}

std::string HistoryPanel::WinsText(const SpinRecord& r) {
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
    if (r.jackpot) {
        text += "  JACKPOT " + Format::Grouped(r.jackpotWin);
    }
    return text;
}

void HistoryPanel::Open() {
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
    SceneObject* panel =
        B::Panel(&canvas, "History", {{0, 0}, kPanelSize}, {.picture = UiSkin::GamePanel(kPanelSize)});
    HistoryPanel* history = panel->AddComponent<HistoryPanel>();
    history->mainGame = machine.hud.mainGame;
    history->payTable = machine.payTable;

    B::Label(panel, "Title", {{0, 195}, {300, 34}}, "<b>HISTORY</b>", {.size = 26, .color = UiSkin::kGold});
    history->emptyLabel = B::Label(panel, "Empty", {{0, 0}, {400, 30}}, "NO SPINS YET",
                                   {.size = 20, .color = UiSkin::kCaption});

    SceneObject* list = B::Element(panel, "List", {{0, 0}, kPanelSize});
    const TextStyle summary{.size = 14, .color = UiSkin::kWhite, .align = Text::Align::Left};
    const TextStyle wins{.size = 13, .color = UiSkin::kGold, .align = Text::Align::Left};
    for (size_t i = 0; i < GameRecall::kKept; ++i) {
        SceneObject* rowObject =
            B::Element(list, "Row" + std::to_string(i + 1),
                       {{0, kFirstRowY - kRowHeight * static_cast<float>(i)}, {740, kRowHeight}});
        Row row;
        row.object = rowObject;
        SceneObject* window = B::Element(rowObject, "Window", {{-335, 0}, {5 * kCell, 3 * kCell}});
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
        row.summary = B::Label(rowObject, "Summary", {{60, 8}, {640, 18}}, "", summary);
        row.wins = B::Label(rowObject, "Wins", {{60, -9}, {640, 18}}, "", wins);
        rowObject->SetActive(false);
        history->rows.push_back(std::move(row));
    }

    B::CloseButton(panel, {{350, 195}, {40, 40}}, UiSkin::ButtonFace(80, 80, UiSkin::kClose))
        ->AddListener(Bind(history, &HistoryPanel::Close));

    // In the column of gifts and pages at the left of the main game, under the pay table's
    // button.
    Button* button = B::ColourButton(&controls, "ShowHistory", {{-345, -30}, {96, 40}}, UiSkin::kCardEdge,
                                     "HISTORY", {.size = 14});
    button->AddListener(Bind(history, &HistoryPanel::Open));
    machine.hud.disableWhenSpin.emplace_back(button);
    return history;
}

}  // namespace nl
