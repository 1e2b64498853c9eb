#include "effects/SpinFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/SceneObject.h"
#include "platform/ui/SpriteRenderer.h"

namespace nl {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The narrowest a frame gets, edge on, as a share of the face's width: a coin has a rim.
constexpr double kEdgeWidth = 0.06;
// Transparent pixels between frames, so a frame drawn smaller (the renderer resamples the
// whole picture) takes in nothing of its neighbours.
constexpr int kGap = 8;

// The pixels of a rectangle of `picture`, known to lie inside it.
Picture Cut(const Picture& picture, int x, int y, int w, int h) {
    Picture out(w, h);
    const size_t row = static_cast<size_t>(w) * 4;
    for (int r = 0; r < h; ++r) {
        const size_t from =
            (static_cast<size_t>(y + r) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 4;
        std::memcpy(out.rgba.data() + static_cast<size_t>(r) * row, picture.rgba.data() + from, row);
    }
    return out;
}

// `picture` at w x h, halved along a side while that is still more than twice as long, so
// every pixel of the result averages the pixels it stands for, then resampled.
Picture Squeezed(const Picture& picture, int w, int h) {
    Picture out = picture;
    while (out.width / 2 >= w * 2 || out.height / 2 >= h * 2) {
        out = out.ScaledBilinear(out.width / 2 >= w * 2 ? out.width / 2 : out.width,
                                 out.height / 2 >= h * 2 ? out.height / 2 : out.height);
    }
    return out.ScaledBilinear(w, h);
}

// How many of a face's `size` pixels show turned by an angle of this cosine: at least its
// edge, and as many spare on either side, so every frame has the face's centre.
int Foreshortened(int size, double cosine) {
    int n = std::clamp(
        static_cast<int>(std::lround(static_cast<double>(size) * std::max(std::fabs(cosine), kEdgeWidth))), 1,
        size);
    if ((size - n) % 2 != 0) {
        n += n < size ? 1 : -1;
    }
    return n;
}

// Copies `part` into `into` with its top-left corner at (x, y), mirrored as asked; `part`
// fits.
void Paste(Picture& into, const Picture& part, int x, int y, bool mirrorX, bool mirrorY) {
    for (int r = 0; r < part.height; ++r) {
        const int fromRow = mirrorY ? part.height - 1 - r : r;
        for (int c = 0; c < part.width; ++c) {
            const int from = mirrorX ? part.width - 1 - c : c;
            const uint8_t* p =
                part.rgba.data() +
                (static_cast<size_t>(fromRow) * static_cast<size_t>(part.width) + static_cast<size_t>(from)) *
                    4;
            uint8_t* q = into.rgba.data() + (static_cast<size_t>(y + r) * static_cast<size_t>(into.width) +
                                             static_cast<size_t>(x + c)) *
                                                4;
            std::memcpy(q, p, 4);
        }
    }
}

// The frame of `sprite` at (x, y) on `sheet`: `w` x `h` pixels, with as many spare on either
// side of the sprite's own rectangle, so its pivot stays where it was on the face.
SpritePtr Frame(const Sprite& sprite, const std::shared_ptr<const Picture>& sheet, int x, int y, int w, int h,
                const std::string& name) {
    auto frame = std::make_shared<Sprite>();
    frame->name = sprite.name + name;
    frame->picture = sheet;
    frame->rectX = x;
    frame->rectY = y;
    frame->rectWidth = w;
    frame->rectHeight = h;
    const float spareX = static_cast<float>(sprite.rectWidth - w) / 2;
    const float spareY = static_cast<float>(sprite.rectHeight - h) / 2;
    frame->pivot = {
        (sprite.pivot.x * static_cast<float>(sprite.rectWidth) - spareX) / static_cast<float>(w),
        (sprite.pivot.y * static_cast<float>(sprite.rectHeight) - spareY) / static_cast<float>(h)};
    frame->pixelsPerUnit = sprite.pixelsPerUnit;
    return frame;
}

}  // namespace

std::shared_ptr<const SpinFrames::Strip> SpinFrames::MakeStrip(const Sprite& sprite, int count) {
    const Picture* source = sprite.picture.get();
    const int w = sprite.rectWidth;
    const int h = sprite.rectHeight;
    if (!source || count < 2 || w <= 0 || h <= 0 || sprite.rectX < 0 || sprite.rectY < 0 ||
        sprite.rectX > source->width - w || sprite.rectY > source->height - h ||
        source->rgba.size() != static_cast<size_t>(source->width) * static_cast<size_t>(source->height) * 4) {
        return nullptr;
    }
    // The narrowed frames side by side, the flattened ones in a row below them.
    const int pitch = w + kGap;
    if (count > (Picture::kMaxSide + kGap) / pitch || h > (Picture::kMaxSide - kGap) / 2) {
        return nullptr;
    }
    const int below = h + kGap;
    if (static_cast<int64_t>(count * pitch - kGap) * (below + h) > Picture::kMaxPixels) {
        return nullptr;
    }
    const Picture face = Cut(*source, sprite.rectX, sprite.rectY, w, h);
    auto sheet = std::make_shared<Picture>(count * pitch - kGap, below + h);
    // Where frame i lies on the sheet: narrowed at (x, 0) and flattened at (i * pitch, y).
    struct Place {
        int x, narrow, y, low;
    };
    std::vector<Place> places;
    for (int i = 0; i < count; ++i) {
        const double cosine = std::cos(kPi * static_cast<double>(i) / static_cast<double>(count - 1));
        const int narrow = Foreshortened(w, cosine);
        const int low = Foreshortened(h, cosine);
        const Place at{i * pitch + (w - narrow) / 2, narrow, below + (h - low) / 2, low};
        Paste(*sheet, Squeezed(face, narrow, h), at.x, 0, cosine < 0, false);
        Paste(*sheet, Squeezed(face, w, low), i * pitch, at.y, false, cosine < 0);
        places.push_back(at);
    }

    // Each frame only as large as what it shows: the renderer blends every pixel it copies.
    auto strip = std::make_shared<Strip>();
    const std::shared_ptr<const Picture> shared = std::move(sheet);
    for (int i = 0; i < count; ++i) {
        const Place& at = places[static_cast<size_t>(i)];
        strip->narrowed.push_back(
            Frame(sprite, shared, at.x, 0, at.narrow, h, "/narrowed" + std::to_string(i)));
        strip->flattened.push_back(
            Frame(sprite, shared, i * pitch, at.y, w, at.low, "/flattened" + std::to_string(i)));
    }
    return strip;
}

SpinFrames::Look SpinFrames::LookOf(Vector3 eulerDegrees, size_t count) {
    // The face's normal turned by the angles: its part along the view is the cosine of the
    // angle between face and viewer, its part on the screen the way the face leans.
    const Matrix3 m = Matrix3::FromEuler(eulerDegrees);
    const float facing = m.m[2][2];
    const float sideways = m.m[0][2];
    const float upwards = m.m[1][2];
    if (count == 0 || !std::isfinite(facing) || !std::isfinite(sideways) || !std::isfinite(upwards)) {
        return {};
    }
    const double turn = std::acos(std::clamp(static_cast<double>(facing), -1.0, 1.0));
    const double at = turn / kPi * static_cast<double>(count - 1);
    Look look;
    look.frame = std::min(static_cast<size_t>(std::lround(at)), count - 1);
    look.flat = std::fabs(upwards) > std::fabs(sideways);
    return look;
}

void SpinFrames::SetFrames(std::shared_ptr<const Strip> frames) {
    if (!frames || frames->narrowed.empty()) {
        OnDisable();
    }
    frames_ = std::move(frames);
    Show();
}

void SpinFrames::OnAfterUpdate() {
    Show();
}

void SpinFrames::OnDisable() {
    // Drawn turned again, with its face.
    SpriteRenderer* r = Obj().GetComponent<SpriteRenderer>();
    if (r && frames_ && !frames_->narrowed.empty()) {
        r->sprite = frames_->narrowed.front();
        r->upright = false;
    }
}

void SpinFrames::Show() {
    SpriteRenderer* r = Obj().GetComponent<SpriteRenderer>();
    if (!r || !frames_ || frames_->narrowed.empty() ||
        frames_->flattened.size() != frames_->narrowed.size()) {
        return;
    }
    Look look = LookOf(Obj().localEulerAngles, frames_->narrowed.size());
    if (look.frame != 0 && shown_.frame != 0) {
        look.flat = shown_.flat;
    }
    shown_ = look;
    r->sprite = (look.flat ? frames_->flattened : frames_->narrowed)[look.frame];
    r->upright = true;
}

}  // namespace nl
