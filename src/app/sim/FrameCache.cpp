/*
 * Replaces the frame source of a simulated machine's animated tile faces with one that looks in a
 * shared map first and asks the pay table only for a path and flag not seen before.
 */
#include "app/sim/FrameCache.h"

#include "content/PayTable.h"
#include "effects/GifImage.h"
#include "engine/ReelColumn.h"
#include "engine/SlotMachine.h"
#include "engine/Tile.h"

namespace nl {

const std::vector<SpritePtr>& FrameCache::Frames(const std::string& path, bool fromUI) {
    auto key = std::make_pair(path, fromUI);
    auto found = frames_.find(key);
    if (found == frames_.end()) {
        // A map node stays put when others are inserted, so references handed out earlier remain
        // valid as the cache grows.
        found = frames_.emplace(std::move(key), PayTable::CurrentSprites(path, fromUI)).first;
    }
    return found->second;
}

void FrameCache::Install(SlotMachine& machine) {
    for (const Ref<ReelColumn>& column : machine.columns) {
        const ReelColumn* line = column.Get();
        if (!line) {
            continue;
        }
        for (const Ref<Tile>& cell : line->items) {
            const Tile* tile = cell.Get();
            SceneObject* face = tile ? tile->choideRenderer.Get() : nullptr;
            GifImage* gif = face ? face->GetComponent<GifImage>() : nullptr;
            // Only a face that already has a source is redirected; one without stays without.
            if (gif && gif->frameSource) {
                gif->frameSource = [this](const std::string& path, bool fromUI) {
                    return Frames(path, fromUI);
                };
            }
        }
    }
}

}  // namespace nl
