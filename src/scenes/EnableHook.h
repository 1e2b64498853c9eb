#pragma once

#include <functional>

#include "platform/core/Component.h"

namespace nl {

// Tells the scene set-up when its object is switched on or off: a panel's own appearing and
// disappearing can start and end something that lives elsewhere in the scene.
class EnableHook : public Component {
public:
    std::function<void()> onEnable;
    std::function<void()> onDisable;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace nl
