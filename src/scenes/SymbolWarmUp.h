#pragma once

#include <cstddef>

#include "platform/core/Component.h"

namespace nl {

// Decodes every symbol's highlight frames while the game scene is being made, so a symbol's
// first win shows its animation without first decoding it in the middle of play. The scene is
// made while the loading screen still shows its finished progress, so the player waits there.
// It must be created after the scene's pay table, which lists the symbols.
class SymbolWarmUp : public Component {
public:
    void OnCreate() override;

    // How many frames were decoded or found ready.
    size_t Frames() const { return frames_; }

private:
    size_t frames_ = 0;
};

}  // namespace nl
