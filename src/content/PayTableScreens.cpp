// The four lists of the pay-table panel, each rebuilt from its template entry.

#include <vector>

#include "content/ItemBonus.h"
#include "content/ItemLine.h"
#include "content/ItemPay.h"
#include "content/ItemRule.h"
#include "content/PayTable.h"
#include "model/PayData.h"
#include "platform/core/Engine.h"

namespace nl {
namespace {

// Replaces the entries next to `original` with `count` fresh copies from `recipe`, each
// filled by its item's UpdateData(index), and hides the original. Without a placed
// original there is nowhere to put the list, so nothing happens.
template <class Item>
void BuildList(const Ref<SceneObject>& placed, const Template& recipe, int count) {
    SceneObject* original = placed.Get();
    if (original == nullptr || original->Parent() == nullptr) {
        return;
    }
    SceneObject* parent = original->Parent();

    // Entries of an earlier build. Destruction waits for the end of the frame, so they are
    // hidden at once as well: the panel never shows two sets.
    std::vector<SceneObject*> earlier;
    for (const auto& child : parent->Children()) {
        if (child.get() != original && !child->IsDestroying()) {
            earlier.push_back(child.get());
        }
    }
    for (SceneObject* child : earlier) {
        child->SetActive(false);
        Destroy(child);
    }

    for (int index = 0; index < count; ++index) {
        SceneObject* copy = recipe.Instantiate(parent);
        if (copy == nullptr) {
            break;
        }
        if (Item* item = copy->GetComponent<Item>()) {
            item->UpdateData(index);
        }
        copy->SetActive(true);
    }
    original->SetActive(false);
}

}  // namespace

void PayTable::CreateBonus() {
    BuildList<ItemBonus>(itemBonus, itemBonusRecipe, static_cast<int>(settingBonus.size()));
}

void PayTable::CreateLine() {
    BuildList<ItemLine>(itemLine, itemLineRecipe, PayData::kPaylines);
}

void PayTable::CreatePay() {
    BuildList<ItemPay>(itemPay, itemPayRecipe, static_cast<int>(settingPays.size()));
}

void PayTable::CreateRule() {
    BuildList<ItemRule>(itemRule, itemRuleRecipe, static_cast<int>(settingRules.size()));
}

}  // namespace nl
