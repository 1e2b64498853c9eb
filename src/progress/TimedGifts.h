#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/UserRank.h"
#include "platform/assets/Sprite.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "platform/net/WebRequest.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

// The lobby's two timed gifts and its top-five avatar strip. The free coins pay 250,000 and
// come back 3 hours after they were taken; the scratch card comes back 5 hours after its
// prize was collected and pays 100,000 to 499,000 in steps of 1,000. A one-second ticker shows
// what is left of each wait and offers a gift when it is ready.
//
// Waits are measured in UTC on the device clock and never shown longer than their period:
// a clock set back restarts the wait from now. Stored: "lastGetCoins" and "lastGetScrath"
// (the date-time text of the last taking). Both gifts go through the outcome journal: the free
// coins are granted ("freeCoins": the taking's time and the coins in one commit); the card's prize
// is drawn once when the card becomes available, as an open entry ("scratch") that shows the same
// card however often the lobby is left, and is paid and its time written in one commit by the
// collect. A kill at any moment neither loses a gift nor pays it twice.
class TimedGifts : public Component {
public:
    static constexpr const char* kCoinsKey = "lastGetCoins";
    static constexpr const char* kScratchKey = "lastGetScrath";
    // The card's prize in thousands as older versions kept it: taken over by the journal.
    static constexpr const char* kPrizeKey = "scratchPrize";
    static constexpr const char* kCoinsKind = "freeCoins";
    static constexpr const char* kScratchKind = "scratch";
    static constexpr double kCoinsPeriod = 10800;
    static constexpr double kScratchPeriod = 18000;
    static constexpr int kCoinsReward = 250000;

    std::vector<AudioClipPtr> audioClips;  // [0] the coins taken, [1] the card opened
    Ref<Text> timeCoins;                   // the wait, or "GET NOW"
    Ref<Text> timeScrath;                  // the wait, or "SCRATCH CARD"
    Ref<Button> butCoins;                  // shown only while the coins are ready
    Ref<Button> butScrath;                 // pressable only while the card is ready
    std::vector<Ref<Image>> sprites;       // the top-five strip's pictures, in board order
    std::vector<Ref<Text>> names;          // its names; each shown (with its picture) once filled
    std::vector<SpritePtr> avatars;        // the built-in avatars a board row's number picks
    Ref<Animator> animScratch;             // the scratch-card panel ("Open", "Close")
    Ref<Button> butQuickScratch;
    Ref<Button> butCollect;
    Ref<SceneObject> cardScratch;  // the surface over the prize
    Ref<Text> scratchReward;

    // --- seams to the game server, filled by the scene set-up; empty: no strip
    std::function<WebRequestPtr()> boardRequest;  // the lobby's "getrank"
    std::function<std::vector<UserRank>(const WebRequest&)> readBoard;
    std::function<WebRequestPtr(const std::string&)> avatarRequest;  // an uploaded picture

    void OnFirstActive() override;
    void OnFocus(bool focused) override;

    // Reads both waits from the store and the clock.
    void ReadTime();
    // Takes the free coins, once per period.
    void GetCoinReward();
    // Opens the scratch card with its stored prize.
    void GetScrathReward();
    void QuickScratch();
    // Pays the scratch prize, once per card.
    void CollectScratch();
    void LoadMenuRank();

    double CoinsWait() const { return curTimeCoins_; }
    double ScratchWait() const { return curTimeScrath_; }
    // The prize of the card on offer, in coins; 0 while none is drawn.
    static int StoredPrize();
    // The seconds left of a wait of `period` that began at the stored time `key`: 0 when
    // never taken or unreadable, never below 0 or above the period.
    static double Remaining(const char* key, double period, double nowUtc);

private:
    Routine Ticker();
    Routine LoadRank();
    Routine LoadAvatar(WebRequestPtr request, Ref<Image> image, std::string name);
    void Tick();
    void ShowTimes();
    void PlayClip(size_t index) const;
    // Draws and stores the card's prize when a card is ready and none is stored.
    void DrawPrize();

    double curTimeCoins_ = 0;
    double curTimeScrath_ = 0;
    RoutineHandle checkTime_;
    bool cardOpen_ = false;
};

}  // namespace nl
