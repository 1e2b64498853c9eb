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
class Experience : public Component {
public:
    int vLevel = 1;
    double vCurrExp = 0;                    // experience inside the current level
    double vExpLeft = 10;                   // what fills the current level; ExperiencePoints(vLevel)
    double vExpMod = Format::Widen(1.15f);  // factor of the level curve, kept in single precision
    Ref<SceneObject> fxLVUP;                // level-up popup; its first child carries the sound
    Ref<SceneObject> fxUnlockLV;            // game-unlocked popup: child 0 the picture, its child 0 play
    Ref<SceneObject> fxRate;                // rate-the-game prompt
    Ref<Button> butRate;
    Ref<Image> levelProcess;  // progress bar of the current level
    Ref<Text> levelValue;     // the level number

    static Experience* Instance;

    Ref<Text> reward;         // reward amount in the level-up popup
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

    void OnCreate() override;
    void OnDestroy() override;

    // Experience that fills `level`: (vExpMod × level) × (fourth bet step × level).
    double ExperiencePoints(int level) const;
    // Adds experience and raises at most one level per call; any excess waits in vCurrExp
    // for the next call.
    void GainExp(double e);
    void OffGain();
    // The daily reward's reminder texts; recorded and logged, see `notifications`.
    void SendNotification(const std::vector<std::string>& content);

    // The machine's level update: gains `exp`, refreshes the machine's own level label,
    // "current/needed" text and bar (each may be null), then reports the player record.
    void LevelUpdate(double exp, Text* levelName, Text* levelProcessText, Image* processLevel);

    // One spin's experience: totalBet × 0.1 (single-precision constant), doubled while the
    // booster runs (`boosterTimeLeft` seconds above zero).
    static double SpinExperience(double totalBet, float boosterTimeLeft = 0);
    // Level-up reward, level × 10000 in 32 bits. A product beyond the 32-bit range saturates
    // instead of wrapping, so a reward can never turn negative and take coins away.
    static int32_t LevelReward(int level);
    // Store page of this application, or "" when no prefix is configured.
    static std::string StorePageUrl();
    // The persisted total of "playerEXP": the value truncated toward zero to a 64-bit
    // integer (saturating; NaN gives "0").
    static std::string WholeNumberText(double value);

    double AllExp() const { return allEXP_; }

private:
    void LevelUpReward();
    void RatePrompt();
    void AnnounceUnlock();
    void Collect();
    void Rate();

    double allEXP_ = 0;  // all experience ever earned
};

}  // namespace nl
