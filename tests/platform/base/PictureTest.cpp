/*
 * Exercises Picture's decoding, encoding, scaling and pixel access, then the size arithmetic of
 * Sprite. Input files are made in memory: bare headers built byte by byte for sizes no test could
 * afford to fill, and PNG layouts written directly with libpng so that the decoder is not only
 * tested against Picture's own encoder. Gradient supplies smooth content and Texture noisy
 * content. Pixels are compared as 0xRRGGBBAA values or as raw rgba bytes, and failures as an empty
 * result, usually with an error text.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/Sprite.h"
#include "platform/base/Picture.h"

namespace nl {
namespace {

using Bytes = std::vector<uint8_t>;

// PNG stores its integers high byte first; 13 becomes 00 00 00 0d. The casts keep the low eight
// bits of each shifted value.
void PutBigEndian32(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// The PNG chunk checksum (CRC-32, reflected polynomial 0xEDB88320).
uint32_t Crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is mixed in only when the bit shifted out was 1.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    // Starting from all ones and inverting at the end are both part of the PNG checksum; leaving
    // out either gives a value that readers reject.
    return ~crc;
}

// Signature and a well-formed IHDR chunk (8-bit RGBA) declaring the given size, then nothing.
Bytes PngHeaderOnly(uint32_t w, uint32_t h) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length counts the data alone: 4 bytes of width, 4 of height and 5 of format.
    PutBigEndian32(out, 13);
    // The checksum covers the chunk type and data but not the length, so its start is noted after
    // the length is written. That makes 17 bytes checksummed and a result of 8 + 4 + 17 + 4 = 33
    // bytes.
    const size_t typeAt = out.size();
    out.insert(out.end(), {'I', 'H', 'D', 'R'});
    PutBigEndian32(out, w);
    PutBigEndian32(out, h);
    out.insert(out.end(), {8, 6, 0, 0, 0});
    PutBigEndian32(out, Crc32(out.data() + typeAt, out.size() - typeAt));
    return out;
}

// SOI, a baseline SOF0 for one grey component of the given size, and an SOS: enough for the
// header reader, with no tables and no scan data behind it.
Bytes JpegHeaderOnly(uint16_t w, uint16_t h) {
    Bytes out = {0xff, 0xd8};
    // Height comes before width in this segment. The length 11 includes its own two bytes: 2 + 1
    // for the precision + 4 for the size + 1 for the component count + 3 for the single component.
    out.insert(out.end(), {0xff, 0xc0, 0x00, 11, 8, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w),
                           1, 1, 0x11, 0});
    out.insert(out.end(), {0xff, 0xda, 0x00, 8, 1, 1, 0x00, 0, 63, 0});
    out.insert(out.end(), 64, 0x00);
    return out;
}

// A PNG in any layout, written by libpng from rows already packed as the layout requires.
struct PngLayout {
    int width;
    int height;
    int colorType;
    int bitDepth;
    bool interlaced;
    // Whole rows from top to bottom, each starting on a new byte, also when interlaced is set.
    Bytes packedRows;
    std::vector<png_color> palette;
    // Entry i is the alpha of palette entry i. It may be shorter than the palette, and the
    // remaining colours are then opaque.
    Bytes paletteAlpha;
    std::optional<png_color_16> transparentColour;
};

// Holds the output and the row pointers outside the function that calls setjmp. A longjmp back
// into that function then neither skips their destructors nor leaves their contents indeterminate.
struct PngSink {
    Bytes out;
    std::vector<png_bytep> rows;
};

Bytes WritePng(const PngLayout& layout, Bytes& rowStorage, PngSink& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error callbacks given, libpng reports a failure by jumping back here, where setjmp
    // then returns non-zero. It has to be set before the calls below that can fail. The empty
    // result is what callers test for.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &sink,
        [](png_structp p, png_bytep data, size_t n) {
            // The pointer registered with the callback is the sink; libpng delivers the file in
            // pieces, so each is appended.
            auto* s = static_cast<PngSink*>(png_get_io_ptr(p));
            s->out.insert(s->out.end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
                 layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty()) {
        png_set_PLTE(png, info, layout.palette.data(), int(layout.palette.size()));
    }
    if (!layout.paletteAlpha.empty()) {
        png_set_tRNS(png, info, layout.paletteAlpha.data(), int(layout.paletteAlpha.size()), nullptr);
    }
    if (layout.transparentColour) {
        png_color_16 c = *layout.transparentColour;
        png_set_tRNS(png, info, nullptr, 0, &c);
    }
    png_write_info(png, info);
    png_set_interlace_handling(png);
    // Rounded up to whole bytes: two 4-bit pixels or eight 1-bit pixels take one byte. Valid only
    // once the header fields are set in info.
    const size_t rowBytes = png_get_rowbytes(png, info);
    rowStorage = layout.packedRows;
    // Forces the exact size libpng will read, so every row pointer stays in range. The pointers
    // are taken after this, since a resize may move the buffer.
    rowStorage.resize(rowBytes * size_t(layout.height));
    sink.rows.resize(size_t(layout.height));
    for (int y = 0; y < layout.height; ++y) {
        sink.rows[size_t(y)] = rowStorage.data() + size_t(y) * rowBytes;
    }
    png_write_image(png, sink.rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return sink.out;
}

// Keeps the buffers in its own frame, where they outlive any jump inside the other overload and
// are freed normally.
Bytes WritePng(const PngLayout& layout) {
    Bytes rowStorage;
    PngSink sink;
    return WritePng(layout, rowStorage, sink);
}

// Lists the pixels row by row from the top left, so an expected picture can be written as a flat
// list.
std::vector<uint32_t> Pixels(const Picture& p) {
    std::vector<uint32_t> out;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            out.push_back(p.PixelAt(x, y));
        }
    }
    return out;
}

// Red grows with x and green with y, each reaching 255 at the far edge. Both sides must be at
// least 2, or the division is by zero. With w = 64, x = 32 gives 32 * 255 / 63 = 129.
Picture Gradient(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t r = uint32_t(x * 255 / (w - 1));
            const uint32_t g = uint32_t(y * 255 / (h - 1));
            p.SetPixel(x, y, (r << 24) | (g << 16) | (0x60u << 8) | 0xffu);
        }
    }
    return p;
}

// Fine texture from a fixed linear congruential sequence: costly to compress, so the
// quality setting shows in the size.
Picture Texture(int w, int h) {
    Picture p(w, h);
    uint32_t state = 12345;
    // Alpha bytes are filled too, so these pictures are partly transparent. The fixed seed gives
    // the same bytes on every run, and bits 16 to 23 are used because the lowest bits of such a
    // sequence repeat quickly.
    for (uint8_t& b : p.rgba) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 16);
    }
    return p;
}

TEST(PictureTest, PngRoundTripKeepsEveryChannelIncludingAlpha) {
    Picture p(5, 3);
    // The first and last entries have zero alpha. The first is red all the same, so an encoder or
    // decoder that premultiplied or cleared hidden colour would fail. Six colours over rows of
    // five shift the pattern on each row.
    const uint32_t colours[] = {0xff000000, 0x00ff0080, 0x0000ffff, 0x12345601, 0xffffffff, 0x00000000};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            p.SetPixel(x, y, colours[(x + y * 5) % 6]);
        }
    }
    const Bytes png = p.EncodePng();
    ASSERT_TRUE(Picture::LooksLikePng(png));
    std::string error;
    const std::optional<Picture> back = Picture::Decode(png, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->width, 5);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(back->rgba, p.rgba);
}

TEST(PictureTest, PngAtEveryCompressionLevelDecodesToTheSamePixels) {
    const Picture p = Texture(32, 24);
    // -1 asks zlib for its default level and 0 stores without compressing. Levels end at 9, so 10
    // below must give nothing.
    for (int level : {-1, 0, 5, 9}) {
        const std::optional<Picture> back = Picture::Decode(p.EncodePng(level));
        ASSERT_TRUE(back) << level;
        EXPECT_EQ(back->rgba, p.rgba) << level;
    }
    EXPECT_TRUE(p.EncodePng(10).empty());
}

TEST(PictureTest, IndexedPngDecodesToItsPaletteColoursWithTheirAlpha) {
    const std::array<uint8_t, 4> palette[] = {{0, 0, 0, 0}, {255, 0, 0, 255}, {10, 20, 30, 128}};
    // Two rows of three, so the last index belongs to pixel (2, 1).
    const uint8_t indices[] = {0, 1, 2, 1, 2, 0};
    const Bytes png = Picture::EncodeIndexedPng(3, 2, indices, palette, 9);
    std::string error;
    const std::optional<Picture> back = Picture::Decode(png, &error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->width, 3);
    ASSERT_EQ(back->height, 2);
    EXPECT_EQ(back->PixelAt(0, 0), 0x00000000u);
    EXPECT_EQ(back->PixelAt(1, 0), 0xff0000ffu);
    EXPECT_EQ(back->PixelAt(2, 0), 0x0a141e80u);
    EXPECT_EQ(back->PixelAt(2, 1), 0x00000000u);

    // Three colours allow indices 0 to 2. The checks after it ask for 3 x 3 = 9 indices from an
    // array of 6, and then pass no colours at all.
    const uint8_t beyond[] = {0, 1, 3, 1, 2, 0};
    EXPECT_TRUE(Picture::EncodeIndexedPng(3, 2, beyond, palette).empty()) << "an index past the palette";
    EXPECT_TRUE(Picture::EncodeIndexedPng(3, 3, indices, palette).empty()) << "too few indices";
    EXPECT_TRUE(Picture::EncodeIndexedPng(3, 2, indices, {}).empty()) << "no palette";
}

TEST(PictureTest, JpegRoundTripOfGradientIsCloseAndOpaque) {
    // Smooth content loses little in JPEG, which is what makes the tight limit of 8 levels out of
    // 255 workable; Texture would stray much further.
    Picture p = Gradient(64, 48);
    const Bytes jpeg = p.EncodeJpeg(90);
    ASSERT_TRUE(Picture::LooksLikeJpeg(jpeg));
    std::string error;
    const std::optional<Picture> back = Picture::Decode(jpeg, &error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->width, 64);
    ASSERT_EQ(back->height, 48);
    ASSERT_EQ(back->rgba.size(), p.rgba.size());
    int worst = 0;
    for (size_t i = 0; i < p.rgba.size(); ++i) {
        // Every fourth byte is alpha. JPEG has none, so the decoder must fill in exactly 255,
        // while colour bytes only need to be close.
        if (i % 4 == 3) {
            EXPECT_EQ(back->rgba[i], 255) << "alpha at byte " << i;
        } else {
            worst = std::max(worst, std::abs(int(back->rgba[i]) - int(p.rgba[i])));
        }
    }
    EXPECT_LE(worst, 8);
}

TEST(PictureTest, LowerJpegQualityGivesSmallerFile) {
    const Picture p = Texture(64, 64);
    const Bytes q75 = p.EncodeJpeg(75);
    const Bytes q95 = p.EncodeJpeg(95);
    ASSERT_FALSE(q75.empty());
    ASSERT_FALSE(q95.empty());
    EXPECT_LT(q75.size(), q95.size());
}

TEST(PictureTest, EncodingAnEmptyOrInconsistentPictureGivesNothing) {
    Picture broken(4, 4);
    // A 4 x 4 picture needs 64 bytes, so width and height no longer describe the buffer. An
    // encoder trusting them would read past its end.
    broken.rgba.resize(10);
    for (const Picture& p : {Picture(), broken}) {
        EXPECT_TRUE(p.EncodePng().empty());
        EXPECT_TRUE(p.EncodeJpeg(75).empty());
    }
}

TEST(PictureTest, DeclaredSizeOverTheCapsIsRefusedFromTheHeader) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason = "too large";
    };
    // 8000 x 4000 keeps both sides within kMaxSide but comes to 32 million pixels, so it is the
    // pixel cap that refuses it. Zero width is the one case with a different reason.
    const Case cases[] = {
        {"PNG 100000 x 100000", PngHeaderOnly(100000, 100000)},
        {"PNG wider than a side", PngHeaderOnly(Picture::kMaxSide + 1, 16)},
        {"PNG too many pixels", PngHeaderOnly(8000, 4000)},
        {"PNG zero width", PngHeaderOnly(0, 16), "no size"},
        // A JPEG side is 16 bits, so 60000 is the largest that gets past the format's own limit.
        {"JPEG 60000 x 60000", JpegHeaderOnly(60000, 60000)},
        {"JPEG wider than a side", JpegHeaderOnly(Picture::kMaxSide + 1, 16)},
        {"JPEG too many pixels", JpegHeaderOnly(8000, 4000)},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Picture::Decode(c.bytes, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    // The same headers at an allowed size get past the size check and fail later, for want of
    // pixel data: so the refusals above came from the declared size.
    for (const Bytes& bytes : {PngHeaderOnly(16, 16), JpegHeaderOnly(16, 16)}) {
        std::string error;
        EXPECT_FALSE(Picture::Decode(bytes, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("too large"), std::string::npos) << error;
    }
}

TEST(PictureTest, TruncatedOrDamagedFilesGiveAnError) {
    const Bytes png = Gradient(40, 30).EncodePng();
    // Mostly scan data, so that half the file ends inside the scan.
    const Bytes jpeg = Texture(64, 64).EncodeJpeg(80);
    // These sizes keep the fixed offsets below, 33 and 40, well inside the files.
    ASSERT_GT(png.size(), 100u);
    ASSERT_GT(jpeg.size(), 2000u);
    Bytes pngBadPixelData = png;
    pngBadPixelData[png.size() / 2] ^= 0x55;  // inside IDAT: the chunk checksum no longer matches

    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Cut points follow the formats: 33 bytes are the signature plus IHDR, the PNG end chunk takes
    // 12 (length, type and checksum, no data), and the JPEG end marker takes 2. The cases that
    // lose only their ending still hold the pixel data, yet they must be refused as incomplete.
    const Case cases[] = {
        {"PNG signature and header only", Bytes(png.begin(), png.begin() + 33)},
        {"PNG cut in the pixel data",
         Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2))},
        {"PNG without its end chunk", Bytes(png.begin(), png.end() - 12)},
        {"PNG with damaged pixel data", pngBadPixelData},
        {"JPEG cut in the tables", Bytes(jpeg.begin(), jpeg.begin() + 40)},
        {"JPEG cut in the scan",
         Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2))},
        {"JPEG without its end marker", Bytes(jpeg.begin(), jpeg.end() - 2)},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Picture::Decode(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(PictureTest, EmptyOrRandomBytesGiveAnError) {
    Bytes random(4096);
    uint32_t state = 7;
    for (uint8_t& b : random) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    // A correct signature gets the noise past the format check and into the parser proper.
    Bytes pngMagicThenNoise = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    pngMagicThenNoise.insert(pngMagicThenNoise.end(), random.begin(), random.end());
    Bytes jpegMagicThenNoise = {0xff, 0xd8, 0xff};
    jpegMagicThenNoise.insert(jpegMagicThenNoise.end(), random.begin(), random.end());

    using Decoder = std::optional<Picture> (*)(std::span<const uint8_t>, std::string*);
    // Default arguments are not part of a function pointer's type, so calls through this table
    // must pass the error pointer. Each decoder also gets the other format's signature.
    const Decoder decoders[] = {Picture::Decode, Picture::DecodePng, Picture::DecodeJpeg};
    for (Decoder decode : decoders) {
        for (const Bytes& bytes : {Bytes{}, random, pngMagicThenNoise, jpegMagicThenNoise}) {
            std::string error;
            EXPECT_FALSE(decode(bytes, &error)) << bytes.size();
            EXPECT_FALSE(error.empty());
        }
    }
    EXPECT_FALSE(Picture::Decode({}));  // no error text wanted: must not crash either
}

TEST(PictureTest, EveryPngLayoutDecodesToRgba) {
    struct Case {
        const char* what;
        PngLayout layout;
        std::vector<uint32_t> expected;
    };
    const png_color red{255, 0, 0};
    const png_color green{0, 255, 0};
    const png_color blue{0, 0, 255};
    // Samples narrower than a byte are packed from the high bits: 0xb0 is 1011 0000, so white,
    // black, white, white and four black, and 0x10 is index 1 and then 0. A pixel matching the
    // transparent value gets alpha 0 but keeps its grey, 0x80808000. The two alpha entries leave
    // the third palette colour opaque. 16-bit samples shrink to 8 bits, 0x1234 to 0x12.
    const Case cases[] = {
        {"grey 8-bit",
         {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {0x00, 0x80}, {}, {}, {}},
         {0x000000ff, 0x808080ff}},
        {"grey 1-bit",
         {8, 1, PNG_COLOR_TYPE_GRAY, 1, false, {0xb0}, {}, {}, {}},
         {0xffffffff, 0x000000ff, 0xffffffff, 0xffffffff, 0x000000ff, 0x000000ff, 0x000000ff, 0x000000ff}},
        {"grey with a transparent value",
         {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {0x00, 0x80}, {}, {}, png_color_16{0, 0, 0, 0, 0x80}},
         {0x000000ff, 0x80808000}},
        {"grey and alpha",
         {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {0x40, 0x7f}, {}, {}, {}},
         {0x4040407f}},
        {"palette with alpha",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1, 2}, {red, green, blue}, {255, 0}, {}},
         {0xff0000ff, 0x00ff0000, 0x0000ffff}},
        {"palette 4-bit, opaque",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 4, false, {0x10}, {red, green}, {}, {}},
         {0x00ff00ff, 0xff0000ff}},
        {"RGB 16-bit",
         {1, 1, PNG_COLOR_TYPE_RGB, 16, false, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc}, {}, {}, {}},
         {0x12569aff}},
        {"RGBA interlaced",
         {3,
          3,
          PNG_COLOR_TYPE_RGBA,
          8,
          true,
          {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
           19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36},
          {},
          {},
          {}},
         {0x01020304, 0x05060708, 0x090a0b0c, 0x0d0e0f10, 0x11121314, 0x15161718, 0x191a1b1c, 0x1d1e1f20,
          0x21222324}},
    };
    for (const Case& c : cases) {
        const Bytes png = WritePng(c.layout);
        ASSERT_FALSE(png.empty()) << c.what;
        std::string error;
        const std::optional<Picture> p = Picture::DecodePng(png, &error);
        ASSERT_TRUE(p) << c.what << ": " << error;
        EXPECT_EQ(p->width, c.layout.width) << c.what;
        EXPECT_EQ(p->height, c.layout.height) << c.what;
        EXPECT_EQ(p->rgba.size(), size_t(p->width) * size_t(p->height) * 4) << c.what;
        EXPECT_EQ(Pixels(*p), c.expected) << c.what;
    }
}

TEST(PictureTest, LargerInterlacedPngMatchesItsPixels) {
    // Large enough for every one of the seven interlace passes to hold pixels.
    const Picture p = Texture(13, 11);
    // The 3 x 3 case above leaves passes two and three empty, as they start at column 4 and row 4.
    // The rgba bytes already are packed 8-bit RGBA rows of 13 * 4 = 52 bytes.
    PngLayout layout{13, 11, PNG_COLOR_TYPE_RGBA, 8, true, p.rgba, {}, {}, {}};
    const std::optional<Picture> back = Picture::DecodePng(WritePng(layout));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgba, p.rgba);
}

TEST(PictureTest, BilinearWideningOfTwoPixelsGivesARamp) {
    Picture p(2, 1);
    p.SetPixel(0, 0, 0x000000ff);
    p.SetPixel(1, 0, 0xffffffff);
    const Picture wide = p.ScaledBilinear(4, 1);
    // Pixel centres are aligned: output x samples (x + 0.5) * 2 / 4 - 0.5, giving -0.25, 0.25,
    // 0.75 and 1.25. The outer two clamp to the edge pixels, and the inner ones mix to 64 and 191.
    EXPECT_EQ(Pixels(wide), (std::vector<uint32_t>{0x000000ff, 0x404040ff, 0xbfbfbfff, 0xffffffff}));
}

TEST(PictureTest, BilinearDoesNotBleedTransparentColour) {
    Picture p(2, 1);
    p.SetPixel(0, 0, 0xff0000ff);
    p.SetPixel(1, 0, 0x00000000);
    const Picture wide = p.ScaledBilinear(4, 1);
    // Colours are weighted by alpha. At x = 1 the weights are 0.75 and 0.25, so alpha falls to
    // 191, but red stays 255 because the transparent pixel adds no colour. A plain mix would
    // darken red to 191 as well.
    EXPECT_EQ(Pixels(wide), (std::vector<uint32_t>{0xff0000ff, 0xff0000bf, 0xff000040, 0x00000000}));
}

TEST(PictureTest, BilinearToOnePixelAveragesAndSameSizeCopies) {
    Picture p(2, 2);
    p.SetPixel(0, 0, 0x000000ff);
    p.SetPixel(1, 0, 0x640000ff);
    p.SetPixel(0, 1, 0xc80000ff);
    p.SetPixel(1, 1, 0x280000ff);
    // The single sample falls midway between all four pixels: (0 + 100 + 200 + 40) / 4 = 85 =
    // 0x55. Target sizes below 1 count as 1, as the next check shows.
    EXPECT_EQ(Pixels(p.ScaledBilinear(1, 1)), (std::vector<uint32_t>{0x550000ff}));
    EXPECT_EQ(Pixels(p.ScaledBilinear(0, -3)), (std::vector<uint32_t>{0x550000ff}));

    const Picture same = p.ScaledBilinear(2, 2);
    EXPECT_EQ(same.rgba, p.rgba);
    // Even at the same size the result owns its own buffer, so changing one picture leaves the
    // other alone.
    EXPECT_NE(same.rgba.data(), p.rgba.data());
}

TEST(PictureTest, ScalingToTheShortSideKeepsSizeAndCorners) {
    // Four solid quadrants, so each output corner samples only its own colour.
    Picture p(300, 200);
    const uint32_t quadrant[2][2] = {{0xff0000ff, 0x00ff00ff}, {0x0000ffff, 0xffff00ff}};
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            p.SetPixel(x, y, quadrant[y / 100][x / 150]);
        }
    }
    // 128 / 200 = 0.64 and 300 * 0.64 = 192, so the proportions hold. The last column samples near
    // source x = 298.7, far from the colour border at 150.
    const Picture small = p.ScaledBilinear(192, 128);
    ASSERT_EQ(small.width, 192);
    ASSERT_EQ(small.height, 128);
    EXPECT_EQ(small.PixelAt(0, 0), quadrant[0][0]);
    EXPECT_EQ(small.PixelAt(191, 0), quadrant[0][1]);
    EXPECT_EQ(small.PixelAt(0, 127), quadrant[1][0]);
    EXPECT_EQ(small.PixelAt(191, 127), quadrant[1][1]);
}

TEST(PictureTest, ScalingRefusesTargetsOverTheCapsAndEmptySources) {
    // Making the short side 128 times longer does the same to the width: 8192 * 128 is over a
    // million, far beyond a side, though the source itself is allowed.
    const Picture thin(Picture::kMaxSide, 1);
    // What a short side of 128 asks of a picture 8192 wide and 1 high.
    EXPECT_TRUE(thin.ScaledBilinear(Picture::kMaxSide * 128, 128).Empty());
    EXPECT_TRUE(Picture().ScaledBilinear(4, 4).Empty());
}

TEST(PictureTest, PixelAccessOutsideThePictureIsIgnored) {
    Picture p(2, 2);
    p.SetPixel(-1, 0, 0xffffffff);
    p.SetPixel(0, 2, 0xffffffff);
    // The second write used y equal to the height, the first row outside. Sixteen zero bytes show
    // that neither write landed and that a new picture starts fully transparent.
    EXPECT_EQ(p.rgba, Bytes(16, 0));
    EXPECT_EQ(p.PixelAt(2, 0), 0u);
    // A negative side gives an empty picture, not a huge size after conversion to unsigned.
    EXPECT_TRUE(Picture(-3, 5).Empty());
    EXPECT_TRUE(Picture(-3, 5).rgba.empty());
}

TEST(SpriteTest, WholePictureSpriteAndWorldSize) {
    auto picture = std::make_shared<Picture>(250, 50);
    const SpritePtr s = Sprite::FromPicture("coin", picture, {0.0f, 1.0f}, 50.0f);
    EXPECT_EQ(s->name, "coin");
    EXPECT_EQ(s->picture, picture);
    EXPECT_EQ(s->rectX, 0);
    EXPECT_EQ(s->rectY, 0);
    EXPECT_EQ(s->rectWidth, 250);
    EXPECT_EQ(s->rectHeight, 50);
    EXPECT_EQ(s->pivot, Vector2(0.0f, 1.0f));
    // World size is the rectangle divided by pixels per unit: 250 / 50 = 5 and 50 / 50 = 1.
    EXPECT_EQ(s->WorldSize(), Vector2(5.0f, 1.0f));

    s->rectWidth = 100;  // a sub-rectangle of the picture
    // The size follows the rectangle and not the picture: 100 / 50 = 2.
    EXPECT_EQ(s->WorldSize(), Vector2(2.0f, 1.0f));
    s->pixelsPerUnit = 0;
    // Zero pixels per unit gives a zero size in place of a division by zero.
    EXPECT_EQ(s->WorldSize(), Vector2());

    // A missing picture still yields a usable sprite with no extent, and leaving out the last
    // argument gives 100 pixels per unit.
    const SpritePtr none = Sprite::FromPicture("none", nullptr);
    EXPECT_EQ(none->WorldSize(), Vector2());
    EXPECT_EQ(none->pixelsPerUnit, 100.0f);
}

}  // namespace
}  // namespace nl
