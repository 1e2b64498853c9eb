#pragma once

#include <functional>

#include "platform/core/Component.h"

namespace nl {

// Quits the application when the back key (Escape) goes down and no text field has the
// keyboard; `onBack`, when set, runs instead.
class ButtonBack : public Component {
public:
    std::function<void()> onBack;

    void OnUpdate() override;
};

}  // namespace nl
