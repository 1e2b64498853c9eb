/*
 * Answers whether a sprite is drawn: all three conditions must hold.
 */
#include "platform/SpriteRenderer.h"

namespace nl {

bool SpriteRenderer::IsDrawn() const {
    return visible && sprite && IsActiveAndEnabled();
}

}  // namespace nl
