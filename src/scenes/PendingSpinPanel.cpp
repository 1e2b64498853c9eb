// The panel for an unfinished spin whose game is gone from the content list: the two ways out
// of the block, and what the player reads about them.

#include "scenes/PendingSpinPanel.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "content/AssetBundleController.h"
#include "content/GameBundleCheck.h"
#include "engine/SlotMachine.h"
#include "engine/SpinRecord.h"
#include "platform/base/Format.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "scenes/SceneBuilder.h"
#include "scenes/UiSkin.h"

namespace nl {

namespace {

using B = SceneBuilder;

// The pause between two looks at the download, and so the pace at which the percentage on the
// panel changes.
constexpr float kPoll = 0.1f;

// Only the letters a to z change; digits, spaces and bytes outside ASCII pass through, so "fruit
// 7" becomes "FRUIT 7".
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// The stake of the waiting spin, as its record holds it.
std::optional<SpinRecord> WaitingSpin() {
    return SpinLedger::Pending();
}

}  // namespace

// True when the waiting spin's game is in the content list, and also when there is no machine, no
// waiting game or no content list to compare with. Only a waiting game whose name matches no entry
// gives false, and that is the one case in which the panel shows.
bool PendingSpinPanel::Offered() const {
    const SlotMachine* m = machine.Get();
    const AssetBundleController* content = AssetBundleController::Instance;
    if (m == nullptr || m->Ledger().WaitingGame().empty() || content == nullptr) {
        return true;
    }
    return std::any_of(content->bundleDatas.begin(), content->bundleDatas.end(),
                       [&](const BundleData& d) { return d.Name == m->Ledger().WaitingGame(); });
}

// Decides once, on first activation, whether the panel stays. It hides itself when there is
// nothing to choose; otherwise it writes the message from the ledger's waiting game and the
// pending record.
void PendingSpinPanel::OnFirstActive() {
    SlotMachine* m = machine.Get();
    if (m == nullptr || Offered()) {
        GetObject()->SetActive(false);
        return;
    }
    const std::optional<SpinRecord> spin = WaitingSpin();
    const std::string game = Upper(m->Ledger().WaitingGame());
    std::string text = "A SPIN OF " + game + " IS UNFINISHED,\nBUT " + game + " IS NO LONGER IN THE LOBBY.";
    // The bet is mentioned only when a record exists and the spin was paid for; a free spin's
    // message ends after the first two lines.
    if (spin && !spin->free) {
        text += "\nIT WAS A BET OF " + Format::Grouped(spin->totalBet) + ".";
    }
    if (Text* t = message.Get()) {
        t->SetText(text);
    }
    GetObject()->SetActive(true);
}

void PendingSpinPanel::SetButtons(bool enabled) {
    for (Button* b : {getGame.Get(), returnBet.Get()}) {
        if (b != nullptr) {
            b->interactable = enabled;
        }
    }
}

void PendingSpinPanel::ReturnBet() {
    SlotMachine* m = machine.Get();
    // Ignored while a download runs, so the bet is not handed back while the game that would play
    // the spin out is on its way.
    if (fetching_ || m == nullptr) {
        return;
    }
    // The panel closes only when the ledger reports the bet returned; otherwise it stays up with
    // both choices.
    if (m->Ledger().ReturnWaitingBet()) {
        GetObject()->SetActive(false);
    }
}

// Adds an entry for the missing game to the content list and starts Fetch on it. If the fetch
// fails, Fetch takes that entry out again, so a second try starts from the same list.
void PendingSpinPanel::GetGame() {
    SlotMachine* m = machine.Get();
    AssetBundleController* content = AssetBundleController::Instance;
    if (fetching_ || m == nullptr || content == nullptr || m->Ledger().WaitingGame().empty()) {
        return;
    }
    // The game comes back as an entry of its own, asked for by its name.
    BundleData data;
    data.Name = m->Ledger().WaitingGame();
    content->bundleDatas.push_back(std::move(data));
    // Set before the routine starts, so that a further press of either button returns early.
    fetching_ = true;
    SetButtons(false);
    // The new entry is last: in a list that had 5 entries it has index 5. An index is passed
    // because a reference into the vector could dangle once the list grows.
    StartRoutine(Fetch(static_cast<int>(content->bundleDatas.size()) - 1));
}

// Waits for the download, checks the bundle, then either opens the game or restores the panel for
// another try. Pointers to the message and the content controller are looked up again after each
// wait, since either may have gone in the meantime.
Routine PendingSpinPanel::Fetch(int entry) {
    AssetBundleController* content = AssetBundleController::Instance;
    std::shared_ptr<BundleLoad> load = content != nullptr ? content->LoadEntry(entry) : nullptr;
    if (!load) {
        co_return;
    }
    // Fetched beside the game that is open, which keeps its bundle until the new one is good.
    while (!load->IsDone()) {
        // Progress is clamped before it becomes a whole percentage, cut and not rounded: 0.379
        // reads 37%.
        if (Text* t = message.Get()) {
            t->SetText("GETTING THE GAME " +
                       std::to_string(static_cast<int>(std::clamp(load->Progress(), 0.0f, 1.0f) * 100)) +
                       "%");
        }
        co_await Wait(kPoll);
    }
    // Stays empty as long as nothing has failed; the steps below use that as their sign of
    // success.
    std::string problem;
    if (!load->Error().empty()) {
        problem = load->Stalled() ? "THE DOWNLOAD STALLED." : "THE GAME COULD NOT BE DOWNLOADED.";
        std::fprintf(stderr, "pending spin: the game could not be downloaded: %s\n", load->Error().c_str());
    } else if (GameBundleCheck::Report report =
                   GameBundleCheck::Check(*load->Bundle(), GameBundleCheck::Depth::Playable);
               !report.Usable()) {
        problem = report.PlayerText() + ".";
    }
    AssetBundleController* now = AssetBundleController::Instance;
    // The order matters: the entry is selected only after the download and the check have passed,
    // so a bad bundle leaves the current selection alone.
    if (problem.empty() && now != nullptr && now->SelectGame(entry)) {
        // From the cache now; the game scene opens on it and plays the spin out.
        now->LoadBundle(
            now->bundleDatas[static_cast<size_t>(entry)].Name,
            [](float p) {
                // The scene changes only when the reported value goes past 1; a report of exactly
                // 1.0 does not open it yet.
                if (p > 1.0f) {
                    if (Engine* engine = Engine::Current()) {
                        engine->LoadScene("Game");
                    }
                }
            },
            false);
        // This way out leaves fetching_ set and the buttons off, so no second press gets in before
        // the scene changes.
        co_return;
    }
    // The entry is removed only while it is still the last one. With entry 5 the list must hold 6;
    // at any other size, pop_back would drop somebody else's entry.
    if (now != nullptr && entry == static_cast<int>(now->bundleDatas.size()) - 1) {
        now->bundleDatas.pop_back();
    }
    fetching_ = false;
    SetButtons(true);
    if (Text* t = message.Get()) {
        t->SetText((problem.empty() ? std::string("THE GAME COULD NOT BE OPENED.") : problem) +
                   "\nTRY AGAIN, OR HAVE THE BET RETURNED.");
    }
}

PendingSpinPanel* PendingSpinPanel::Build(SceneObject& canvas, SlotMachine& machine) {
    const Vector2 size{520, 230};
    // Built active, because the decision to hide is made in OnFirstActive.
    SceneObject* panel = B::Panel(
        &canvas, "PendingSpin", {{0, 10}, size},
        {.picture = UiSkin::Panel(static_cast<int>(size.x), static_cast<int>(size.y), 16,
                                  UiSkin::kBackdropTop, UiSkin::kBackdropBottom, UiSkin::Hex("#FFCC40"), 2),
         .shown = true});
    PendingSpinPanel* view = panel->AddComponent<PendingSpinPanel>();
    // Needed before OnFirstActive runs: a panel without a machine hides itself.
    view->machine = &machine;
    view->message = B::Label(panel, "Message", {{0, 40}, {480, 110}}, "", {.size = 18});
    view->getGame = B::ColourButton(panel, "GetGame", {{-120, -70}, {210, 44}}, UiSkin::kGo, "GET THE GAME",
                                    {.size = 17});
    view->returnBet = B::ColourButton(panel, "ReturnBet", {{120, -70}, {210, 44}}, UiSkin::kRed,
                                      "RETURN THE BET", {.size = 17});
    view->getGame->AddListener(Bind(view, &PendingSpinPanel::GetGame));
    view->returnBet->AddListener(Bind(view, &PendingSpinPanel::ReturnBet));
    B::DrawInOrder({panel});
    return view;
}

}  // namespace nl
