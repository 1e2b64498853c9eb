#pragma once

#include <functional>

#include "platform/core/Component.h"

namespace nl {

// The sandbox store's confirmation: "Buy" or "Cancel" answers it once and closes it. Closed in
// any other way (its scene ends), it answers "Cancel", so a purchase never hangs open.
class SandboxDialog : public Component {
public:
    std::function<void(bool buy)> answer;

    void Buy() { Answer(true); }
    void Cancel() { Answer(false); }
    void OnDestroy() override;

private:
    void Answer(bool buy);
};

}  // namespace nl
