#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct _TTF_Font;

namespace nl {

class ContentBundle;

// The game's typeface at every pixel size and style it is drawn at, read by SDL2_ttf from
// a font file or from the bytes of a font packed into a content bundle. Faces are opened
// lazily, one per (size, bold, italic), and kept until another font is loaded.
class FontCache {
public:
    // The font used until the interface bundle brings its own.
    static constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Sizes outside this range are drawn at the nearest end (a huge size would make huge
    // glyph surfaces).
    static constexpr int kMinPixelSize = 4;
    static constexpr int kMaxPixelSize = 256;
    // Largest font accepted; fonts from bundles are outside input.
    static constexpr size_t kMaxFontBytes = 32u << 20;

    FontCache();
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Replaces the font. False with the reason (and the old font kept) when the bytes are
    // not a font SDL2_ttf can open.
    bool LoadFile(const std::string& path, std::string* error = nullptr);
    bool LoadBytes(std::vector<uint8_t> bytes, std::string name, std::string* error = nullptr);
    // The first ".ttf" or ".otf" asset of the bundle; false when it has none that opens.
    bool LoadFromBundle(ContentBundle& bundle, std::string* error = nullptr);

    bool IsLoaded() const { return !bytes_.empty(); }
    const std::string& Name() const { return name_; }
    // Changes each time a font is loaded, so drawn texts can be dropped.
    uint64_t Generation() const { return generation_; }

    // The face for this size and style; nullptr when no font is loaded.
    _TTF_Font* Face(int pixelSize, bool bold = false, bool italic = false);
    // Width and height in pixels of one line of UTF-8 text; false when nothing can measure it.
    bool Measure(const std::string& text, int pixelSize, bool bold, bool italic, int* width, int* height);
    // Distance between the baselines of two lines.
    int LineSkip(int pixelSize);

    // A size clamped to the drawable range.
    static int ClampSize(int pixelSize);
    // Whether the bytes start like a TrueType, OpenType or collection font.
    static bool LooksLikeFont(std::span<const uint8_t> bytes);

private:
    void CloseFaces();

    std::vector<uint8_t> bytes_;  // the faces read from these; they must outlive them
    std::string name_;
    uint64_t generation_ = 0;
    std::map<int, _TTF_Font*> faces_;  // key: size * 4 + bold * 2 + italic
    // Sizes of texts measured with the faces open now, by face key and text.
    static constexpr size_t kMaxMeasures = 4096;
    std::unordered_map<std::string, std::pair<int, int>> measures_;
    std::string measureKey_;
    bool ttfStarted_ = false;
};

}  // namespace nl
