#pragma once

#include <string>

#include "model/SymbolKind.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

namespace nl {

// Binds a special symbol kind to its bonus object (Bonus: pick bonus, Wild: card risk game,
// Other: booster). Filled by the scene set-up; entries without a live bonusObj are skipped.
class SettingBonus {
public:
    SymbolKind tyleStyle = SymbolKind::Normal;
    std::string description;  // shown on the bonus screen
    Ref<SceneObject> bonusObj;
};

}  // namespace nl
