/*
 * Lays out styled text in a box and draws it from cached textures. DrawRuns splits the runs into
 * tokens and wraps them into rows, measures the finished rows, then draws each segment with a
 * texture from TextTexture. BeginFrame has to come first, as it supplies the SDL renderer and the
 * frame number that marks entries as used. Cached textures are owned here and destroyed when
 * swept, dropped or outdated by a new font generation.
 */
#include "platform/render/TextPainter.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "platform/render/FontCache.h"
#include "platform/render/PaintTools.h"

namespace nl {

namespace {

// How long a text texture is kept unused, and how many are kept at most.
constexpr uint64_t kTextFrames = 120;
// A soft limit: texts drawn in the current frame are not evicted, so one frame with more texts
// than this goes over it.
constexpr size_t kMaxTexts = 1024;

}  // namespace

TextPainter::TextPainter(FontCache& fonts) : fonts_(fonts) {}

TextPainter::~TextPainter() {
    Drop();
}

void TextPainter::BeginFrame(SDL_Renderer* sdl, uint64_t frame) {
    sdl_ = sdl;
    frame_ = frame;
    if (fonts_.Generation() != fontGeneration_) {
        Drop();
        fontGeneration_ = fonts_.Generation();
    }
}

void TextPainter::Drop() {
    for (auto& [key, e] : texts_) {
        SDL_DestroyTexture(e.texture);
    }
    texts_.clear();
}

bool TextPainter::Full() const {
    return texts_.size() >= kMaxTexts;
}

// A text last drawn in frame 10 outlives sweeps up to frame 130 and goes in the first one after
// that. Full() is asked again for each entry, so the stricter second test applies only while the
// cache is at its limit.
void TextPainter::Sweep() {
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (it->second.lastUsed + kTextFrames < frame_ || (Full() && it->second.lastUsed < frame_)) {
            SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

// Finds or makes the texture for one string in one style. Returns nullptr for empty text, a
// missing font or a failed SDL call; a returned pointer holds until its entry is erased.
TextPainter::Entry* TextPainter::TextTexture(const std::string& text, int pixelSize, bool bold, bool italic) {
    if (text.empty()) {
        return nullptr;
    }
    // Size 24, bold, "Hello" gives the key "24b-Hello". The text comes last and the style marks
    // are not digits, so text that starts with a number cannot be mistaken for part of the size.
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
    Entry entry;
    entry.texture = SDL_CreateTextureFromSurface(sdl_, surface);
    entry.width = surface->w;
    entry.height = surface->h;
    SDL_FreeSurface(surface);
    if (!entry.texture) {
        return nullptr;
    }
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    entry.lastUsed = frame_;
    // Room is made before the new entry goes in, so the sweep cannot touch the entry about to be
    // returned.
    if (Full()) {
        Sweep();
    }
    return &texts_.emplace(keyBuffer_, entry).first->second;
}

void TextPainter::DrawRuns(const std::vector<RichText::Run>& runs, int fontSize, ScreenRect box, int align,
                           float dim, float scale) {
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
    auto pixelSize = [&](const RichText::Run& run) {
        const int points = run.size > 0 ? run.size : fontSize;
        return PaintTools::PixelSize(static_cast<float>(points) * scale);
    };
    // One row exists from the start, so rows.back() is valid for the first token.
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
            // A token is a stretch of blanks or of non-blanks: "a  b" gives "a", two spaces, "b".
            // It also ends where its run ends.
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
            // In a box 100 wide, a row of 80 still takes a word of 20 but wraps one of 21; the
            // half pixel absorbs rounding. A word wider than the box stays whole on its own row
            // and sticks out.
            if (!space && !row->segments.empty() && static_cast<float>(row->width + tw) > box.w + 0.5f) {
                rows.emplace_back();
                row = &rows.back();
            }
            if (space && row->segments.empty() && rows.size() > 1) {
                continue;  // a wrapped line starts with its word, not the space before it
            }
            // Neighbouring tokens of one run are joined, so they share one texture instead of
            // needing one per word.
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
        // Measured again because blanks were cut and a joined string need not be as wide as the
        // sum of its tokens. The largest ascent and line skip in the row set its baseline and
        // height.
        for (Segment& seg : row.segments) {
            const RichText::Run& run = runs[seg.run];
            fonts_.Measure(seg.text, seg.size, run.bold, run.italic, &seg.width, nullptr);
            row.width += seg.width;
            if (TTF_Font* face = fonts_.Face(seg.size, run.bold, run.italic)) {
                row.ascent = std::max(row.ascent, TTF_FontAscent(face));
                row.height = std::max(row.height, TTF_FontLineSkip(face));
            }
        }
        // An empty row, such as a blank line, still takes the height of the base font size.
        if (row.segments.empty()) {
            row.height = fonts_.LineSkip(PaintTools::PixelSize(static_cast<float>(fontSize) * scale));
        }
        total += row.height;
    }
    // Text 60 high in a box of 100 starts 20 below the top; text 140 high starts 20 above it and
    // overflows evenly.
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
            Entry* entry = TextTexture(seg.text, seg.size, run.bold, run.italic);
            TTF_Font* face = fonts_.Face(seg.size, run.bold, run.italic);
            if (entry && face) {
                const SDL_Color k = PaintTools::ToSdl(PaintTools::Dimmed(run.color, dim));
                SDL_SetTextureColorMod(entry->texture, k.r, k.g, k.b);
                SDL_SetTextureAlphaMod(entry->texture, k.a);
                // Puts all segments on one baseline: in a row with ascent 30, a face with ascent
                // 20 starts 10 pixels lower.
                const float top = y + static_cast<float>(row.ascent - TTF_FontAscent(face));
                const SDL_FRect d{std::round(x), std::round(top), static_cast<float>(entry->width),
                                  static_cast<float>(entry->height)};
                SDL_RenderCopyF(sdl_, entry->texture, nullptr, &d);
            }
            // Advances even when the segment could not be drawn, so the rest of the row keeps its
            // place.
            x += static_cast<float>(seg.width);
        }
        y += static_cast<float>(row.height);
    }
}

}  // namespace nl
