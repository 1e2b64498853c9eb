#pragma once

#include <vector>

#include "platform/render/RenderItem.h"

struct SDL_Renderer;

namespace nl {

// The clip rectangles of one frame: the letterboxed area first, then one per ClipRect and
// ScrollView met by the scene walk, each the intersection with the clip it sits in. Items
// refer to them by index; Apply() sets one on the SDL renderer only when it changes.
class ClipStack {
public:
    // Starts a frame with `whole` as clip 0.
    void Reset(ScreenRect whole);
    // A clip inside `parent`; returns its index.
    int Push(int parent, ScreenRect r);
    const ScreenRect& At(int clip) const { return clips_[static_cast<size_t>(clip)]; }
    // True when the clip leaves nothing to draw (an empty rectangle would mean no clipping to
    // SDL).
    bool Empty(int clip) const;
    void Apply(SDL_Renderer* sdl, int clip);
    // Draws unclipped again.
    void Release(SDL_Renderer* sdl);

private:
    std::vector<ScreenRect> clips_;
    int applied_ = -2;
};

}  // namespace nl
