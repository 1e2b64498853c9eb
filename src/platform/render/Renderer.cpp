#include "platform/render/Renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/assets/Sprite.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClipRect.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LineRenderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SpriteRenderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiRect.h"

namespace nl {

namespace {

// Textures are kept in the layout of the output surfaces, so the software renderer copies
// them with its fastest blitters.
constexpr Uint32 kTextureFormat = SDL_PIXELFORMAT_ARGB8888;
// How long a resampled picture, a picture texture and a text texture are kept unused.
constexpr uint64_t kVariantFrames = 300;
constexpr uint64_t kTextureFrames = 1800;
constexpr uint64_t kTextFrames = 120;
constexpr size_t kMaxTexts = 1024;
constexpr int kMaxVariantsPerPicture = 4;
constexpr int kMaxVariantSide = 4096;
// The looks of a control: held down, and not taking input.
constexpr float kPressedShade = 0.75f;
constexpr float kDisabledDim = 0.5f;

Uint8 Channel(float v) {
    if (!(v > 0)) {
        return 0;
    }
    return v >= 1 ? 255 : static_cast<Uint8>(std::lround(v * 255.0f));
}

// A pixel size from a float that may be anything a scene holds (huge, negative, not a number).
int PixelSize(float v) {
    if (!(v > 0)) {
        return FontCache::kMinPixelSize;
    }
    return FontCache::ClampSize(static_cast<int>(std::lround(std::min(v, 4096.0f))));
}

SDL_Color ToSdl(Color c) {
    return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

bool HasRotation(Vector3 e) {
    return e.x != 0 || e.y != 0 || e.z != 0;
}

// A picture resampled to another size with a tent filter as wide as the scale (a box-like
// average when shrinking, linear interpolation when growing), in premultiplied alpha so
// transparent pixels do not bleed dark fringes into the edges.
Picture Resample(const Picture& src, int dw, int dh) {
    struct Tap {
        int index;
        float weight;
    };
    auto taps = [](int srcSize, int dstSize) {
        std::vector<std::vector<Tap>> out(static_cast<size_t>(dstSize));
        const double scale = static_cast<double>(srcSize) / dstSize;
        const double support = std::max(1.0, scale);
        for (int i = 0; i < dstSize; ++i) {
            const double centre = (i + 0.5) * scale - 0.5;
            const int first = static_cast<int>(std::floor(centre - support)) + 1;
            const int last = static_cast<int>(std::ceil(centre + support)) - 1;
            double total = 0;
            auto& list = out[static_cast<size_t>(i)];
            for (int s = first; s <= last; ++s) {
                const double w = 1.0 - std::fabs(s - centre) / support;
                if (w > 0) {
                    list.push_back({std::clamp(s, 0, srcSize - 1), static_cast<float>(w)});
                    total += w;
                }
            }
            if (list.empty()) {
                list.push_back({std::clamp(static_cast<int>(std::lround(centre)), 0, srcSize - 1), 1.0f});
                total = 1;
            }
            for (Tap& t : list) {
                t.weight = static_cast<float>(t.weight / total);
            }
        }
        return out;
    };
    const auto xs = taps(src.width, dw);
    const auto ys = taps(src.height, dh);

    // Rows first: src.height rows of dw premultiplied pixels.
    std::vector<float> rows(static_cast<size_t>(src.height) * static_cast<size_t>(dw) * 4);
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* in = src.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(src.width) * 4;
        float* out = rows.data() + static_cast<size_t>(y) * static_cast<size_t>(dw) * 4;
        for (int x = 0; x < dw; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (const Tap& t : xs[static_cast<size_t>(x)]) {
                const uint8_t* p = in + static_cast<size_t>(t.index) * 4;
                const float pa = p[3] * (1.0f / 255.0f) * t.weight;
                r += p[0] * pa;
                g += p[1] * pa;
                b += p[2] * pa;
                a += p[3] * t.weight;
            }
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = a;
            out += 4;
        }
    }
    Picture result(dw, dh);
    for (int y = 0; y < dh; ++y) {
        uint8_t* out = result.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(dw) * 4;
        for (int x = 0; x < dw; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (const Tap& t : ys[static_cast<size_t>(y)]) {
                const float* p =
                    rows.data() +
                    (static_cast<size_t>(t.index) * static_cast<size_t>(dw) + static_cast<size_t>(x)) * 4;
                r += p[0] * t.weight;
                g += p[1] * t.weight;
                b += p[2] * t.weight;
                a += p[3] * t.weight;
            }
            if (a > 0.5f) {
                const float k = 255.0f / a;
                out[0] = static_cast<uint8_t>(std::clamp(r * k + 0.5f, 0.0f, 255.0f));
                out[1] = static_cast<uint8_t>(std::clamp(g * k + 0.5f, 0.0f, 255.0f));
                out[2] = static_cast<uint8_t>(std::clamp(b * k + 0.5f, 0.0f, 255.0f));
                out[3] = static_cast<uint8_t>(std::clamp(a + 0.5f, 0.0f, 255.0f));
            } else {
                out[0] = out[1] = out[2] = out[3] = 0;
            }
            out += 4;
        }
    }
    return result;
}

// A texture holding the picture's pixels; nullptr when the renderer cannot make one.
SDL_Texture* Upload(SDL_Renderer* renderer, const Picture& picture, bool* opaque) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, kTextureFormat, SDL_TEXTUREACCESS_STATIC, picture.width, picture.height);
    if (!texture) {
        return nullptr;
    }
    std::vector<uint8_t> converted(picture.rgba.size());
    SDL_ConvertPixels(picture.width, picture.height, SDL_PIXELFORMAT_RGBA32, picture.rgba.data(),
                      picture.width * 4, kTextureFormat, converted.data(), picture.width * 4);
    SDL_UpdateTexture(texture, nullptr, converted.data(), picture.width * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    bool allOpaque = true;
    for (size_t i = 3; i < picture.rgba.size(); i += 4) {
        if (picture.rgba[i] != 255) {
            allOpaque = false;
            break;
        }
    }
    *opaque = allOpaque;
    return texture;
}

// A destination within a pixel of the source's size is drawn at exactly that size on whole
// pixels: a plain copy, where a rounding of the edges would make it a scaled one.
SDL_FRect Snapped(const SDL_Rect& src, SDL_FRect dst) {
    if (std::fabs(dst.w - static_cast<float>(src.w)) <= 1.0f &&
        std::fabs(dst.h - static_cast<float>(src.h)) <= 1.0f) {
        return {std::round(dst.x + (dst.w - static_cast<float>(src.w)) * 0.5f),
                std::round(dst.y + (dst.h - static_cast<float>(src.h)) * 0.5f), static_cast<float>(src.w),
                static_cast<float>(src.h)};
    }
    return dst;
}

// Screen rectangles far beyond any output (or not numbers at all) are not drawn: SDL turns
// coordinates into integers, and values like these would not fit.
bool Drawable(float x, float y, float w, float h) {
    constexpr float kFar = 1e6f;
    return std::fabs(x) < kFar && std::fabs(y) < kFar && w >= 0 && h >= 0 && w < kFar && h < kFar;
}

bool Overlaps(float ax, float ay, float aw, float ah, float bx, float by, float bw, float bh) {
    return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

}  // namespace

size_t Renderer::VariantHash::operator()(const VariantKey& k) const {
    const size_t h = std::hash<const void*>()(k.picture);
    return h ^ (static_cast<size_t>(k.width) * 73856093u) ^ (static_cast<size_t>(k.height) * 19349663u);
}

Renderer::Renderer() = default;

Renderer::~Renderer() {
    DropTextures();
}

void Renderer::Attach(SDL_Renderer* renderer) {
    DropTextures();
    sdl_ = renderer;
}

void Renderer::Detach() {
    DropTextures();
    sdl_ = nullptr;
}

void Renderer::DropTextures() {
    for (auto& [key, e] : textures_) {
        SDL_DestroyTexture(e.texture);
    }
    textures_.clear();
    for (auto& [key, e] : variants_) {
        SDL_DestroyTexture(e.texture);
    }
    variants_.clear();
    wanted_.clear();
    for (auto& [key, e] : texts_) {
        SDL_DestroyTexture(e.texture);
    }
    texts_.clear();
}

int Renderer::Width() const {
    int w = 0;
    int h = 0;
    if (sdl_) {
        SDL_GetRendererOutputSize(sdl_, &w, &h);
    }
    return w;
}

int Renderer::Height() const {
    int w = 0;
    int h = 0;
    if (sdl_) {
        SDL_GetRendererOutputSize(sdl_, &w, &h);
    }
    return h;
}

CanvasViewport Renderer::Viewport() const {
    return CanvasViewport::Fit(Width(), Height());
}

// ---------------------------------------------------------------- frame

void Renderer::Draw(const Engine& engine) {
    Draw(engine.ActiveScene(), engine.PersistentScene());
}

void Renderer::Draw(const Scene* scene, const Scene* persistent) {
    if (!sdl_) {
        return;
    }
    ++frame_;
    if (fonts_.Generation() != fontGeneration_) {
        for (auto& [key, e] : texts_) {
            SDL_DestroyTexture(e.texture);
        }
        texts_.clear();
        fontGeneration_ = fonts_.Generation();
    }
    stats_ = {};
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    viewport_ = CanvasViewport::Fit(w, h);
    FindCamera(scene, persistent);

    SDL_RenderSetClipRect(sdl_, nullptr);
    appliedClip_ = -2;
    // The bars, then the camera's background over the letterboxed area; one clear when the
    // area is the whole output.
    const SDL_Color bar = ToSdl(barColor);
    const SDL_Color bg = ToSdl(camera_.background);
    const bool bars = viewport_.width < w || viewport_.height < h;
    const SDL_Color first = bars ? bar : bg;
    SDL_SetRenderDrawColor(sdl_, first.r, first.g, first.b, 255);
    SDL_RenderClear(sdl_);
    if (bars) {
        SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl_, bg.r, bg.g, bg.b, 255);
        const SDL_Rect area{viewport_.x, viewport_.y, viewport_.width, viewport_.height};
        SDL_RenderFillRect(sdl_, &area);
    }
    if (viewport_.width <= 0 || viewport_.height <= 0) {
        return;
    }

    world_.clear();
    for (size_t i = 0; i < layerCount_; ++i) {
        layers_[i].items.clear();
    }
    layerCount_ = 0;
    entries_.clear();
    clips_.clear();
    clips_.push_back({static_cast<float>(viewport_.x), static_cast<float>(viewport_.y),
                      static_cast<float>(viewport_.width), static_cast<float>(viewport_.height)});
    seq_ = 0;

    const Xform identity;
    for (const Scene* s : {scene, persistent}) {
        if (!s) {
            continue;
        }
        for (const auto& child : s->Root()->Children()) {
            Walk(child.get(), identity, Context{}, true);
        }
    }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.order != b.order ? a.order < b.order : a.seq < b.seq;
    });
    for (const Entry& e : entries_) {
        if (e.layer < 0) {
            DrawItem(world_[e.item]);
        } else {
            for (const Item& item : layers_[static_cast<size_t>(e.layer)].items) {
                DrawItem(item);
            }
        }
    }
    SDL_RenderSetClipRect(sdl_, nullptr);
    appliedClip_ = -2;
    Sweep();
    stats_.textTextures = static_cast<int>(texts_.size());
    stats_.pictureTextures = static_cast<int>(textures_.size() + variants_.size());
}

std::optional<Picture> Renderer::ReadPixels() {
    if (!sdl_) {
        return std::nullopt;
    }
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    if (w <= 0 || h <= 0) {
        return std::nullopt;
    }
    Picture picture(w, h);
    if (SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_RGBA32, picture.rgba.data(), w * 4) != 0) {
        return std::nullopt;
    }
    // The output has no meaningful alpha; a screenshot is opaque.
    for (size_t i = 3; i < picture.rgba.size(); i += 4) {
        picture.rgba[i] = 255;
    }
    return picture;
}

void Renderer::FindCamera(const Scene* scene, const Scene* persistent) {
    Camera* camera = cameraRef_.Get();
    if (!camera || !camera->IsActiveAndEnabled()) {
        camera = nullptr;
        // Depth first, in hierarchy order: the first active camera draws.
        std::vector<SceneObject*> stack;
        for (const Scene* s : {persistent, scene}) {
            if (s) {
                for (size_t i = s->Root()->ChildCount(); i > 0; --i) {
                    stack.push_back(s->Root()->Child(i - 1));
                }
            }
        }
        while (!stack.empty() && !camera) {
            SceneObject* o = stack.back();
            stack.pop_back();
            if (!o->ActiveSelf()) {
                continue;
            }
            if (Camera* c = o->GetComponent<Camera>(); c && c->IsEnabled()) {
                camera = c;
                break;
            }
            for (size_t i = o->ChildCount(); i > 0; --i) {
                stack.push_back(o->Child(i - 1));
            }
        }
        cameraRef_ = camera;
    }
    camera_ = camera ? camera->View() : CameraView{};
}

// ---------------------------------------------------------------- collecting

void Renderer::Walk(SceneObject* object, const Xform& parent, Context context, bool topLevel) {
    if (!object->ActiveSelf()) {
        return;
    }
    Xform xf;
    const Matrix3 local =
        HasRotation(object->localEulerAngles)
            ? Matrix3::FromEuler(object->localEulerAngles) * Matrix3::FromScale(object->localScale)
            : Matrix3::FromScale(object->localScale);
    xf.position = parent.position + parent.linear * object->localPosition;
    xf.linear = parent.linear * local;
    xf.scale = Vector3::Scale(parent.scale, object->localScale);

    Canvas* canvas = nullptr;
    UiRect* rect = nullptr;
    ClipRect* clip = nullptr;
    ScrollView* scroll = nullptr;
    Button* button = nullptr;
    Toggle* toggle = nullptr;
    SpriteRenderer* sprite = nullptr;
    LineRenderer* line = nullptr;
    Image* image = nullptr;
    Text* text = nullptr;
    InputField* input = nullptr;
    for (const auto& owned : object->Components()) {
        Component* c = owned.get();
        if (!c->IsEnabled()) {
            continue;
        }
        if (auto* r = dynamic_cast<UiRect*>(c)) {
            rect = r;
        } else if (auto* i = dynamic_cast<Image*>(c)) {
            image = i;
        } else if (auto* t = dynamic_cast<Text*>(c)) {
            text = t;
        } else if (auto* s = dynamic_cast<SpriteRenderer*>(c)) {
            sprite = s;
        } else if (auto* b = dynamic_cast<Button*>(c)) {
            button = b;
        } else if (auto* l = dynamic_cast<LineRenderer*>(c)) {
            line = l;
        } else if (auto* cv = dynamic_cast<Canvas*>(c)) {
            canvas = cv;
        } else if (auto* cr = dynamic_cast<ClipRect*>(c)) {
            clip = cr;
        } else if (auto* tg = dynamic_cast<Toggle*>(c)) {
            toggle = tg;
        } else if (auto* in = dynamic_cast<InputField*>(c)) {
            input = in;
        } else if (auto* sv = dynamic_cast<ScrollView*>(c)) {
            scroll = sv;
        }
    }

    if (canvas || (topLevel && rect && context.layer < 0)) {
        if (layerCount_ == layers_.size()) {
            layers_.emplace_back();
        }
        Layer& layer = layers_[layerCount_];
        layer.order = canvas ? canvas->sortingOrder : Canvas::kDefaultOrder;
        context.layer = static_cast<int>(layerCount_++);
        entries_.push_back({layer.order, seq_++, context.layer, 0});
    }
    const bool inCanvas = context.layer >= 0;
    if (clip) {
        Rect r;
        if (rect && inCanvas) {
            r = UiBox(*rect, xf);
        } else {
            const Vector2 min = clip->WorldMin();
            const Vector2 size = clip->WorldSize();
            const Vector2 topLeft = camera_.WorldToScreen({min.x, min.y + size.y, 0}, viewport_);
            const float ppu = camera_.PixelsPerUnit(viewport_);
            r = {topLeft.x, topLeft.y, size.x * ppu, size.y * ppu};
        }
        context.clip = PushClip(context.clip, r);
    }
    if ((button && !button->interactable) || (toggle && !toggle->interactable)) {
        context.dim *= kDisabledDim;
    }
    const bool pressed = button && button->pressed;

    if (sprite && sprite->visible && sprite->sprite) {
        AddItem(context, Kind::Sprite, sprite, xf, false);
    }
    if (line && line->points.size() >= 2) {
        AddItem(context, Kind::Line, line, xf, false);
    }
    if (rect && inCanvas) {
        if (image) {
            AddItem(context, Kind::Image, image, xf, pressed);
        }
        if (text) {
            AddItem(context, Kind::Text, text, xf, false);
        }
        if (input) {
            AddItem(context, Kind::Input, input, xf, false);
        }
        if (scroll) {
            context.clip = PushClip(context.clip, UiBox(*rect, xf));
        }
    }
    for (const auto& child : object->Children()) {
        Walk(child.get(), xf, context, false);
    }
}

void Renderer::AddItem(const Context& context, Kind kind, Component* component, const Xform& xf,
                       bool pressed) {
    Item item{kind, component, xf, context.clip, context.dim, pressed};
    if (kind == Kind::Sprite || kind == Kind::Line) {
        const int order = kind == Kind::Sprite ? static_cast<SpriteRenderer*>(component)->sortingOrder
                                               : static_cast<LineRenderer*>(component)->sortingOrder;
        entries_.push_back({order, seq_++, -1, world_.size()});
        item.dim = 1;
        world_.push_back(item);
    } else if (context.layer >= 0) {
        layers_[static_cast<size_t>(context.layer)].items.push_back(item);
    }
}

int Renderer::PushClip(int parentClip, Rect r) {
    const Rect& p = clips_[static_cast<size_t>(parentClip)];
    const float x0 = std::max(p.x, r.x);
    const float y0 = std::max(p.y, r.y);
    const float x1 = std::min(p.x + p.w, r.x + r.w);
    const float y1 = std::min(p.y + p.h, r.y + r.h);
    clips_.push_back({x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)});
    return static_cast<int>(clips_.size() - 1);
}

Renderer::Rect Renderer::CanvasBoxToScreen(Vector2 min, Vector2 size) const {
    const Vector2 topLeft = viewport_.CanvasToScreen({min.x, min.y + size.y});
    return {topLeft.x, topLeft.y, size.x * viewport_.scale, size.y * viewport_.scale};
}

Renderer::Rect Renderer::UiBox(const Component& element, const Xform& xf) const {
    // The same box as UiRect::CanvasMin/CanvasSize, from the transform of the walk.
    const UiRect* rect = element.Obj().GetComponent<UiRect>();
    if (!rect) {
        return {};
    }
    const float x0 = xf.position.x - rect->pivot.x * rect->size.x * xf.scale.x;
    const float x1 = xf.position.x + (1 - rect->pivot.x) * rect->size.x * xf.scale.x;
    const float y0 = xf.position.y - rect->pivot.y * rect->size.y * xf.scale.y;
    const float y1 = xf.position.y + (1 - rect->pivot.y) * rect->size.y * xf.scale.y;
    return CanvasBoxToScreen({std::min(x0, x1), std::min(y0, y1)}, {std::fabs(x1 - x0), std::fabs(y1 - y0)});
}

// ---------------------------------------------------------------- drawing

void Renderer::SetClip(int clip) {
    if (clip == appliedClip_) {
        return;
    }
    const Rect& r = clips_[static_cast<size_t>(clip)];
    const int x0 = static_cast<int>(std::floor(r.x));
    const int y0 = static_cast<int>(std::floor(r.y));
    const int x1 = static_cast<int>(std::ceil(r.x + r.w));
    const int y1 = static_cast<int>(std::ceil(r.y + r.h));
    const SDL_Rect rect{x0, y0, x1 - x0, y1 - y0};
    SDL_RenderSetClipRect(sdl_, &rect);
    appliedClip_ = clip;
}

void Renderer::DrawItem(const Item& item) {
    const Rect& clip = clips_[static_cast<size_t>(item.clip)];
    if (clip.w < 0.5f || clip.h < 0.5f) {
        return;  // clipped away entirely (an empty clip rectangle would mean no clipping to SDL)
    }
    SetClip(item.clip);
    switch (item.kind) {
        case Kind::Sprite:
            DrawSprite(item);
            break;
        case Kind::Line:
            DrawLine(item);
            break;
        case Kind::Image:
            DrawImage(item);
            break;
        case Kind::Text:
            DrawText(item);
            break;
        case Kind::Input:
            DrawInput(item);
            break;
    }
}

void Renderer::FillRect(Rect r, Color c) {
    const SDL_Color k = ToSdl(c);
    if (k.a == 0) {
        return;
    }
    SDL_SetRenderDrawBlendMode(sdl_, k.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl_, k.r, k.g, k.b, k.a);
    const SDL_FRect f{r.x, r.y, r.w, r.h};
    SDL_RenderFillRectF(sdl_, &f);
}

Renderer::TextureEntry* Renderer::PictureTexture(const std::shared_ptr<const Picture>& picture) {
    if (!picture || picture->Empty() ||
        picture->rgba.size() !=
            static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height) * 4) {
        return nullptr;
    }
    auto it = textures_.find(picture.get());
    if (it != textures_.end()) {
        if (!it->second.owner.expired()) {
            it->second.lastUsed = frame_;
            return &it->second;
        }
        // A new picture at the address of one that is gone.
        SDL_DestroyTexture(it->second.texture);
        textures_.erase(it);
    }
    TextureEntry entry;
    entry.texture = Upload(sdl_, *picture, &entry.opaque);
    if (!entry.texture) {
        return nullptr;
    }
    entry.owner = picture;
    entry.width = picture->width;
    entry.height = picture->height;
    entry.lastUsed = frame_;
    return &textures_.emplace(picture.get(), entry).first->second;
}

Renderer::Source Renderer::SpriteSource(const Sprite& sprite, float dstW, float dstH) {
    Source source;
    source.entry = PictureTexture(sprite.picture);
    if (!source.entry) {
        return source;
    }
    const Picture& picture = *sprite.picture;
    const float rw = static_cast<float>(std::max(sprite.rectWidth, 1));
    const float rh = static_cast<float>(std::max(sprite.rectHeight, 1));
    source.rect = {static_cast<float>(sprite.rectX), static_cast<float>(sprite.rectY), rw, rh};
    if (!resampleStableSizes) {
        return source;
    }
    // The whole picture at the scale this sprite is drawn at.
    const float fw = dstW * static_cast<float>(picture.width) / rw;
    const float fh = dstH * static_cast<float>(picture.height) / rh;
    // Checked as floats first: a sprite scaled to no size, to something huge or to a size
    // that is not a number gets no copy.
    if (!(fw >= 1 && fh >= 1 && fw <= kMaxVariantSide && fh <= kMaxVariantSide)) {
        return source;
    }
    const int vw = static_cast<int>(std::lround(fw));
    const int vh = static_cast<int>(std::lround(fh));
    if (std::abs(vw - picture.width) <= 1 && std::abs(vh - picture.height) <= 1) {
        return source;
    }
    const VariantKey key{&picture, vw, vh};
    auto it = variants_.find(key);
    if (it != variants_.end() && it->second.owner.expired()) {
        SDL_DestroyTexture(it->second.texture);
        variants_.erase(it);
        it = variants_.end();
    }
    if (it == variants_.end()) {
        // Only a size that holds for two frames in a row is worth a copy: a sprite that is
        // growing or shrinking would otherwise make one per frame.
        auto seen = wanted_.find(key);
        if (seen == wanted_.end() || seen->second + 1 != frame_) {
            if (seen == wanted_.end()) {
                wanted_.emplace(key, frame_);
            } else if (seen->second != frame_) {
                seen->second = frame_;
            }
            return source;
        }
        wanted_.erase(seen);
        int count = 0;
        auto oldest = variants_.end();
        for (auto v = variants_.begin(); v != variants_.end(); ++v) {
            if (v->first.picture == &picture) {
                ++count;
                if (oldest == variants_.end() || v->second.lastUsed < oldest->second.lastUsed) {
                    oldest = v;
                }
            }
        }
        if (count >= kMaxVariantsPerPicture && oldest != variants_.end()) {
            SDL_DestroyTexture(oldest->second.texture);
            variants_.erase(oldest);
        }
        TextureEntry entry;
        const Picture scaled = Resample(picture, vw, vh);
        entry.texture = Upload(sdl_, scaled, &entry.opaque);
        if (!entry.texture) {
            return source;
        }
        entry.owner = sprite.picture;
        entry.width = vw;
        entry.height = vh;
        it = variants_.emplace(key, entry).first;
    }
    it->second.lastUsed = frame_;
    const float sx = static_cast<float>(vw) / static_cast<float>(picture.width);
    const float sy = static_cast<float>(vh) / static_cast<float>(picture.height);
    source.entry = &it->second;
    source.rect = {source.rect.x * sx, source.rect.y * sy, source.rect.w * sx, source.rect.h * sy};
    return source;
}

void Renderer::DrawSprite(const Item& item) {
    const auto* r = static_cast<const SpriteRenderer*>(item.component);
    const Sprite& s = *r->sprite;
    if (!s.picture || s.rectWidth <= 0 || s.rectHeight <= 0 || !(s.pixelsPerUnit > 0)) {
        return;
    }
    const float w = static_cast<float>(s.rectWidth) / s.pixelsPerUnit;
    const float h = static_cast<float>(s.rectHeight) / s.pixelsPerUnit;
    float left = -s.pivot.x * w;
    float bottom = -s.pivot.y * h;
    // A flip mirrors the sprite about its pivot.
    if (r->flipX) {
        left = -(left + w);
    }
    if (r->flipY) {
        bottom = -(bottom + h);
    }
    const Color c = r->color;
    const SDL_Color k = ToSdl(c);
    if (k.a == 0) {
        return;
    }
    const Matrix3& m = item.xf.linear;
    const Vector3& p = item.xf.position;
    const float ppu = camera_.PixelsPerUnit(viewport_);
    const Rect& clip = clips_[static_cast<size_t>(item.clip)];

    if (std::fabs(m.m[0][1]) < 1e-6f && std::fabs(m.m[1][0]) < 1e-6f) {
        const float x0 = p.x + m.m[0][0] * left;
        const float x1 = p.x + m.m[0][0] * (left + w);
        const float y0 = p.y + m.m[1][1] * bottom;
        const float y1 = p.y + m.m[1][1] * (bottom + h);
        const Vector2 topLeft = camera_.WorldToScreen({std::min(x0, x1), std::max(y0, y1), 0}, viewport_);
        const float dw = std::fabs(x1 - x0) * ppu;
        const float dh = std::fabs(y1 - y0) * ppu;
        if (dw < 0.5f || dh < 0.5f || !Drawable(topLeft.x, topLeft.y, dw, dh) ||
            !Overlaps(topLeft.x, topLeft.y, dw, dh, clip.x, clip.y, clip.w, clip.h)) {
            return;
        }
        const Source src = SpriteSource(s, dw, dh);
        if (!src.entry) {
            return;
        }
        SDL_Texture* t = src.entry->texture;
        SDL_SetTextureColorMod(t, k.r, k.g, k.b);
        SDL_SetTextureAlphaMod(t, k.a);
        SDL_SetTextureBlendMode(t,
                                src.entry->opaque && k.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        const SDL_Rect srect{
            static_cast<int>(std::lround(src.rect.x)), static_cast<int>(std::lround(src.rect.y)),
            static_cast<int>(std::lround(src.rect.w)), static_cast<int>(std::lround(src.rect.h))};
        const SDL_FRect drect = Snapped(srect, {topLeft.x, topLeft.y, dw, dh});
        const bool mirrorX = (m.m[0][0] < 0) != r->flipX;
        const bool mirrorY = (m.m[1][1] < 0) != r->flipY;
        if (mirrorX || mirrorY) {
            const int flip = (mirrorX ? SDL_FLIP_HORIZONTAL : 0) | (mirrorY ? SDL_FLIP_VERTICAL : 0);
            SDL_RenderCopyExF(sdl_, t, &srect, &drect, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
        } else {
            SDL_RenderCopyF(sdl_, t, &srect, &drect);
        }
        ++stats_.sprites;
        return;
    }

    // Rotated or sheared: two textured triangles.
    const Vector3 corners[4] = {
        {left, bottom, 0}, {left + w, bottom, 0}, {left + w, bottom + h, 0}, {left, bottom + h, 0}};
    Vector2 screen[4];
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int i = 0; i < 4; ++i) {
        screen[i] = camera_.WorldToScreen(p + m * corners[i], viewport_);
        minX = std::min(minX, screen[i].x);
        maxX = std::max(maxX, screen[i].x);
        minY = std::min(minY, screen[i].y);
        maxY = std::max(maxY, screen[i].y);
    }
    if (!Drawable(minX, minY, maxX - minX, maxY - minY) ||
        !Overlaps(minX, minY, maxX - minX, maxY - minY, clip.x, clip.y, clip.w, clip.h)) {
        return;
    }
    const Source src = SpriteSource(s, w * ppu, h * ppu);
    if (!src.entry) {
        return;
    }
    const float tw = static_cast<float>(src.entry->width);
    const float th = static_cast<float>(src.entry->height);
    float u0 = src.rect.x / tw;
    float u1 = (src.rect.x + src.rect.w) / tw;
    const float v0 = src.rect.y / th;
    const float v1 = (src.rect.y + src.rect.h) / th;
    if (r->flipX) {
        std::swap(u0, u1);
    }
    float vb = v1;
    float vt = v0;
    if (r->flipY) {
        std::swap(vb, vt);
    }
    const SDL_FPoint uv[4] = {{u0, vb}, {u1, vb}, {u1, vt}, {u0, vt}};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].position = {screen[i].x, screen[i].y};
        v[i].color = k;
        v[i].tex_coord = uv[i];
    }
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetTextureColorMod(src.entry->texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(src.entry->texture, 255);
    SDL_SetTextureBlendMode(src.entry->texture, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(sdl_, src.entry->texture, v, 4, indices, 6);
    ++stats_.sprites;
}

void Renderer::DrawLine(const Item& item) {
    const auto* line = static_cast<const LineRenderer*>(item.component);
    const SDL_Color k = ToSdl(line->color);
    if (k.a == 0) {
        return;
    }
    const float ppu = camera_.PixelsPerUnit(viewport_);
    const size_t n = line->points.size();
    std::vector<Vector2> screen(n);
    std::vector<float> along(n, 0.0f);  // world distance from the first point
    Vector3 previous;
    for (size_t i = 0; i < n; ++i) {
        const Vector3 local = line->points[i];
        const Vector3 world = line->useWorldSpace ? local : item.xf.position + item.xf.linear * local;
        screen[i] = camera_.WorldToScreen(world, viewport_);
        if (!Drawable(screen[i].x, screen[i].y, 0, 0)) {
            return;  // a point nowhere near the screen (or not a number): the line is not drawn
        }
        if (i > 0) {
            along[i] = along[i - 1] + (world - previous).Length();
        }
        previous = world;
    }
    const float total = along[n - 1];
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
        if (length < 1e-3f) {
            continue;
        }
        const Vector2 normal{-dy / length, dx / length};
        const float wa = halfWidth(i);
        const float wb = halfWidth(i + 1);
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
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(sdl_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()), nullptr, 0);
    ++stats_.lines;
}

void Renderer::DrawImage(const Item& item) {
    const auto* image = static_cast<const Image*>(item.component);
    Color c = image->color;
    c.r *= item.dim;
    c.g *= item.dim;
    c.b *= item.dim;
    if (item.dim < 1) {
        c.a *= 0.5f + 0.5f * item.dim;
    }
    if (item.pressed) {
        c.r *= kPressedShade;
        c.g *= kPressedShade;
        c.b *= kPressedShade;
    }
    const SDL_Color k = ToSdl(c);
    const float fill =
        image->fillMethod == Image::FillMethod::None ? 1.0f : std::clamp(image->fillAmount, 0.0f, 1.0f);
    if (k.a == 0 || !(fill > 0)) {
        return;
    }
    Rect box = UiBox(*image, item.xf);
    const Sprite* sprite = image->sprite.get();
    const bool hasPicture = sprite && sprite->picture && sprite->rectWidth > 0 && sprite->rectHeight > 0;
    if (hasPicture && image->preserveAspect) {
        const float aspect = static_cast<float>(sprite->rectWidth) / static_cast<float>(sprite->rectHeight);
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
    const Rect& clip = clips_[static_cast<size_t>(item.clip)];
    if (box.w < 0.5f || box.h < 0.5f || !Drawable(box.x, box.y, box.w, box.h) ||
        !Overlaps(box.x, box.y, box.w, box.h, clip.x, clip.y, clip.w, clip.h)) {
        return;
    }
    Source src;
    if (hasPicture) {
        src = SpriteSource(*sprite, box.w, box.h);
        if (!src.entry) {
            return;
        }
    }
    ++stats_.images;

    if (image->fillMethod == Image::FillMethod::Radial360 && fill < 1) {
        // A fan clockwise from the top centre, with the rectangle's corners as extra points so
        // that every edge of the fan lies on the rectangle.
        const float cx = box.x + box.w * 0.5f;
        const float cy = box.y + box.h * 0.5f;
        const float hw = box.w * 0.5f;
        const float hh = box.h * 0.5f;
        const float end = fill * 6.2831853f;
        std::vector<float> angles{0.0f};
        const float cornerAngles[4] = {std::atan2(hw, hh), 3.1415927f - std::atan2(hw, hh),
                                       3.1415927f + std::atan2(hw, hh), 6.2831853f - std::atan2(hw, hh)};
        for (float a : cornerAngles) {
            if (a < end) {
                angles.push_back(a);
            }
        }
        angles.push_back(end);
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
        if (t) {
            SDL_SetTextureColorMod(t, 255, 255, 255);
            SDL_SetTextureAlphaMod(t, 255);
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        }
        SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(sdl_, t, vertices_.data(), static_cast<int>(vertices_.size()), nullptr, 0);
        return;
    }

    Rect dst = box;
    Rect part = src.rect;
    if (image->fillMethod == Image::FillMethod::Horizontal) {
        dst.w *= fill;
        part.w *= fill;
    } else if (image->fillMethod == Image::FillMethod::Vertical) {
        dst.y += dst.h * (1 - fill);
        dst.h *= fill;
        part.y += part.h * (1 - fill);
        part.h *= fill;
    }
    if (!src.entry) {
        FillRect(dst, c);
        return;
    }
    SDL_Texture* t = src.entry->texture;
    SDL_SetTextureColorMod(t, k.r, k.g, k.b);
    SDL_SetTextureAlphaMod(t, k.a);
    SDL_SetTextureBlendMode(t, src.entry->opaque && k.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    const SDL_Rect srect{static_cast<int>(std::lround(part.x)), static_cast<int>(std::lround(part.y)),
                         std::max(1, static_cast<int>(std::lround(part.w))),
                         std::max(1, static_cast<int>(std::lround(part.h)))};
    const SDL_FRect drect = Snapped(srect, {dst.x, dst.y, dst.w, dst.h});
    SDL_RenderCopyF(sdl_, t, &srect, &drect);
}

Renderer::TextEntry* Renderer::TextTexture(const std::string& text, int pixelSize, bool bold, bool italic) {
    if (text.empty()) {
        return nullptr;
    }
    keyBuffer_.clear();
    keyBuffer_ += std::to_string(pixelSize);
    keyBuffer_ += bold ? 'b' : '-';
    keyBuffer_ += italic ? 'i' : '-';
    keyBuffer_ += text;
    auto it = texts_.find(keyBuffer_);
    if (it != texts_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    TTF_Font* face = fonts_.Face(pixelSize, bold, italic);
    if (!face) {
        return nullptr;
    }
    // Drawn white once; the colour of each use comes from the texture's colour modulation.
    SDL_Surface* surface = TTF_RenderUTF8_Blended(face, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surface) {
        return nullptr;
    }
    TextEntry entry;
    entry.texture = SDL_CreateTextureFromSurface(sdl_, surface);
    entry.width = surface->w;
    entry.height = surface->h;
    SDL_FreeSurface(surface);
    if (!entry.texture) {
        return nullptr;
    }
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    entry.lastUsed = frame_;
    if (texts_.size() >= kMaxTexts) {
        Sweep();
    }
    return &texts_.emplace(keyBuffer_, entry).first->second;
}

void Renderer::DrawText(const Item& item) {
    const auto* text = static_cast<const Text*>(item.component);
    if (text->text.empty()) {
        return;
    }
    const Rect box = UiBox(*text, item.xf);
    if (!Drawable(box.x, box.y, box.w, box.h)) {
        return;
    }
    const int align = text->align == Text::Align::Left ? 0 : text->align == Text::Align::Right ? 2 : 1;
    DrawRuns(text->Runs(), text->fontSize, box, align, item.dim);
    ++stats_.texts;
}

void Renderer::DrawInput(const Item& item) {
    const auto* field = static_cast<const InputField*>(item.component);
    Rect box = UiBox(*field, item.xf);
    if (!Drawable(box.x, box.y, box.w, box.h)) {
        return;
    }
    const float pad = std::min(box.w * 0.05f, 8.0f * viewport_.scale);
    box.x += pad;
    box.w -= 2 * pad;
    const int size = std::max(8, PixelSize(box.h * 0.55f / std::max(viewport_.scale, 1e-3f)));
    const Color ink{0.08f, 0.08f, 0.1f, 1};
    std::vector<RichText::Run> runs;
    const bool caret = field->focused && static_cast<int>(Time::Now() * 2) % 2 == 0;
    if (!field->text.empty()) {
        runs.push_back({field->text, ink});
    } else if (!field->focused && !field->placeholder.empty()) {
        runs.push_back({field->placeholder, {0.5f, 0.5f, 0.5f, 1}});
    }
    if (caret) {
        runs.push_back({"|", ink});
    }
    if (!runs.empty()) {
        DrawRuns(runs, size, box, 0, item.dim);
        ++stats_.texts;
    }
}

void Renderer::DrawRuns(const std::vector<RichText::Run>& runs, int fontSize, Rect box, int align,
                        float dim) {
    struct Segment {
        std::string text;
        size_t run;
        int size;
        int width;
    };
    struct Row {
        std::vector<Segment> segments;
        int width = 0;
        int ascent = 0;
        int height = 0;
    };
    const float scale = viewport_.scale;
    auto pixelSize = [&](const RichText::Run& run) {
        const int points = run.size > 0 ? run.size : fontSize;
        return PixelSize(static_cast<float>(points) * scale);
    };
    std::vector<Row> rows(1);
    for (size_t r = 0; r < runs.size(); ++r) {
        const RichText::Run& run = runs[r];
        const int px = pixelSize(run);
        size_t i = 0;
        const std::string& s = run.text;
        while (i < s.size()) {
            if (s[i] == '\n') {
                rows.emplace_back();
                ++i;
                continue;
            }
            const bool space = s[i] == ' ';
            size_t j = i;
            while (j < s.size() && s[j] != '\n' && (s[j] == ' ') == space) {
                ++j;
            }
            const std::string token = s.substr(i, j - i);
            i = j;
            int tw = 0;
            if (!fonts_.Measure(token, px, run.bold, run.italic, &tw, nullptr)) {
                return;  // no font: nothing can be drawn
            }
            Row* row = &rows.back();
            if (!space && !row->segments.empty() && static_cast<float>(row->width + tw) > box.w + 0.5f) {
                rows.emplace_back();
                row = &rows.back();
            }
            if (space && row->segments.empty() && rows.size() > 1) {
                continue;  // a wrapped line starts with its word, not the space before it
            }
            if (!row->segments.empty() && row->segments.back().run == r) {
                row->segments.back().text += token;
            } else {
                row->segments.push_back({token, r, px, 0});
            }
            row->width += tw;
        }
    }
    int total = 0;
    for (Row& row : rows) {
        // Trailing blanks take no room when a line is aligned.
        while (!row.segments.empty()) {
            std::string& t = row.segments.back().text;
            while (!t.empty() && t.back() == ' ') {
                t.pop_back();
            }
            if (!t.empty()) {
                break;
            }
            row.segments.pop_back();
        }
        row.width = 0;
        for (Segment& seg : row.segments) {
            const RichText::Run& run = runs[seg.run];
            fonts_.Measure(seg.text, seg.size, run.bold, run.italic, &seg.width, nullptr);
            row.width += seg.width;
            if (TTF_Font* face = fonts_.Face(seg.size, run.bold, run.italic)) {
                row.ascent = std::max(row.ascent, TTF_FontAscent(face));
                row.height = std::max(row.height, TTF_FontLineSkip(face));
            }
        }
        if (row.segments.empty()) {
            row.height = fonts_.LineSkip(PixelSize(static_cast<float>(fontSize) * scale));
        }
        total += row.height;
    }
    float y = box.y + (box.h - static_cast<float>(total)) * 0.5f;
    for (const Row& row : rows) {
        float x = box.x;
        if (align == 1) {
            x += (box.w - static_cast<float>(row.width)) * 0.5f;
        } else if (align == 2) {
            x += box.w - static_cast<float>(row.width);
        }
        for (const Segment& seg : row.segments) {
            const RichText::Run& run = runs[seg.run];
            TextEntry* entry = TextTexture(seg.text, seg.size, run.bold, run.italic);
            TTF_Font* face = fonts_.Face(seg.size, run.bold, run.italic);
            if (entry && face) {
                Color c = run.color;
                c.r *= dim;
                c.g *= dim;
                c.b *= dim;
                if (dim < 1) {
                    c.a *= 0.5f + 0.5f * dim;
                }
                const SDL_Color k = ToSdl(c);
                SDL_SetTextureColorMod(entry->texture, k.r, k.g, k.b);
                SDL_SetTextureAlphaMod(entry->texture, k.a);
                const float top = y + static_cast<float>(row.ascent - TTF_FontAscent(face));
                const SDL_FRect d{std::round(x), std::round(top), static_cast<float>(entry->width),
                                  static_cast<float>(entry->height)};
                SDL_RenderCopyF(sdl_, entry->texture, nullptr, &d);
            }
            x += static_cast<float>(seg.width);
        }
        y += static_cast<float>(row.height);
    }
}

void Renderer::Sweep() {
    if (frame_ % 60 != 0 && texts_.size() < kMaxTexts) {
        return;
    }
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (it->second.lastUsed + kTextFrames < frame_ ||
            (texts_.size() >= kMaxTexts && it->second.lastUsed < frame_)) {
            SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = variants_.begin(); it != variants_.end();) {
        if (it->second.owner.expired() || it->second.lastUsed + kVariantFrames < frame_) {
            SDL_DestroyTexture(it->second.texture);
            it = variants_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.owner.expired() || it->second.lastUsed + kTextureFrames < frame_) {
            SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(wanted_, [this](const auto& w) { return w.second + 1 < frame_; });
}

}  // namespace nl
