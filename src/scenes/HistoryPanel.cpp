#include "scenes/HistoryPanel.h"

#include <ctime>

#include "content/PayTable.h"
#include "engine/GameRecall.h"
#include "engine/SlotMachine.h"
#include "platform/base/Format.h"
#include "platform/core/Bind.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiRect.h"

namespace nl {

namespace {

constexpr Vector2 kPanelSize{760, 440};
constexpr float kRowHeight = 38;
constexpr float kFirstRowY = 150;
constexpr float kCell = 11;  // one symbol of a row's window, in canvas units

SceneObject* Node(SceneObject* parent, const char* name, Vector3 position, Vector2 size) {
    SceneObject* o = parent->CreateChild(name);
    o->localPosition = position;
    o->AddComponent<UiRect>()->size = size;
    return o;
}

Text* Label(SceneObject* parent, const char* name, Vector3 position, Vector2 size, int fontSize,
            Text::Align align = Text::Align::Left) {
    Text* t = Node(parent, name, position, size)->AddComponent<Text>();
    t->fontSize = fontSize;
    t->align = align;
    return t;
}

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
    if (r.betReturned > 0) {
        return "BET RETURNED " + Format::Grouped(r.betReturned) + " (" + r.game + " IS NO LONGER OFFERED)";
    }
    std::string text;
    for (const LineEvaluator::LineWin& win : r.lines) {
        text += "L" + std::to_string(win.line + 1) + "x" + std::to_string(win.count) + " ";
    }
    text += "WIN " + Format::Grouped(r.lineWin);
    if (r.scatterReturn > 0) {
        text += "  SCATTER " + Format::Grouped(r.scatterReturn);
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
    const PayTable* pays = payTable.Get() ? payTable.Get() : PayTable::Instance;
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
    SceneObject* panel = Node(&canvas, "History", {}, kPanelSize);
    panel->AddComponent<Image>()->color = Color{0.08f, 0.06f, 0.16f, 1};
    panel->AddComponent<Animator>();
    HistoryPanel* history = panel->AddComponent<HistoryPanel>();
    history->mainGame = machine.mainGame;
    history->payTable = machine.payTable;

    Label(panel, "Title", {0, 195, 0}, {300, 34}, 26, Text::Align::Center)->SetText("HISTORY");
    history->emptyLabel = Label(panel, "Empty", {0, 0, 0}, {400, 30}, 20, Text::Align::Center);
    history->emptyLabel->SetText("NO SPINS YET");

    SceneObject* list = Node(panel, "List", {}, kPanelSize);
    for (size_t i = 0; i < GameRecall::kKept; ++i) {
        const std::string name = "Row" + std::to_string(i + 1);
        SceneObject* rowObject = Node(
            list, name.c_str(), {0, kFirstRowY - kRowHeight * static_cast<float>(i), 0}, {740, kRowHeight});
        Row row;
        row.object = rowObject;
        SceneObject* window = Node(rowObject, "Window", {-335, 0, 0}, {5 * kCell, 3 * kCell});
        for (int c = 0; c < 5; ++c) {
            for (int r = 0; r < 3; ++r) {
                const std::string cellName = "Cell" + std::to_string(c) + std::to_string(r);
                // Row 0 of the window is its top row.
                SceneObject* cell =
                    Node(window, cellName.c_str(),
                         {(static_cast<float>(c) - 2) * kCell, (1 - static_cast<float>(r)) * kCell, 0},
                         {kCell - 1, kCell - 1});
                Image* image = cell->AddComponent<Image>();
                image->preserveAspect = true;
                row.cells.emplace_back(image);
            }
        }
        row.summary = Label(rowObject, "Summary", {60, 8, 0}, {640, 18}, 14);
        row.wins = Label(rowObject, "Wins", {60, -9, 0}, {640, 18}, 13);
        row.wins->color = Color{1, 0.85f, 0.3f, 1};
        rowObject->SetActive(false);
        history->rows.push_back(std::move(row));
    }

    SceneObject* close = Node(panel, "Close", {350, 200, 0}, {40, 40});
    close->AddComponent<Image>()->color = Color{0.55f, 0.12f, 0.16f, 1};
    Label(close, "Text", {}, {40, 40}, 16, Text::Align::Center)->SetText("X");
    close->AddComponent<Button>()->AddListener(Bind(history, &HistoryPanel::Close));

    SceneObject* open = Node(&controls, "ShowHistory", {-350, 105, 0}, {90, 40});
    open->AddComponent<Image>()->color = Color{0.22f, 0.18f, 0.45f, 1};
    Label(open, "Text", {}, {90, 40}, 14, Text::Align::Center)->SetText("HISTORY");
    Button* button = open->AddComponent<Button>();
    button->AddListener(Bind(history, &HistoryPanel::Open));
    machine.disableWhenSpin.emplace_back(button);

    panel->SetActive(false);
    return history;
}

}  // namespace nl
