#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Coins.h"
#include "platform/base/Format.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

// The player's level and experience: every spin adds experience, a full level raises the
// player one level, and a level-up can pay a reward, ask for a store rating and announce a
// game that the new level unlocks. One lives in each scene that shows the level; the most
// recently created one is Instance. The fields cache the persisted entries "playerLevel",
// "playerEXP", "playerCurEXP" (and "lastRate", read when needed).
//
// Experience is counted in whole points (64-bit): a spin earns a tenth of its total bet, the
// fraction dropped, and a level needs its curve value rounded to the nearest point. One gain
// raises every level it fills, so the shown "current/needed" never overfills.
//
// Level-up rewards: each level from 5 on that is reached owes level × 10000 coins, drawn in the
// outcome journal (kind "levelup") in the same transaction that stores the new level. The
// popup shows the sum of every reward still owed ("LEVELS 5 TO 7" when more than one) and its
// COLLECT settles all of them in one transaction: a level reached while the popup is open adds
// to it instead of replacing it, a second press finds nothing left to pay, and rewards left
// open by a quit are shown again (and paid once) when the next scene with the popup starts.
class Experience : public Component {
public:
    int vLevel = 1;
    int64_t vCurrExp = 0;                   // experience inside the current level
    int64_t vExpLeft = 10;                  // what fills the current level; ExperiencePoints(vLevel)
    double vExpMod = Format::Widen(1.15f);  // factor of the level curve, kept in single precision
    Ref<SceneObject> fxLVUP;                // level-up popup; its first child carries the sound
    Ref<SceneObject> fxUnlockLV;            // game-unlocked popup: child 0 the picture, its child 0 play
    Ref<SceneObject> fxRate;                // rate-the-game prompt
    Ref<Button> butRate;
    Ref<Image> levelProcess;  // progress bar of the current level
    Ref<Text> levelValue;     // the level number

    static Experience* Instance;

    Ref<Text> reward;         // reward amount in the level-up popup
    Ref<Text> rewardCaption;  // "REWARD", or which levels the amount is for
    Ref<Button> collect;      // the level-up popup's collect button
    Ref<SceneObject> fxGain;  // short flash whenever experience is gained

    // Texts handed to SendNotification, oldest first: a desktop has no local notification
    // service, so they are kept here (and logged) instead of delivered.
    std::vector<std::vector<std::string>> notifications;

    // --- configuration, set once by the application
    // Start of the store page address, ending in "/store/apps/details?id="; the application
    // identifier is appended. Empty: the rate button opens nothing.
    static std::string StorePageUrlPrefix;

    // --- seams, filled by the scene set-up; they belong to this object and go with its scene
    // Pays a collected level-up reward into the scene's balance (PlusMoney of its machine).
    // Empty where no balance exists: the reward is then not paid.
    std::function<void(Coins)> payReward;
    // Called with the new level each time the player reaches one; empty where nothing
    // rewards levels beyond the level-up popup.
    std::function<void(int)> onLevelReached;
    // Called after every level display refresh, so a leaderboard can post the player record
    // ("update"); empty where nothing posts it.
    std::function<void()> onPlayerRecordChanged;
    // Loads a game's bundle and reports progress (1.1 when ready). Empty: the content
    // manager's LoadBundle is used.
    std::function<void(const std::string&, std::function<void(float)>)> bundleLoader;

    // The journal kind of an unpaid level-up reward; its record holds {"level": n}.
    static constexpr const char* kJournalKind = "levelup";

    void OnCreate() override;
    void OnFirstActive() override;
    void OnDestroy() override;

    // Experience that fills `level`: (vExpMod × level) × (fourth bet step × level), rounded to
    // the nearest whole point (saturating at the 64-bit limit; never below 0).
    int64_t ExperiencePoints(int level) const;
    // Adds experience (a gain below 0 counts as 0) and raises every level it fills; what is
    // left over stays in vCurrExp, below vExpLeft.
    void GainExp(int64_t e);
    void OffGain();
    // The daily reward's reminder texts; recorded and logged, see `notifications`.
    void SendNotification(const std::vector<std::string>& content);

    // The machine's level update: gains `exp`, refreshes the machine's own level label,
    // "current/needed" text and bar (each may be null), then reports the player record.
    void LevelUpdate(int64_t exp, Text* levelName, Text* levelProcessText, Image* processLevel);

    // One spin's experience: totalBet × 1 / 10 in whole points, the fraction dropped (toward
    // zero), doubled while the booster runs (`boosterTimeLeft` seconds above zero).
    static int64_t SpinExperience(Coins totalBet, float boosterTimeLeft = 0);
    // Level-up reward, level × 10000 in 32 bits. A product beyond the 32-bit range saturates
    // instead of wrapping, so a reward can never turn negative and take coins away.
    static int32_t LevelReward(int level);
    // Store page of this application, or "" when no prefix is configured.
    static std::string StorePageUrl();
    // A stored experience text read as whole points: integer text as it is, an older text
    // with a fraction (or an exponent) truncated toward zero, saturating; unparsable gives 0.
    static int64_t ReadWhole(const std::string& text);

    int64_t AllExp() const { return allEXP_; }
    // The level-up rewards reached and not yet collected, and their sum.
    std::vector<int> UnpaidLevels() const;
    Coins UnpaidReward() const;

private:
    void RaiseLevel();
    void ShowUnpaid();
    void RatePrompt();
    void AnnounceUnlock();
    void Collect();
    void Rate();

    int64_t allEXP_ = 0;       // all experience ever earned
    bool popupBound_ = false;  // the popup is open with COLLECT bound to Collect
};

}  // namespace nl
