/*
 * Swaps the picture a dealt card shows, when it has an image.
 */
#include "bonus/ItemPoker.h"

namespace nl {

void ItemPoker::UpdateData(SpritePtr sprite) {
    if (Image* i = image.Get()) {
        i->sprite = std::move(sprite);
    }
}

}  // namespace nl
