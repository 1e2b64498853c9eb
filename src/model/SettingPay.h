#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/SymbolKind.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

namespace nl {

// One symbol of a game, made by the data-file loader; its position in the symbol list is
// the symbol index that cells, paylines and results use.
class SettingPay {
public:
    std::string Name;  // lower case, trimmed: "a1".."a15", "wild", "scatter", ...
    SymbolKind tyleStyle = SymbolKind::Normal;
    bool isLong = false;               // the bundle has an asset containing "avatar/" + Name
    std::string gifPath;               // lower-case prefix of the animation frames: game folder + name
    Ref<SceneObject> fxSquare;         // effect a cell shows with this symbol; the loader leaves it empty
    AudioClipPtr soundCash;            // the win sound, when the bundle has one
    std::array<int32_t, 5> tylePay{};  // tylePay[n - 1]: pay in line bets for n matching cells
    // False when the name gave no pay row (no number, or one past the table); such a symbol
    // keeps five zero pays so the slot engine can still evaluate it.
    bool hasPays = true;
    std::string soundName;  // the asset soundCash came from (tools and diagnostics)
};

}  // namespace nl
