#pragma once

namespace nl {

class SlotMachine;

// The line and bet controls of a game scene over BetRules: they change the machine's played
// lines (`lanes`), bet level (`betIndex`), line bet and total bet, and show them on its labels.
// Every control but the fits does nothing while free spins remain or before the machine is set
// up, so a series keeps the bet that won it.
class BetPanel {
public:
    explicit BetPanel(SlotMachine& machine) : m_(machine) {}
    BetPanel(const BetPanel&) = delete;
    BetPanel& operator=(const BetPanel&) = delete;

    void PlusLine();
    void MinusLine();
    // Only when the balance is below the total bet: the lines it pays at the base bet.
    void AutoLine();
    void PlusBet();
    void MinusBet();
    // The spin's fit of the bet level to a short balance (also during free spins).
    void AutoBet();
    // Shows the lines, then SetBet(false).
    void SetLine();
    // Recomputes the line bet and the total bet and shows them; with `playSound` the bet clip too.
    void SetBet(bool playSound);

private:
    // The player's level, for the level multiplier of the line bet.
    static int Level();

    SlotMachine& m_;
};

}  // namespace nl
