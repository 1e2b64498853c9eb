// The frame effects: a glow halo, a bouncing hop, a pulse, a sparkle sweep and a coin spin.
#include "app/frames/FrameEffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

namespace nl::frames {

namespace {

constexpr double kPi = 3.14159265358979323846;

// 0 at the still, 1 half-way round the loop.
float Swell(float phase) {
    return 0.5f - 0.5f * std::cos(2.0f * float(kPi) * phase);
}

// A soft halo of the glow colour behind the symbol, and the symbol itself lifted towards white.
Canvas Glow(const Canvas& c, float phase, FrameEffects::Colour colour) {
    float g = Swell(phase);
    int radius = std::max(2, std::min(c.w, c.h) / 24);
    std::vector<float> halo = c.BlurredAlpha(radius);
    Canvas out(c.w, c.h);
    for (size_t i = 0; i < c.px.size(); ++i) {
        float ha = std::clamp(halo[i] * 2.4f, 0.0f, 1.0f) * 0.85f * g;
        Rgba base{colour.r * ha, colour.g * ha, colour.b * ha, ha};
        Rgba s = c.px[i];
        float lift = 0.12f * g;
        s.r += (s.a - s.r) * lift;
        s.g += (s.a - s.g) * lift;
        s.b += (s.a - s.b) * lift;
        Canvas::Over(base, s);
        out.px[i] = base;
    }
    return out;
}

// A hop with a squash on landing; the art needs a margin of about a tenth of its height.
Canvas Bounce(const Canvas& c, float phase) {
    float s = std::sin(2.0f * float(kPi) * phase);
    float lift = s > 0 ? s : 0.0f;
    float squash = s < 0 ? -s : 0.0f;
    float scaleY = 1.0f + 0.05f * lift - 0.08f * squash;
    float scaleX = 1.0f - 0.03f * lift + 0.07f * squash;
    float bottom = float(c.h) * 0.94f;
    return c.Transformed(scaleX, scaleY, 0, -0.085f * float(c.h) * lift, float(c.w) / 2, bottom);
}

Canvas Pulse(const Canvas& c, float phase) {
    float k = 1.0f + 0.08f * Swell(phase);
    return c.Transformed(k, k, 0, 0, float(c.w) / 2, float(c.h) / 2);
}

// A coin turning about its vertical axis: squeezed by |cos|, darker when seen edge-on, and
// mirrored past the quarter turn so the back shows the same face.
Canvas Spin(const Canvas& c, float phase) {
    float angle = 2.0f * float(kPi) * phase;
    float k = std::cos(angle);
    float width = std::max(std::fabs(k), 0.06f);
    Canvas out = c.Transformed(k < 0 ? -width : width, 1.0f, 0, 0, float(c.w) / 2, float(c.h) / 2);
    float shade = 0.55f + 0.45f * std::fabs(k);
    for (Rgba& p : out.px) {
        p.r *= shade;
        p.g *= shade;
        p.b *= shade;
    }
    return out;
}

// A bright diagonal band sweeping across the symbol, with twinkling stars riding on it.
Canvas Sparkle(const Canvas& c, float phase, FrameEffects::Colour colour) {
    Canvas out = c;
    float pos = -0.25f + 1.5f * phase;
    float width = 0.07f;
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            float d = (float(x) / float(c.w) + float(y) / float(c.h)) / 2.0f;
            float band = std::exp(-((d - pos) / width) * ((d - pos) / width)) * 0.5f;
            Rgba& p = out.At(x, y);
            p.r += (p.a - p.r) * band;
            p.g += (p.a - p.g) * band;
            p.b += (p.a - p.b) * band;
        }
    }
    // Stars sit at fixed places on the art and flash as the band passes them.
    const std::array<std::array<float, 2>, 4> spots = {
        {{0.28f, 0.30f}, {0.70f, 0.22f}, {0.62f, 0.70f}, {0.30f, 0.78f}}};
    float size = float(std::min(c.w, c.h));
    for (const auto& spot : spots) {
        float d = (spot[0] + spot[1]) / 2.0f;
        float flash = std::exp(-((d - pos) / 0.12f) * ((d - pos) / 0.12f));
        if (flash < 0.02f) {
            continue;
        }
        float cx = spot[0] * float(c.w);
        float cy = spot[1] * float(c.h);
        float arm = size * 0.13f * flash;
        float core = size * 0.018f + 1.0f;
        int reach = int(arm) + 2;
        for (int y = int(cy) - reach; y <= int(cy) + reach; ++y) {
            for (int x = int(cx) - reach; x <= int(cx) + reach; ++x) {
                if (x < 0 || y < 0 || x >= c.w || y >= c.h) {
                    continue;
                }
                float ax = std::fabs(float(x) + 0.5f - cx);
                float ay = std::fabs(float(y) + 0.5f - cy);
                // Two thin crossing arms and a round core.
                float armA =
                    std::max(0.0f, 1.0f - ax / std::max(arm, 1.0f)) * std::exp(-ay * ay / (core * core));
                float armB =
                    std::max(0.0f, 1.0f - ay / std::max(arm, 1.0f)) * std::exp(-ax * ax / (core * core));
                float dot = std::exp(-(ax * ax + ay * ay) / (4 * core * core));
                float v = std::clamp((std::max(armA, armB) + dot) * flash, 0.0f, 1.0f);
                Rgba star{(0.5f + 0.5f * colour.r) * v, (0.5f + 0.5f * colour.g) * v,
                          (0.5f + 0.5f * colour.b) * v, v};
                Canvas::Over(out.At(x, y), star);
            }
        }
    }
    return out;
}

}  // namespace

std::optional<FrameEffects::Colour> FrameEffects::ParseColour(const std::string& text) {
    if (text.size() != 7 || text[0] != '#') {
        return std::nullopt;
    }
    unsigned value = 0;
    for (size_t i = 1; i < 7; ++i) {
        char ch = text[i];
        int digit = (ch >= '0' && ch <= '9')   ? ch - '0'
                    : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                    : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                               : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + unsigned(digit);
    }
    auto channel = [value](unsigned shift) { return static_cast<float>((value >> shift) & 255u) / 255.0f; };
    return Colour{channel(16), channel(8), channel(0)};
}

std::optional<FrameEffects::Chain> FrameEffects::Parse(const std::string& text) {
    Chain chain;
    std::stringstream in(text);
    std::string step;
    while (std::getline(in, step, '+')) {
        if (step != "glow" && step != "bounce" && step != "pulse" && step != "sparkle" && step != "spin") {
            return std::nullopt;
        }
        chain.steps.push_back(step);
    }
    if (chain.steps.empty()) {
        return std::nullopt;
    }
    return chain;
}

Canvas FrameEffects::Apply(const Canvas& still, const Chain& chain, float phase, Colour colour) {
    Canvas c = still;
    for (const char* motion : {"bounce", "pulse", "spin"}) {
        if (std::find(chain.steps.begin(), chain.steps.end(), motion) != chain.steps.end()) {
            std::string m = motion;
            c = m == "bounce" ? Bounce(c, phase) : m == "pulse" ? Pulse(c, phase) : Spin(c, phase);
        }
    }
    for (const std::string& step : chain.steps) {
        if (step == "glow") {
            c = Glow(c, phase, colour);
        } else if (step == "sparkle") {
            c = Sparkle(c, phase, colour);
        }
    }
    return c;
}

}  // namespace nl::frames
