/*
 * Keeps the pay table of the loaded game bundle and answers look-ups of bonuses, sounds and
 * pictures from it. OnCreate fills the table through InitPay before the Create steps run, and
 * OnFirstActive calls the set-up hook only when that table is usable. The bundles themselves stay
 * with AssetBundleController, so each picture look-up asks it afresh and gives nothing when the
 * bundle is not there.
 */
#include "content/PayTable.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "content/AssetBundleController.h"
#include "content/GameBundleCheck.h"
#include "content/PayTableLoader.h"
#include "effects/GifImage.h"

namespace nl {

PayTable* PayTable::Instance = nullptr;

const SettingBonus* PayTable::Bonus(SymbolKind kind) const {
    for (const SettingBonus& entry : settingBonus) {
        // An entry without a bonus object is passed over, so a later entry of the same kind can
        // still answer. The pointer returned leads into settingBonus and is good only while that
        // vector is unchanged.
        if (entry.tyleStyle == kind && entry.bonusObj) {
            return &entry;
        }
    }
    return nullptr;
}

AudioClipPtr PayTable::CashSound(SymbolKind kind) const {
    for (const SettingPay& sp : settingPays) {
        // The first symbol of the kind settles the answer, even if it has no sound of its own.
        if (sp.tyleStyle == kind) {
            return sp.soundCash;
        }
    }
    return nullptr;
}
std::function<void()> PayTable::onFirstActive;

namespace {

ContentBundle* GameBundle() {
    AssetBundleController* controller = AssetBundleController::Instance;
    return controller != nullptr ? controller->bundle.get() : nullptr;
}

}  // namespace

void PayTable::OnCreate() {
    // Set before the Create steps, because ItemBonus::UpdateData reads the table through Instance
    // and leaves its entry unfilled while it is null.
    Instance = this;
    InitPay();
    CreateBonus();
    CreateLine();
    CreatePay();
    CreateRule();
}

void PayTable::OnFirstActive() {
    // The machine is set up only from a playable table; without one it never takes a spin.
    if (Usable() && onFirstActive) {
        onFirstActive();
    }
}

void PayTable::OnDestroy() {
    // Another table may have taken over Instance by now, and destroying this one must not clear
    // it.
    if (Instance == this) {
        Instance = nullptr;
    }
}

void PayTable::InitPay() {
    // Everything is emptied first because the branch without a bundle fills in only the error and
    // the reason; symbols from an earlier run would otherwise remain.
    shortWild.clear();
    shortScatter.clear();
    shortBonus.clear();
    shortOther.clear();
    otherFrames.clear();
    settingPays.clear();
    curPath.clear();
    loadError.clear();
    unusable = GameBundleCheck::Reason::None;
    warnings.clear();

    ContentBundle* bundle = GameBundle();
    if (bundle == nullptr) {
        loadError = "no game bundle is loaded";
        unusable = GameBundleCheck::Reason::Missing;
    } else {
        // The game's own rules: a table the game cannot play is refused here as well as before
        // the scene opens, so no path reaches a machine without a usable pay table.
        GameBundleCheck::Report report = GameBundleCheck::Check(*bundle, GameBundleCheck::Depth::Playable);
        PayTableLoader::Result& result = report.table;
        curPath = std::move(result.curPath);
        settingPays = std::move(result.settingPays);
        shortWild = std::move(result.shortWild);
        shortScatter = std::move(result.shortScatter);
        shortBonus = std::move(result.shortBonus);
        shortOther = std::move(result.shortOther);
        otherFrames = std::move(result.otherFrames);
        // BlockingText reads the report's problems, not its table, so moving the table's parts out
        // above does not affect it.
        loadError = report.BlockingText();
        unusable = report.reason;
        warnings = std::move(result.warnings);
    }
    bool hasOther = std::any_of(settingPays.begin(), settingPays.end(),
                                [](const SettingPay& pay) { return pay.tyleStyle == SymbolKind::Other; });
    if (hasOther && imageOther) {
        if (GifImage* gif = imageOther->GetObject()->GetComponent<GifImage>()) {
            // An empty path makes the animation play the frames it is given.
            gif->gifPath.clear();
            gif->lstSprite = otherFrames;
            gif->Gif();
        }
    }
    if (!loadError.empty()) {
        std::fprintf(stderr, "pay table: %s\n", loadError.c_str());
    }
    // Warnings are only printed; they leave the table usable.
    for (const std::string& warning : warnings) {
        std::fprintf(stderr, "pay table: warning: %s\n", warning.c_str());
    }
}

SpritePtr PayTable::GetAvatar(const std::string& type) const {
    ContentBundle* bundle = GameBundle();
    return bundle != nullptr ? PayTableLoader::GetAvatar(*bundle, type) : nullptr;
}

SpritePtr PayTable::GetAvatar(int type) const {
    ContentBundle* bundle = GameBundle();
    // The index counts symbols in settingPays order, and one outside the list gives no picture.
    if (bundle == nullptr || type < 0 || static_cast<size_t>(type) >= settingPays.size()) {
        return nullptr;
    }
    return PayTableLoader::GetAvatar(*bundle, settingPays[static_cast<size_t>(type)]);
}

std::vector<SpritePtr> PayTable::GetSprites(const std::string& gifPath, bool isUI) const {
    AssetBundleController* controller = AssetBundleController::Instance;
    if (controller == nullptr) {
        return {};
    }
    ContentBundle* bundle = isUI ? controller->bundleUI.get() : controller->bundle.get();
    return bundle != nullptr ? PayTableLoader::GetSprites(*bundle, gifPath) : std::vector<SpritePtr>{};
}

// For callers that hold no table: without a live instance they get an empty list.
std::vector<SpritePtr> PayTable::CurrentSprites(const std::string& gifPath, bool isUI) {
    return Instance != nullptr ? Instance->GetSprites(gifPath, isUI) : std::vector<SpritePtr>{};
}

}  // namespace nl
