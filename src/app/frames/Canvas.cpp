// Converting, compositing, blurring and resampling premultiplied pictures.
#include "app/frames/Canvas.h"

#include <algorithm>
#include <cstdint>

namespace nl::frames {

namespace {

// Converts between 8-bit pictures and premultiplied float canvases, and holds the pixel work the
// frame effects share. FromPicture multiplies colour by alpha on the way in, and ToPicture divides
// it out again, clamping and rounding through ToByte. Over changes a pixel in place, while
// BlurredAlpha and Transformed read the canvas and return new data.
uint8_t ToByte(float v) {
    return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

// Colour under zero alpha becomes zero here, so a round trip through ToPicture gives such pixels
// back as black.
Canvas Canvas::FromPicture(const nl::Picture& picture) {
    Canvas c(picture.width, picture.height);
    for (size_t i = 0; i < c.px.size(); ++i) {
        float a = picture.rgba[i * 4 + 3] / 255.0f;
        c.px[i] = {picture.rgba[i * 4] / 255.0f * a, picture.rgba[i * 4 + 1] / 255.0f * a,
                   picture.rgba[i * 4 + 2] / 255.0f * a, a};
    }
    return c;
}

nl::Picture Canvas::ToPicture() const {
    nl::Picture p(w, h);
    for (size_t i = 0; i < px.size(); ++i) {
        const Rgba& q = px[i];
        float a = std::clamp(q.a, 0.0f, 1.0f);
        // Nearly zero alpha takes factor 0 instead of a huge quotient. Otherwise red 0.5 at alpha
        // 0.5 comes back as 255 with alpha 128.
        float inv = a > 1e-6f ? 1.0f / a : 0.0f;
        p.rgba[i * 4] = ToByte(q.r * inv);
        p.rgba[i * 4 + 1] = ToByte(q.g * inv);
        p.rgba[i * 4 + 2] = ToByte(q.b * inv);
        p.rgba[i * 4 + 3] = ToByte(a);
    }
    return p;
}

void Canvas::Over(Rgba& dst, const Rgba& src) {
    float k = 1 - src.a;
    dst = {src.r + dst.r * k, src.g + dst.g * k, src.b + dst.b * k, src.a + dst.a * k};
}

// Three box passes approximate a Gaussian of the given radius on the alpha channel.
std::vector<float> Canvas::BlurredAlpha(int radius) const {
    const Canvas& c = *this;
    std::vector<float> a(c.px.size());
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = c.px[i].a;
    }
    std::vector<float> tmp(a.size());
    auto pass = [&](bool horizontal) {
        int n = horizontal ? c.w : c.h;
        int lines = horizontal ? c.h : c.w;
        for (int line = 0; line < lines; ++line) {
            auto idx = [&](int k) {
                return horizontal ? size_t(line) * size_t(c.w) + size_t(k)
                                  : size_t(k) * size_t(c.w) + size_t(line);
            };
            // The window sum slides: it is built once per line, then gains one pixel and loses one
            // at each step, so the cost per pixel doesn't grow with the radius.
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                if (k >= 0 && k < n) {
                    sum += a[idx(k)];
                }
            }
            for (int k = 0; k < n; ++k) {
                // The divisor stays the full window width at the borders, so pixels beyond the
                // edge count as transparent.
                tmp[idx(k)] = sum / float(2 * radius + 1);
                int leave = k - radius;
                int enter = k + radius + 1;
                if (leave >= 0) {
                    sum -= a[idx(leave)];
                }
                if (enter < n) {
                    sum += a[idx(enter)];
                }
            }
        }
        a.swap(tmp);
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    return a;
}

Canvas Canvas::Transformed(float scaleX, float scaleY, float dx, float dy, float pivotX, float pivotY) const {
    const Canvas& c = *this;
    Canvas out(c.w, c.h);
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            // Maps each output pixel centre back to its source, which leaves no holes when
            // enlarging. With scale 2, pivot 50 and no shift, pixel 69 reads from (69.5 - 50) / 2
            // + 50 = 59.75. A negative scale mirrors; zero would divide by zero.
            float sx = (float(x) + 0.5f - dx - pivotX) / scaleX + pivotX;
            float sy = (float(y) + 0.5f - dy - pivotY) / scaleY + pivotY;
            out.At(x, y) = c.Sample(sx, sy);
        }
    }
    return out;
}

}  // namespace nl::frames
