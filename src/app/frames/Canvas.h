#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/base/Picture.h"

namespace nl::frames {

// One colour in premultiplied floating point, so that resampling never bleeds dark fringes.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// A picture in premultiplied floating point, the form every frame effect works on: read from
// and written back to an 8-bit picture, sampled bilinearly, blurred, scaled and moved.
class Canvas {
public:
    int w = 0;
    int h = 0;
    std::vector<Rgba> px;

    Canvas() = default;
    Canvas(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height)) {}
    Rgba& At(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    const Rgba& At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }

    // Bilinear sample at a continuous position (pixel centres at +0.5); outside is transparent.
    Rgba Sample(float x, float y) const {
        float fx = x - 0.5f;
        float fy = y - 0.5f;
        int x0 = int(std::floor(fx));
        int y0 = int(std::floor(fy));
        float tx = fx - float(x0);
        float ty = fy - float(y0);
        Rgba out;
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 2; ++i) {
                int sx = x0 + i;
                int sy = y0 + j;
                if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
                    continue;
                }
                float wgt = (i ? tx : 1 - tx) * (j ? ty : 1 - ty);
                const Rgba& p = At(sx, sy);
                out.r += p.r * wgt;
                out.g += p.g * wgt;
                out.b += p.b * wgt;
                out.a += p.a * wgt;
            }
        }
        return out;
    }

    static Canvas FromPicture(const nl::Picture& picture);
    nl::Picture ToPicture() const;

    // Source over destination, both premultiplied.
    static void Over(Rgba& dst, const Rgba& src);
    // The alpha channel blurred by about `radius` pixels.
    std::vector<float> BlurredAlpha(int radius) const;
    // The picture scaled about a point and moved, sampled back into the same frame size.
    Canvas Transformed(float scaleX, float scaleY, float dx, float dy, float pivotX, float pivotY) const;
};

}  // namespace nl::frames
