#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nl {

// A decoded picture: tightly packed 8-bit RGBA rows, top row first.
// Decoding goes only through libpng and libjpeg-turbo, after a check of the magic bytes
// and of the declared size, because pictures come from downloads and uploads.
class Picture {
public:
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes

    // Largest picture accepted from outside input (each side, and the pixel count).
    static constexpr int kMaxSide = 8192;
    static constexpr int64_t kMaxPixels = 16'777'216;

    Picture() = default;
    Picture(int w, int h);  // transparent black

    bool Empty() const { return width <= 0 || height <= 0; }

    // PNG or JPEG, recognised by magic bytes. On failure returns nothing and sets `error`.
    static std::optional<Picture> Decode(std::span<const uint8_t> bytes, std::string* error = nullptr);
    static std::optional<Picture> DecodePng(std::span<const uint8_t> bytes, std::string* error = nullptr);
    static std::optional<Picture> DecodeJpeg(std::span<const uint8_t> bytes, std::string* error = nullptr);
    // True when the bytes start like a PNG / JPEG file.
    static bool LooksLikePng(std::span<const uint8_t> bytes);
    static bool LooksLikeJpeg(std::span<const uint8_t> bytes);

    // JPEG at the given quality (1..100); alpha is dropped. Empty on failure.
    std::vector<uint8_t> EncodeJpeg(int quality) const;
    // PNG with alpha (screenshots, contact sheets) at a zlib level 0..9, or -1 for libpng's
    // default. Empty on failure.
    std::vector<uint8_t> EncodePng(int compression = -1) const;
    // A palette PNG: one index per pixel, top row first, into up to 256 RGBA colours (their
    // transparency kept in a tRNS chunk). Empty on failure, an index beyond the palette included.
    static std::vector<uint8_t> EncodeIndexedPng(int width, int height, std::span<const uint8_t> indices,
                                                 std::span<const std::array<uint8_t, 4>> palette,
                                                 int compression = -1);

    // Bilinear resampling to the given size (each at least 1).
    Picture ScaledBilinear(int newWidth, int newHeight) const;

    uint32_t PixelAt(int x, int y) const;  // 0xRRGGBBAA
    void SetPixel(int x, int y, uint32_t rrggbbaa);
};

}  // namespace nl
