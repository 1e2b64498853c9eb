#include "scenes/SymbolWarmUp.h"

#include "content/PayTable.h"

namespace nl {

void SymbolWarmUp::OnCreate() {
    const PayTable* pays = payTable.Get();
    if (!pays) {
        return;
    }
    // The bundle keeps what it decodes: the cells' animations later find these frames ready.
    for (const SettingPay& symbol : pays->settingPays) {
        if (!symbol.gifPath.empty()) {
            frames_ += pays->GetSprites(symbol.gifPath, false).size();
        }
    }
}

}  // namespace nl
