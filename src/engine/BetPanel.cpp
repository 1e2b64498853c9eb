// The line and bet controls of a game scene, over the rules of BetRules.
#include "engine/BetPanel.h"

#include <optional>
#include <string>

#include "content/PayTable.h"
#include "engine/BetRules.h"
#include "engine/Cues.h"
#include "engine/SlotMachine.h"
#include "platform/base/Format.h"
#include "progress/Experience.h"

namespace nl {

// Without an Experience instance the level counts as 1, which gives the line bet a multiplier of
// 1.
int BetPanel::Level() {
    return Experience::Instance ? Experience::Instance->vLevel : 1;
}

void BetPanel::PlusLine() {
    if (m_.totalFreeSpins > 0 || !m_.IsReady()) {
        return;
    }
    m_.lanes = BetRules::NextLines(m_.lanes);
    SetLine();
}

void BetPanel::MinusLine() {
    if (m_.totalFreeSpins > 0 || !m_.IsReady()) {
        return;
    }
    m_.lanes = BetRules::PreviousLines(m_.lanes);
    SetLine();
}

void BetPanel::AutoLine() {
    // The total bet includes the level multiplier but FitLines counts base bets, so the fitted
    // total can still exceed the balance. With a base of 5,000 at level 30, a balance of 100,000
    // gets 9 lines, whose total is 225,000.
    if (m_.Money() < m_.totalBet && m_.IsReady()) {
        m_.lanes = BetRules::FitLines(m_.Money(), m_.betIndex);
        SetLine();
    }
}

void BetPanel::PlusBet() {
    if (m_.totalFreeSpins > 0 || !m_.IsReady()) {
        return;
    }
    // NextBet judges affordability by the total of the current level, so it has to run before
    // SetBet overwrites that total.
    m_.betIndex = BetRules::NextBet(m_.betIndex, m_.Money(), m_.totalBet);
    SetBet(true);
}

void BetPanel::MinusBet() {
    if (m_.totalFreeSpins > 0 || !m_.IsReady()) {
        return;
    }
    m_.betIndex = BetRules::PreviousBet(m_.betIndex);
    SetBet(true);
}

void BetPanel::AutoBet() {
    // An empty result means that even the top level fits, and the current level then stays.
    // Otherwise the fit replaces it whatever it was, upwards as well as downwards.
    if (std::optional<int> fit = BetRules::FitBet(m_.Money(), m_.lanes)) {
        m_.betIndex = *fit;
        SetBet(false);
    }
}

void BetPanel::SetLine() {
    Cues::SetLabel(m_.hud.lineLabel, std::to_string(m_.lanes));
    SetBet(false);
}

void BetPanel::SetBet(bool playSound) {
    m_.bet = BetRules::LineBet(m_.betIndex, Level());
    m_.totalBet = m_.bet * m_.lanes;
    Cues::SetLabel(m_.hud.lineBetLabel, Format::Grouped(m_.bet));
    Cues::SetLabel(m_.hud.betLabel, Format::Grouped(m_.totalBet));
    if (playSound) {
        // LineBet clamps its own copy of the index, not betIndex itself, so the index is checked
        // here before it selects a clip. A level without a clip stays silent.
        if (const PayTable* p = m_.Pays();
            p && m_.betIndex >= 0 && static_cast<size_t>(m_.betIndex) < p->betClips.size()) {
            Cues::PlayAtCamera(p->betClips[static_cast<size_t>(m_.betIndex)]);
        }
    }
}

}  // namespace nl
