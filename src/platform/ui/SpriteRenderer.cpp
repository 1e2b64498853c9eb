/*
 * Folds the visible flag, the sprite and the component's state into one draw test.
 */
#include "platform/ui/SpriteRenderer.h"

namespace nl {

bool SpriteRenderer::IsDrawn() const {
    return visible && sprite && IsActiveAndEnabled();
}

}  // namespace nl
