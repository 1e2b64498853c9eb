#pragma once

#include <functional>
#include <string>
#include <vector>

#include "content/GameBundleCheck.h"
#include "model/SettingBonus.h"
#include "model/SettingPay.h"
#include "model/SettingRule.h"
#include "platform/assets/Sprite.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/ui/Image.h"

namespace nl {

// A game scene's pay table: reads the game bundle's data file into the symbol list at
// creation, builds the pay-table screens, and serves the symbols' pictures by name.
class PayTable : public Component {
public:
    static PayTable* Instance;
    // Runs once when a pay table first becomes active, after every creation step of the scene:
    // the slot machine sets it at its own creation to take the symbols (its LoadSymbol). It
    // should hold only checked references, since it outlives the scene that set it.
    static std::function<void()> onFirstActive;

    std::vector<SettingPay> settingPays;  // the symbols; a symbol index is a position here
    // Short frames of each special kind for the pay-table screen; empty when the data file
    // gives no frame count.
    std::vector<SpritePtr> shortWild;
    std::vector<SpritePtr> shortScatter;
    std::vector<SpritePtr> shortBonus;
    std::vector<SpritePtr> shortOther;
    std::string curPath;  // the game folder inside the bundle, with a trailing "/"; empty until loaded

    // The pay-table picture of the "other" symbol. When the game has one, the frame animation
    // (GifImage) on the picture's object is given otherFrames, the symbol's frames, and started.
    Ref<Image> imageOther;
    std::vector<SpritePtr> otherFrames;

    std::vector<SettingRule> settingRules;   // scene set-up
    std::vector<SettingBonus> settingBonus;  // scene set-up

    // Templates of the four pay-table lists: the placed original (its parent holds the list's
    // entries) and the recipe that builds a copy of it.
    Ref<SceneObject> itemPay;
    Ref<SceneObject> itemRule;
    Ref<SceneObject> itemBonus;
    Ref<SceneObject> itemLine;
    Template itemPayRecipe;
    Template itemRuleRecipe;
    Template itemBonusRecipe;
    Template itemLineRecipe;

    std::vector<AudioClipPtr> betClips;  // used by the bet buttons

    // The bonus entry of a kind that has its object (the pick bonus, the risk game, the
    // booster); nothing when the game has none.
    const SettingBonus* Bonus(SymbolKind kind) const;
    // The cash sound of the first symbol of a kind; nothing when there is none.
    AudioClipPtr CashSound(SymbolKind kind) const;

    // Why the game cannot be played with this bundle, in the game maker's words; empty when
    // loaded. `unusable` says it in the player's (GameBundleCheck::ReasonText).
    std::string loadError;
    GameBundleCheck::Reason unusable = GameBundleCheck::Reason::None;
    bool Usable() const { return unusable == GameBundleCheck::Reason::None; }
    std::vector<std::string> warnings;

    void OnCreate() override;
    void OnFirstActive() override;
    void OnDestroy() override;

    // Reads the symbol list from the game bundle; clears everything it fills first.
    void InitPay();

    // The four pay-table lists; defined with the screens, not here.
    void CreateBonus();
    void CreateLine();
    void CreatePay();
    void CreateRule();

    // Pictures from the game bundle: by name ("avatar/" + type first), or of symbol `type`.
    SpritePtr GetAvatar(const std::string& type) const;
    SpritePtr GetAvatar(int type) const;
    // Every sprite whose asset name contains gifPath, from the interface bundle when isUI.
    std::vector<SpritePtr> GetSprites(const std::string& gifPath, bool isUI) const;
    // A frame source for animations that show bundle pictures: the sprites of the scene's
    // pay table at the time of the load (none while no pay table exists).
    static std::vector<SpritePtr> CurrentSprites(const std::string& gifPath, bool isUI);
};

}  // namespace nl
