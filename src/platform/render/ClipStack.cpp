/*
 * Keeps a frame's clips as already intersected rectangles, so applying one index needs no walk up
 * its parents; Release also forgets the applied index, which makes the next Apply set its
 * rectangle again.
 */
#include "platform/render/ClipStack.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace nl {

void ClipStack::Reset(ScreenRect whole) {
    clips_.clear();
    clips_.push_back(whole);
}

int ClipStack::Push(int parent, ScreenRect r) {
    const ScreenRect& p = clips_[static_cast<size_t>(parent)];
    const float x0 = std::max(p.x, r.x);
    const float y0 = std::max(p.y, r.y);
    const float x1 = std::min(p.x + p.w, r.x + r.w);
    const float y1 = std::min(p.y + p.h, r.y + r.h);
    // Disjoint boxes would give a negative size, so it is held at zero. The parent reference is
    // not used past here, as push_back may move the vector.
    clips_.push_back({x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)});
    return static_cast<int>(clips_.size() - 1);
}

bool ClipStack::Empty(int clip) const {
    const ScreenRect& r = At(clip);
    return r.w < 0.5f || r.h < 0.5f;
}

void ClipStack::Apply(SDL_Renderer* sdl, int clip) {
    if (clip == applied_) {
        return;
    }
    const ScreenRect& r = At(clip);
    // Rounds outward so partly covered pixels stay: x 10.4 with width 5.2 becomes 10 to 16.
    const int x0 = static_cast<int>(std::floor(r.x));
    const int y0 = static_cast<int>(std::floor(r.y));
    const int x1 = static_cast<int>(std::ceil(r.x + r.w));
    const int y1 = static_cast<int>(std::ceil(r.y + r.h));
    const SDL_Rect rect{x0, y0, x1 - x0, y1 - y0};
    SDL_RenderSetClipRect(sdl, &rect);
    applied_ = clip;
}

void ClipStack::Release(SDL_Renderer* sdl) {
    SDL_RenderSetClipRect(sdl, nullptr);
    applied_ = -2;
}

}  // namespace nl
