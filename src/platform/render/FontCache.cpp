/*
 * Opens faces of one in-memory font on demand and remembers both the faces and the sizes of
 * measured texts. LoadFile and LoadFromBundle only fetch bytes; LoadBytes does the checks and is
 * the one place where the font is replaced. Face is the way to an open face for drawing, Measure
 * and LineSkip alike, so they share its size clamping and its cache. Loading a font closes the
 * faces handed out before, so callers must not hold a face pointer across a load.
 */
#include "platform/render/FontCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/assets/ContentBundle.h"

namespace nl {

namespace {

bool EndsWith(const std::string& s, const char* suffix) {
    const std::string tail(suffix);
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

FontCache::FontCache() {
    if (TTF_Init() == 0) {
        ttfStarted_ = true;  // TTF_Init counts its callers; each one quits once
    } else {
        std::fprintf(stderr, "fonts: SDL2_ttf could not start (%s)\n", TTF_GetError());
    }
}

FontCache::~FontCache() {
    // Faces have to be closed while SDL2_ttf is still running, so this comes before TTF_Quit.
    CloseFaces();
    if (ttfStarted_) {
        TTF_Quit();
    }
}

void FontCache::CloseFaces() {
    for (auto& [key, face] : faces_) {
        TTF_CloseFont(face);
    }
    faces_.clear();
    // Measured sizes hold only for the font that gave them, so they go together with its faces.
    measures_.clear();
}

bool FontCache::LooksLikeFont(std::span<const uint8_t> b) {
    if (b.size() < 12) {
        return false;
    }
    // Reads the first four bytes with the highest first, so the letters O, T, T, O give 0x4F54544F
    // on any machine.
    const uint32_t tag = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    return tag == 0x00010000u || tag == 0x4F54544Fu /* OTTO */ || tag == 0x74727565u /* true */ ||
           tag == 0x74746366u /* ttcf */;
}

bool FontCache::LoadFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            *error = "cannot read the font file " + path;
        }
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    // tellg gives -1 when it fails, so the negative check must come before the conversion to
    // unsigned.
    if (length < 0 || static_cast<uint64_t>(length) > kMaxFontBytes) {
        if (error) {
            *error = "the font file " + path + " is too large";
        }
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    in.read(reinterpret_cast<char*>(bytes.data()), length);
    if (!in) {
        if (error) {
            *error = "cannot read the font file " + path;
        }
        return false;
    }
    return LoadBytes(std::move(bytes), path, error);
}

bool FontCache::LoadBytes(std::vector<uint8_t> bytes, std::string name, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (!ttfStarted_) {
        return fail("SDL2_ttf is not available");
    }
    if (bytes.size() > kMaxFontBytes) {
        return fail(name + " is too large for a font");
    }
    if (!LooksLikeFont(bytes)) {
        return fail(name + " is not a TrueType or OpenType font");
    }
    // Open one face before giving up the old font, so a bad font leaves the old one in use.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The second argument hands the SDL_RWops over to SDL2_ttf, which frees it even when opening
    // fails, so it is not freed here.
    TTF_Font* probe = rw ? TTF_OpenFontRW(rw, 1, 16) : nullptr;
    if (!probe) {
        return fail(name + " does not open as a font (" + std::string(TTF_GetError()) + ")");
    }
    TTF_CloseFont(probe);
    // The old faces still read from bytes_, so they are closed before the buffer is replaced. The
    // generation rises last, once the new font is in place.
    CloseFaces();
    bytes_ = std::move(bytes);
    name_ = std::move(name);
    ++generation_;
    return true;
}

bool FontCache::LoadFromBundle(ContentBundle& bundle, std::string* error) {
    for (const std::string& asset : bundle.AssetNames()) {
        if (!EndsWith(asset, ".ttf") && !EndsWith(asset, ".otf")) {
            continue;
        }
        std::optional<std::vector<uint8_t>> bytes = bundle.LoadBytes(asset);
        // A font that does not open is passed over and the search goes on. Its reason stays in the
        // error text, so the general message below is written only when that text is still empty.
        if (bytes && LoadBytes(std::move(*bytes), asset, error)) {
            return true;
        }
    }
    if (error && error->empty()) {
        *error = "the bundle has no font";
    }
    return false;
}

int FontCache::ClampSize(int pixelSize) {
    return std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
}

TTF_Font* FontCache::Face(int pixelSize, bool bold, bool italic) {
    if (bytes_.empty()) {
        return nullptr;
    }
    const int size = ClampSize(pixelSize);
    // Four keys per size keep styles apart: size 20 is 80 plain, 81 italic, 82 bold and 83 both,
    // and size 21 starts at 84. The clamped size is used, so all oversized requests share one
    // face.
    const int key = size * 4 + (bold ? 2 : 0) + (italic ? 1 : 0);
    if (auto it = faces_.find(key); it != faces_.end()) {
        return it->second;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes_.data(), static_cast<int>(bytes_.size()));
    TTF_Font* face = rw ? TTF_OpenFontRW(rw, 1, size) : nullptr;
    if (!face) {
        return nullptr;
    }
    TTF_SetFontStyle(face, (bold ? TTF_STYLE_BOLD : 0) | (italic ? TTF_STYLE_ITALIC : 0));
    TTF_SetFontHinting(face, TTF_HINTING_LIGHT);
    faces_.emplace(key, face);
    return face;
}

bool FontCache::Measure(const std::string& text, int pixelSize, bool bold, bool italic, int* width,
                        int* height) {
    TTF_Font* face = Face(pixelSize, bold, italic);
    if (!face) {
        return false;
    }
    // Texts are laid out again every frame; shaping the same words each time is most of it.
    measureKey_.clear();
    // Bold "Hi" at size 20 gets the key "82|Hi". Without the bar, key 82 with text "1a" and key
    // 821 with text "a" would be the same string.
    measureKey_ += std::to_string(ClampSize(pixelSize) * 4 + (bold ? 2 : 0) + (italic ? 1 : 0));
    measureKey_ += '|';
    measureKey_ += text;
    int w = 0;
    int h = 0;
    if (auto it = measures_.find(measureKey_); it != measures_.end()) {
        w = it->second.first;
        h = it->second.second;
    } else {
        if (TTF_SizeUTF8(face, text.c_str(), &w, &h) != 0) {
            return false;
        }
        // A full table is emptied at once instead of tracking which entries are old; texts still
        // in use are measured again. This bounds the memory that ever-changing texts can take.
        if (measures_.size() >= kMaxMeasures) {
            measures_.clear();
        }
        measures_.emplace(measureKey_, std::make_pair(w, h));
    }
    if (width) {
        *width = w;
    }
    if (height) {
        *height = h;
    }
    return true;
}

int FontCache::LineSkip(int pixelSize) {
    TTF_Font* face = Face(pixelSize);
    // Without a face the clamped pixel size stands in, so line layout still gets a positive step.
    return face ? TTF_FontLineSkip(face) : ClampSize(pixelSize);
}

}  // namespace nl
