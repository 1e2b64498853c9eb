#pragma once

#include <string>
#include <vector>

#include "bonus/CommittedPayout.h"
#include "bonus/Poker.h"
#include "model/OutcomeJournal.h"
#include "platform/assets/Sprite.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/ui/Text.h"

namespace nl {

// The card risk game: the machine's last win is gambled on the colour (pays twice) or the suit
// (pays four times) of a face-down card. A right guess multiplies the pot and the player may go
// on; a wrong one takes the spin's win back and ends the game. Closing pays the pot on top of the
// spin's win, at the latest after the sixth card in a row. The dealt cards rest in a row of five.
//
// Each card is drawn, and what it does to the balance committed, before it turns face up: a game
// is an entry of the outcome journal (kind "risk") from its first card to its close, owing the pot
// (or, after a wrong card, the spin's win taken back), so a game that ends while a card shows
// (left, quit or killed) settles on that result, once.
// The controller sits on an object that stays active (its routines and its watch over the risk
// button go on while the table is hidden), at the centre of the table.
class PokerController : public Component {
public:
    // The store entry of the pot as older versions kept it: settled once by the next scene.
    static constexpr const char* kPotKey = "riskPot";
    static constexpr const char* kKind = "risk";
    static constexpr int kMaxCards = 6;

    // --- set-up
    std::string pokerPath = "Cards/";
    Ref<SceneObject> table;                // the panel the machine shows; hidden again on close
    Ref<SceneObject> startPos;             // where a new card is made (and its parent)
    Ref<SceneObject> endPos;               // the history row: its children are the slots
    Template itemPoker;                    // a card: an ItemPoker
    std::vector<AudioClipPtr> audioClips;  // 0: right guess, 1: wrong guess
    Ref<Text> stakeLabel;                  // the spin's win at stake, while the table shows
    Ref<Text> potLabel;                    // what COLLECT pays on top of it now

    // --- state
    SpritePtr faceDown;
    std::vector<Poker> pokers;
    std::vector<Ref<SceneObject>> cards;   // the history row, oldest first
    std::vector<Ref<SceneObject>> points;  // the slots of the row
    bool allowBet = true;
    std::string typeBet;
    Ref<SceneObject> curP;
    Coins lastWin;      // the pot; after a wrong card, minus the machine's last win
    int riskTimes = 0;  // cards dealt since the last close

    // The amounts the table shows: the machine's last win, and the pot of the right cards so far
    // (0 before the first).
    Coins Stake() const;
    Coins Pot() const;

    void OnCreate() override;
    void OnFirstActive() override;
    void OnAfterUpdate() override;
    void OnDestroy() override;

    // Loads every card face under pokerPath; "FaceDown" is the back.
    void LoadPokers();
    // A bet button: "red", "black", "diamonds", "hearts", "spade" or "clubs". Ignored while a
    // card is dealt.
    void BetPoker(const std::string& type);
    // Deals a card for typeBet.
    void InitPoker();
    void Win(int x);
    void Lose();
    // Pays the pot and hands back to the machine. Ignored while a card is dealt and when the
    // game is not open (a second press).
    void Close();
    // Closes after the sixth card.
    void ResetTimes();
    void FlipCompleted();
    void MovePoker();

    // A card is on its way (from the bet to its judgement).
    bool Dealing() const { return dealing_; }
    // What a card of `type` pays a bet: 2 or 4 for a right guess, 0 for a wrong one, -1 when
    // the bet is none of the six.
    static int Judge(const std::string& bet, PokerType type);

private:
    Routine Deal(int face, int pays);
    // The pot after a right guess paying x.
    Coins PotAfter(int x) const;
    void PlayClip(size_t index) const;

    // Settles every game of the journal still open, paying through the machine.
    void SettleOpen() const;
    // The win at stake was paid into the balance before the game opened: a take-back is at most
    // the balance, and the pot at most the balance doubled on every card.
    static CommittedPayout::Range PotRange();

    bool dealing_ = false;
    int64_t entryId_ = 0;  // the journal entry of the game under way; 0: none
    OutcomeJournal journal_{kKind};
};

}  // namespace nl
