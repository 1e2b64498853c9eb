/*
 * Turns sprites and lines in world units into SDL draw calls on the frame's renderer. A sprite
 * whose matrix has no rotation or shear is copied at once; the others become triangles held in
 * batch_ until the texture or clip changes or Flush() is called. The texture cache is shared by
 * reference and can destroy a texture in the middle of a frame, so a hook set in the constructor
 * sends the batch that uses it first. DrawLine draws at once and does not send the held batch
 * itself, so its caller must call Flush() before it to keep the draw order.
 */
#include "platform/render/WorldPainter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/assets/Sprite.h"
#include "platform/render/ClipStack.h"
#include "platform/render/PaintTools.h"
#include "platform/render/TextureCache.h"
#include "platform/ui/LineRenderer.h"
#include "platform/ui/SpriteRenderer.h"

namespace nl {

WorldPainter::WorldPainter(TextureCache& textures) : textures_(textures) {
    // A texture destroyed while sprites wait to be drawn with it (a resampled copy making room
    // for another): they are drawn first.
    textures_.OnDestroy([this](SDL_Texture* texture) {
        if (texture == batch_.texture) {
            Flush();
        }
    });
}

// The hook holds `this` and the cache is only borrowed, so it is taken out before the painter
// goes; a texture destroyed later would otherwise call into a dead object.
WorldPainter::~WorldPainter() {
    textures_.OnDestroy(nullptr);
}

void WorldPainter::DrawSprite(const RenderItem& item, const PaintTarget& target) {
    const auto* r = static_cast<const SpriteRenderer*>(item.component);
    const Sprite& s = *r->sprite;
    // Written as !(x > 0) so that a NaN is refused too; the value is divided by just below.
    if (!s.picture || s.rectWidth <= 0 || s.rectHeight <= 0 || !(s.pixelsPerUnit > 0)) {
        return;
    }
    const float w = static_cast<float>(s.rectWidth) / s.pixelsPerUnit;
    const float h = static_cast<float>(s.rectHeight) / s.pixelsPerUnit;
    float left = -s.pivot.x * w;
    float bottom = -s.pivot.y * h;
    // A flip mirrors the sprite about its pivot.
    if (r->flipX) {
        // With w = 4 and the pivot at 0.25 the sprite spans -1 to 3; flipped, left becomes -(-1 +
        // 4) = -3 and it spans -3 to 1. Only the rectangle moves here; the picture inside it is
        // turned later, by a mirrored copy or by swapped texture coordinates.
        left = -(left + w);
    }
    if (r->flipY) {
        bottom = -(bottom + h);
    }
    const SDL_Color k = PaintTools::ToSdl(r->color);
    if (k.a == 0) {
        return;
    }
    const CameraView& camera = target.camera;
    const CanvasViewport& viewport = target.viewport;
    const Matrix3& m = item.xf.linear;
    const Vector3& p = item.xf.position;
    const float ppu = camera.PixelsPerUnit(viewport);
    const ScreenRect& clip = target.clips->At(item.clip);

    // Only the off-diagonal terms count, so negative scales and a half turn also take this path,
    // as mirrored copies. A quarter turn has its terms off the diagonal and goes to the triangles.
    if (std::fabs(m.m[0][1]) < 1e-6f && std::fabs(m.m[1][0]) < 1e-6f) {
        const float x0 = p.x + m.m[0][0] * left;
        const float x1 = p.x + m.m[0][0] * (left + w);
        const float y0 = p.y + m.m[1][1] * bottom;
        const float y1 = p.y + m.m[1][1] * (bottom + h);
        // A negative scale puts x1 left of x0: with p.x = 10, scale -2, left = -1 and w = 4, x0 is
        // 12 and x1 is 4. The smaller x and the larger y give the top left corner, since world y
        // points up.
        const Vector2 topLeft = camera.WorldToScreen({std::min(x0, x1), std::max(y0, y1), 0}, viewport);
        const float dw = std::fabs(x1 - x0) * ppu;
        const float dh = std::fabs(y1 - y0) * ppu;
        // Tested before the cache is asked for a texture, so a sprite that is off the clip or
        // under half a pixel costs no lookup.
        if (dw < 0.5f || dh < 0.5f || !PaintTools::Drawable(topLeft.x, topLeft.y, dw, dh) ||
            !PaintTools::Overlaps(topLeft.x, topLeft.y, dw, dh, clip)) {
            return;
        }
        const TextureCache::Source src = textures_.SpriteSource(s, dw, dh);
        if (!src.entry) {
            return;
        }
        // Must come before the texture's state is changed: the held batch may use the same
        // texture, and Flush() sets that texture's tint and blend mode for itself. It also keeps
        // this copy behind the earlier sprites.
        Flush();
        SDL_Texture* t = src.entry->texture;
        SDL_SetTextureColorMod(t, k.r, k.g, k.b);
        SDL_SetTextureAlphaMod(t, k.a);
        // With an opaque picture and full alpha there is nothing to mix with what lies below, so
        // the copy can simply overwrite it.
        SDL_SetTextureBlendMode(t,
                                src.entry->opaque && k.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        const SDL_Rect srect{
            static_cast<int>(std::lround(src.rect.x)), static_cast<int>(std::lround(src.rect.y)),
            static_cast<int>(std::lround(src.rect.w)), static_cast<int>(std::lround(src.rect.h))};
        const SDL_FRect drect = PaintTools::Snapped(srect, {topLeft.x, topLeft.y, dw, dh});
        // A negative scale and a flip each mirror the picture, and both together cancel out: scale
        // -1 with flipX set gives a plain copy.
        const bool mirrorX = (m.m[0][0] < 0) != r->flipX;
        const bool mirrorY = (m.m[1][1] < 0) != r->flipY;
        if (mirrorX || mirrorY) {
            const int flip = (mirrorX ? SDL_FLIP_HORIZONTAL : 0) | (mirrorY ? SDL_FLIP_VERTICAL : 0);
            SDL_RenderCopyExF(target.sdl, t, &srect, &drect, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
        } else {
            SDL_RenderCopyF(target.sdl, t, &srect, &drect);
        }
        ++target.stats->sprites;
        return;
    }

    // Rotated or sheared: two textured triangles.
    const Vector3 corners[4] = {
        {left, bottom, 0}, {left + w, bottom, 0}, {left + w, bottom + h, 0}, {left, bottom + h, 0}};
    // Corners run bottom left, bottom right, top right, top left; the texture coordinates and the
    // triangle indices below rely on this order.
    Vector2 screen[4];
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int i = 0; i < 4; ++i) {
        screen[i] = camera.WorldToScreen(p + m * corners[i], viewport);
        minX = std::min(minX, screen[i].x);
        maxX = std::max(maxX, screen[i].x);
        minY = std::min(minY, screen[i].y);
        maxY = std::max(maxY, screen[i].y);
    }
    if (!PaintTools::Drawable(minX, minY, maxX - minX, maxY - minY) ||
        !PaintTools::Overlaps(minX, minY, maxX - minX, maxY - minY, clip)) {
        return;
    }
    const TextureCache::Source src = textures_.SpriteSource(s, w * ppu, h * ppu);
    if (!src.entry) {
        return;
    }
    const float tw = static_cast<float>(src.entry->width);
    const float th = static_cast<float>(src.entry->height);
    // SDL wants texture coordinates as fractions of the whole texture: a part at x = 32, 32 wide,
    // in a texture 128 wide gives 0.25 to 0.5.
    float u0 = src.rect.x / tw;
    float u1 = (src.rect.x + src.rect.w) / tw;
    const float v0 = src.rect.y / th;
    const float v1 = (src.rect.y + src.rect.h) / th;
    // Only the flip is handled here. A negative scale in the matrix has already moved the corners
    // themselves, so swapping for it as well would undo the mirroring.
    if (r->flipX) {
        std::swap(u0, u1);
    }
    // Texture rows run downwards while the corners start at the bottom, so the bottom edge takes
    // the larger v.
    float vb = v1;
    float vt = v0;
    if (r->flipY) {
        std::swap(vb, vt);
    }
    const SDL_FPoint uv[4] = {{u0, vb}, {u1, vb}, {u1, vt}, {u0, vt}};
    // Compared only after SpriteSource, which may destroy the held texture and so empty the batch
    // through the hook. The tint is not part of the test because each vertex carries its own
    // colour.
    if (batch_.texture != src.entry->texture || batch_.clip != item.clip) {
        Flush();
        batch_.texture = src.entry->texture;
        batch_.clip = item.clip;
        batch_.sdl = target.sdl;
        batch_.stats = target.stats;
    }
    // Each sprite has corners of its own, so no two sprites' triangles share a vertex: SDL's
    // software renderer, which looks for rectangles among triangles that do, sees them as it
    // would one call each.
    const int first = static_cast<int>(batch_.vertices.size());
    for (int i = 0; i < 4; ++i) {
        SDL_Vertex v;
        v.position = {screen[i].x, screen[i].y};
        v.color = k;
        v.tex_coord = uv[i];
        batch_.vertices.push_back(v);
    }
    // Both triangles share the diagonal from corner 0 to corner 2. For the second sprite in a
    // batch `first` is 4, which gives 4, 5, 6 and 4, 6, 7.
    for (const int i : {0, 1, 2, 0, 2, 3}) {
        batch_.indices.push_back(first + i);
    }
    ++target.stats->sprites;
    if (!batching) {
        Flush();
    }
}

void WorldPainter::Flush() {
    if (!batch_.texture) {
        return;
    }
    SDL_Texture* t = batch_.texture;
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    // The blend mode belongs to the texture, and an unrotated copy may have left it at NONE; a
    // batch can hold translucent tints, so it is set again here.
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(batch_.sdl, t, batch_.vertices.data(), static_cast<int>(batch_.vertices.size()),
                       batch_.indices.data(), static_cast<int>(batch_.indices.size()));
    ++batch_.stats->spriteBatches;
    // A null texture is what marks the batch as empty, for this method and for CanJoin. Clearing
    // the vectors keeps their memory for the next batch.
    batch_.texture = nullptr;
    batch_.clip = -1;
    batch_.vertices.clear();
    batch_.indices.clear();
}

void WorldPainter::DrawLine(const RenderItem& item, const PaintTarget& target) {
    const auto* line = static_cast<const LineRenderer*>(item.component);
    const SDL_Color k = PaintTools::ToSdl(line->color);
    if (k.a == 0) {
        return;
    }
    const float ppu = target.camera.PixelsPerUnit(target.viewport);
    const size_t n = line->points.size();
    std::vector<Vector2> screen(n);
    std::vector<float> along(n, 0.0f);  // world distance from the first point
    Vector3 previous;
    for (size_t i = 0; i < n; ++i) {
        const Vector3 local = line->points[i];
        const Vector3 world = line->useWorldSpace ? local : item.xf.position + item.xf.linear * local;
        screen[i] = target.camera.WorldToScreen(world, target.viewport);
        if (!PaintTools::Drawable(screen[i].x, screen[i].y, 0, 0)) {
            return;  // a point nowhere near the screen (or not a number): the line is not drawn
        }
        // Measured in the world and not on the screen, so the taper of the width does not depend
        // on the zoom.
        if (i > 0) {
            along[i] = along[i - 1] + (world - previous).Length();
        }
        previous = world;
    }
    const float total = along[n - 1];
    // The width runs from startWidth to endWidth by distance, not by point index. For points at 0,
    // 1 and 4 with widths 0.4 to 0.8, the middle one has t = 0.25 and width 0.5; at 20 pixels a
    // unit that is 5 pixels to each side. When all points coincide, startWidth is used.
    auto halfWidth = [&](size_t i) {
        const float t = total > 0 ? along[i] / total : 0.0f;
        const float width = line->startWidth + (line->endWidth - line->startWidth) * t;
        return std::max(0.5f, std::fabs(width) * ppu * 0.5f);  // never thinner than a pixel
    };
    vertices_.clear();
    auto vertex = [&](Vector2 p) {
        SDL_Vertex v;
        v.position = {p.x, p.y};
        v.color = k;
        v.tex_coord = {0, 0};
        vertices_.push_back(v);
    };
    for (size_t i = 0; i + 1 < n; ++i) {
        const Vector2 a = screen[i];
        const Vector2 b = screen[i + 1];
        const float dx = b.x - a.x;
        const float dy = b.y - a.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Keeps the division by the length below from blowing up. The points still get their round
        // joints, so a thick line of coinciding points shows as a dot.
        if (length < 1e-3f) {
            continue;
        }
        const Vector2 normal{-dy / length, dx / length};
        const float wa = halfWidth(i);
        const float wb = halfWidth(i + 1);
        // Each end uses its own half width, so a segment of a tapering line is a trapezoid. The
        // normal has length 1, which makes wa and wb plain pixel distances.
        const Vector2 a0 = a + normal * wa, a1 = a - normal * wa;
        const Vector2 b0 = b + normal * wb, b1 = b - normal * wb;
        vertex(a0);
        vertex(b0);
        vertex(b1);
        vertex(a0);
        vertex(b1);
        vertex(a1);
    }
    // Round joints and ends, so thick polylines have no notches at their corners.
    for (size_t i = 0; i < n; ++i) {
        const float radius = halfWidth(i);
        // Under 1.5 pixels a notch at a corner hardly shows, so thin lines are spared the 30 extra
        // vertices a point.
        if (radius < 1.5f) {
            continue;
        }
        constexpr int kSides = 10;
        for (int s = 0; s < kSides; ++s) {
            const float a0 = 6.2831853f * static_cast<float>(s) / kSides;
            const float a1 = 6.2831853f * static_cast<float>(s + 1) / kSides;
            vertex(screen[i]);
            vertex(screen[i] + Vector2{std::cos(a0), std::sin(a0)} * radius);
            vertex(screen[i] + Vector2{std::cos(a1), std::sin(a1)} * radius);
        }
    }
    if (vertices_.empty()) {
        return;
    }
    // Geometry without a texture takes its blend mode from the renderer, so it is set here for
    // translucent line colours.
    SDL_SetRenderDrawBlendMode(target.sdl, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(target.sdl, nullptr, vertices_.data(), static_cast<int>(vertices_.size()), nullptr, 0);
    ++target.stats->lines;
}

}  // namespace nl
