#pragma once

#include <cstddef>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace nl {

class PayTable;

// Decodes every symbol's highlight frames while the game scene is being made, so a symbol's
// first win shows its animation without first decoding it in the middle of play. The scene is
// made while the loading screen still shows its finished progress, so the player waits there.
// Its pay table, which lists the symbols, must have loaded by its creation.
class SymbolWarmUp : public Component {
public:
    Ref<PayTable> payTable;

    void OnCreate() override;

    // How many frames were decoded or found ready.
    size_t Frames() const { return frames_; }

private:
    size_t frames_ = 0;
};

}  // namespace nl
