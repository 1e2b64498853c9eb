/*
 * Turns collected items into SDL draw calls, one widget per call. Each method casts the item's
 * component to the type it draws, so the caller must pick the method that matches the item's kind.
 * The box comes from the walk's transform, items with nothing to show return early, and the rest
 * are counted in the target's stats. Images go to SDL here, while texts and input fields are
 * turned into runs for the shared TextPainter.
 */
#include "platform/render/CanvasPainter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/assets/Sprite.h"
#include "platform/core/Engine.h"
#include "platform/render/ClipStack.h"
#include "platform/render/PaintTools.h"
#include "platform/render/TextPainter.h"
#include "platform/render/TextureCache.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace nl {

namespace {

// The look of a control held down.
constexpr float kPressedShade = 0.75f;

}  // namespace

CanvasPainter::CanvasPainter(TextureCache& textures, TextPainter& text) : textures_(textures), text_(text) {}

// Defined here because the header only forward-declares SDL_Vertex, and destroying the vertex
// vector needs the complete type.
CanvasPainter::~CanvasPainter() = default;

void CanvasPainter::FillRect(SDL_Renderer* sdl, ScreenRect r, Color c) {
    const SDL_Color k = PaintTools::ToSdl(c);
    if (k.a == 0) {
        return;
    }
    // An opaque colour simply overwrites the pixels, so blending is needed only for partial alpha.
    SDL_SetRenderDrawBlendMode(sdl, k.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl, k.r, k.g, k.b, k.a);
    const SDL_FRect f{r.x, r.y, r.w, r.h};
    SDL_RenderFillRectF(sdl, &f);
}

void CanvasPainter::DrawImage(const RenderItem& item, const PaintTarget& target) {
    const auto* image = static_cast<const Image*>(item.component);
    Color c = PaintTools::Dimmed(image->color, item.dim);
    if (item.pressed) {
        c.r *= kPressedShade;
        c.g *= kPressedShade;
        c.b *= kPressedShade;
    }
    const SDL_Color k = PaintTools::ToSdl(c);
    // Without a fill method the amount is ignored. A fillAmount that is not a number passes
    // through the clamp, and the negated test below then rejects it along with zero.
    const float fill =
        image->fillMethod == Image::FillMethod::None ? 1.0f : std::clamp(image->fillAmount, 0.0f, 1.0f);
    if (k.a == 0 || !(fill > 0)) {
        return;
    }
    ScreenRect box = PaintTools::UiBox(target.viewport, *image, item.xf);
    const Sprite* sprite = image->sprite.get();
    const bool hasPicture = sprite && sprite->picture && sprite->rectWidth > 0 && sprite->rectHeight > 0;
    if (hasPicture && image->preserveAspect) {
        const float aspect = static_cast<float>(sprite->rectWidth) / static_cast<float>(sprite->rectHeight);
        // Shrinks the longer side and centres the result. A 200x100 sprite has aspect 2; in a
        // 300x100 box the ratio is 3, so the width becomes 200 and x moves right by 50.
        if (box.w / std::max(box.h, 1e-3f) > aspect) {
            const float w = box.h * aspect;
            box.x += (box.w - w) * 0.5f;
            box.w = w;
        } else {
            const float h = box.w / aspect;
            box.y += (box.h - h) * 0.5f;
            box.h = h;
        }
    }
    const ScreenRect& clip = target.clips->At(item.clip);
    // Also guarantees a non-zero width and height for the divisions in the radial fill below.
    if (box.w < 0.5f || box.h < 0.5f || !PaintTools::Drawable(box.x, box.y, box.w, box.h) ||
        !PaintTools::Overlaps(box.x, box.y, box.w, box.h, clip)) {
        return;
    }
    TextureCache::Source src;
    if (hasPicture) {
        src = textures_.SpriteSource(*sprite, box.w, box.h);
        // A sprite whose texture cannot be had draws nothing; the plain colour is only for images
        // without a usable picture.
        if (!src.entry) {
            return;
        }
    }
    ++target.stats->images;

    // A full radial fill skips the fan and is drawn as an ordinary rectangle further down.
    if (image->fillMethod == Image::FillMethod::Radial360 && fill < 1) {
        // A fan clockwise from the top centre, with the rectangle's corners as extra points so
        // that every edge of the fan lies on the rectangle.
        const float cx = box.x + box.w * 0.5f;
        const float cy = box.y + box.h * 0.5f;
        const float hw = box.w * 0.5f;
        const float hh = box.h * 0.5f;
        const float end = fill * 6.2831853f;
        std::vector<float> angles{0.0f};
        // Angles run clockwise from the top: top right, bottom right, bottom left, top left. In a
        // square these are 45, 135, 225 and 315 degrees.
        const float cornerAngles[4] = {std::atan2(hw, hh), 3.1415927f - std::atan2(hw, hh),
                                       3.1415927f + std::atan2(hw, hh), 6.2831853f - std::atan2(hw, hh)};
        // Only corners the sweep has passed are added, which keeps the angles ascending. A square
        // at fill 0.5 ends at 180 degrees and gets 0, 45, 135 and 180, which makes three
        // triangles.
        for (float a : cornerAngles) {
            if (a < end) {
                angles.push_back(a);
            }
        }
        angles.push_back(end);
        // Follows the ray from the centre to whichever side it meets first, hence the smaller
        // distance. Screen y grows downwards, so angle 0 points to -y and gives the top centre.
        // The 1e-6 tests avoid dividing by zero when the ray is parallel to a side.
        auto boundary = [&](float a) {
            const float dx = std::sin(a);
            const float dy = -std::cos(a);
            const float t = std::min(std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e30f,
                                     std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e30f);
            return Vector2{cx + dx * t, cy + dy * t};
        };
        auto uvOf = [&](Vector2 pt) {
            if (!src.entry) {
                return SDL_FPoint{0, 0};
            }
            const float fx = (pt.x - box.x) / box.w;
            const float fy = (pt.y - box.y) / box.h;
            // The source rectangle is in texture pixels, while SDL_RenderGeometry expects
            // coordinates as fractions of the whole texture.
            return SDL_FPoint{(src.rect.x + fx * src.rect.w) / static_cast<float>(src.entry->width),
                              (src.rect.y + fy * src.rect.h) / static_cast<float>(src.entry->height)};
        };
        vertices_.clear();
        const Vector2 centre{cx, cy};
        for (size_t i = 0; i + 1 < angles.size(); ++i) {
            for (Vector2 pt : {centre, boundary(angles[i]), boundary(angles[i + 1])}) {
                SDL_Vertex v;
                v.position = {pt.x, pt.y};
                v.color = k;
                v.tex_coord = uvOf(pt);
                vertices_.push_back(v);
            }
        }
        SDL_Texture* t = src.entry ? src.entry->texture : nullptr;
        // The tint travels in the vertex colours, so the texture's own modulation is set to
        // neutral here.
        if (t) {
            SDL_SetTextureColorMod(t, 255, 255, 255);
            SDL_SetTextureAlphaMod(t, 255);
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        }
        SDL_SetRenderDrawBlendMode(target.sdl, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(target.sdl, t, vertices_.data(), static_cast<int>(vertices_.size()), nullptr, 0);
        return;
    }

    // The destination and the source are cut by the same fraction, so a partial fill reveals part
    // of the picture instead of squeezing it. Horizontal fills keep the left end.
    ScreenRect dst = box;
    ScreenRect part = src.rect;
    if (image->fillMethod == Image::FillMethod::Horizontal) {
        dst.w *= fill;
        part.w *= fill;
    } else if (image->fillMethod == Image::FillMethod::Vertical) {
        // Vertical fills grow from the bottom, so the top edge moves down first. With y 100,
        // height 40 and fill 0.25, y becomes 130 and the height 10.
        dst.y += dst.h * (1 - fill);
        dst.h *= fill;
        part.y += part.h * (1 - fill);
        part.h *= fill;
    }
    if (!src.entry) {
        FillRect(target.sdl, dst, c);
        return;
    }
    SDL_Texture* t = src.entry->texture;
    // Modulation and blend mode stay on a texture after a draw, so they are set again before each
    // copy.
    SDL_SetTextureColorMod(t, k.r, k.g, k.b);
    SDL_SetTextureAlphaMod(t, k.a);
    // Blending is skipped only when both the picture and the tint are opaque; otherwise
    // transparent parts would overwrite what lies beneath.
    SDL_SetTextureBlendMode(t, src.entry->opaque && k.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    // SDL takes whole source pixels. A sliver 0.3 pixels wide would round to 0, so each side is
    // kept at 1 or more.
    const SDL_Rect srect{static_cast<int>(std::lround(part.x)), static_cast<int>(std::lround(part.y)),
                         std::max(1, static_cast<int>(std::lround(part.w))),
                         std::max(1, static_cast<int>(std::lround(part.h)))};
    const SDL_FRect drect = PaintTools::Snapped(srect, {dst.x, dst.y, dst.w, dst.h});
    SDL_RenderCopyF(target.sdl, t, &srect, &drect);
}

void CanvasPainter::DrawText(const RenderItem& item, const PaintTarget& target) {
    const auto* text = static_cast<const Text*>(item.component);
    if (text->text.empty()) {
        return;
    }
    const ScreenRect box = PaintTools::UiBox(target.viewport, *text, item.xf);
    if (!PaintTools::Drawable(box.x, box.y, box.w, box.h)) {
        return;
    }
    // Alignment codes for DrawRuns: 0 left, 1 centre, 2 right.
    const int align = text->align == Text::Align::Left ? 0 : text->align == Text::Align::Right ? 2 : 1;
    // The object's own scale counts only inside a box that asks for it. The absolute value keeps a
    // mirrored object from giving a negative text scale.
    const float scale = target.viewport.scale * (item.scaleText ? std::fabs(item.xf.scale.y) : 1.0f);
    text_.DrawRuns(text->Runs(), text->fontSize, box, align, item.dim, scale);
    ++target.stats->texts;
}

void CanvasPainter::DrawInput(const RenderItem& item, const PaintTarget& target) {
    const auto* field = static_cast<const InputField*>(item.component);
    ScreenRect box = PaintTools::UiBox(target.viewport, *field, item.xf);
    if (!PaintTools::Drawable(box.x, box.y, box.w, box.h)) {
        return;
    }
    const float scale = target.viewport.scale;
    // The side margin is 5% of the width, at most 8 canvas units. At scale 2 a 200-pixel box gets
    // 10 pixels on each side, leaving 180 for the text.
    const float pad = std::min(box.w * 0.05f, 8.0f * scale);
    box.x += pad;
    box.w -= 2 * pad;
    // The text size follows the box height, divided by the scale because DrawRuns receives the
    // scale separately. An 80-pixel box at scale 2 gives about 22. The lower bound on the scale
    // prevents a division by zero.
    const int size = std::max(8, PaintTools::PixelSize(box.h * 0.55f / std::max(scale, 1e-3f)));
    const Color ink{0.08f, 0.08f, 0.1f, 1};
    std::vector<RichText::Run> runs;
    // The caret shows in the first half of each unit of Time::Now(): 3.2 doubles to 6, which is
    // even and visible, while 3.7 gives 7 and hides it.
    const bool caret = field->focused && static_cast<int>(Time::Now() * 2) % 2 == 0;
    if (!field->text.empty()) {
        // The placeholder gives way as soon as the field has focus, even while it is still empty.
        // The caret is added as the last run, so it follows the text.
        runs.push_back({field->text, ink});
    } else if (!field->focused && !field->placeholder.empty()) {
        runs.push_back({field->placeholder, {0.5f, 0.5f, 0.5f, 1}});
    }
    if (caret) {
        runs.push_back({"|", ink});
    }
    if (!runs.empty()) {
        text_.DrawRuns(runs, size, box, 0, item.dim, scale);
        ++target.stats->texts;
    }
}

}  // namespace nl
