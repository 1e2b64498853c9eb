#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

// One entry of a store list: the catalogue entry at `index` with its icon, description and
// price, and the buy button (bound to OnClick by the scene set-up).
class ItemIAP : public Component {
public:
    Ref<Text> modification;  // optional: the entry's description
    Ref<Text> price;
    Ref<Image> Icon;  // optional
    int index = -1;

    void OnCreate() override;
    // Waits (checking every 0.1 s) for the purchase service, then shows the store's price.
    void OnFirstActive() override;
    void OnDestroy() override;

    void UpdateData(int index);
    void OnClick();
    void OnVideoClosed(bool obj, const std::string& mes);

    // Every live entry fills itself again (the service became ready).
    static void RefreshAll();

private:
    Routine WaitForStore();
};

}  // namespace nl
