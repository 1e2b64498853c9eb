#include "platform/base/Picture.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace nl {

namespace {

constexpr uint8_t kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Ancillary chunks (text, profiles) are of no use to the game; these caps stop a file from
// making libpng buffer a flood of them or one huge one.
constexpr png_uint_32 kPngChunkCacheMax = 128;
constexpr png_alloc_size_t kPngChunkMallocMax = 4u * 1024 * 1024;

void SetError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

uint32_t ReadBigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Checked against every declared size before any pixel buffer is allocated.
bool SizeAllowed(int64_t w, int64_t h) {
    return w >= 1 && h >= 1 && w <= Picture::kMaxSide && h <= Picture::kMaxSide &&
           w * h <= Picture::kMaxPixels;
}

// Why a declared size is refused, for the error text.
std::string SizeProblem(int64_t w, int64_t h) {
    if (w < 1 || h < 1) {
        return "header declares no size";
    }
    return "picture is too large (" + std::to_string(w) + " x " + std::to_string(h) + ")";
}

bool ConsistentBuffer(const Picture& p) {
    return !p.Empty() && p.rgba.size() == size_t(p.width) * size_t(p.height) * 4;
}

// ---- libpng ----
// libpng reports errors by longjmp. Everything the jump can skip or that changes after setjmp
// lives in these contexts, owned by the caller, so no C++ object is skipped by the jump and no
// local of the setjmp frame is left indeterminate.

struct PngReadContext {
    std::span<const uint8_t> bytes;
    size_t offset = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
    char error[200] = {};
};

struct PngWriteContext {
    int width = 0;
    int height = 0;
    int compression = -1;  // zlib level 0..9, -1 for libpng's default
    bool palette = false;
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;  // tRNS: only up to the last entry that is not opaque
    std::vector<uint8_t> out;
    std::vector<png_bytep> rows;
    char error[200] = {};
};

template <typename Context>
[[noreturn]] void PngErrorHandler(png_structp png, png_const_charp message) {
    auto* ctx = static_cast<Context*>(png_get_error_ptr(png));
    std::snprintf(ctx->error, sizeof ctx->error, "%s", message != nullptr ? message : "unknown error");
    png_longjmp(png, 1);
}

void PngWarningHandler(png_structp, png_const_charp) {}

void PngReadBytes(png_structp png, png_bytep data, size_t length) {
    auto* ctx = static_cast<PngReadContext*>(png_get_io_ptr(png));
    if (length > ctx->bytes.size() - ctx->offset) {
        png_error(png, "file is truncated");
    }
    std::memcpy(data, ctx->bytes.data() + ctx->offset, length);
    ctx->offset += length;
}

void PngWriteBytes(png_structp png, png_bytep data, size_t length) {
    auto* ctx = static_cast<PngWriteContext*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        ctx->out.insert(ctx->out.end(), data, data + length);
    } catch (...) {
        stored = false;
    }
    if (!stored) {
        png_error(png, "out of memory");
    }
}

void PngFlush(png_structp) {}

// Returns false with ctx->error set. Only POD locals: see the note on the contexts.
bool ReadPng(PngReadContext* ctx) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx, PngErrorHandler<PngReadContext>,
                                             PngWarningHandler);
    if (png == nullptr) {
        std::snprintf(ctx->error, sizeof ctx->error, "cannot create the PNG reader");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(ctx->error, sizeof ctx->error, "cannot create the PNG reader");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, Picture::kMaxSide, Picture::kMaxSide);
    png_set_chunk_cache_max(png, kPngChunkCacheMax);
    png_set_chunk_malloc_max(png, kPngChunkMallocMax);
    png_set_read_fn(png, ctx, PngReadBytes);

    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    if (!SizeAllowed(w, h)) {
        png_error(png, "picture is too large");
    }
    const int colorType = png_get_color_type(png, info);
    // Every layout becomes 8-bit RGBA: palette and low-bit grey expand, tRNS becomes alpha,
    // 16-bit samples are scaled down, grey is copied into the three channels.
    png_set_expand(png);
    png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8 ||
        png_get_rowbytes(png, info) != size_t(w) * 4) {
        png_error(png, "unsupported pixel layout");
    }

    ctx->width = int(w);
    ctx->height = int(h);
    ctx->rgba.assign(size_t(w) * h * 4, 0);
    ctx->rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) {
        ctx->rows[y] = ctx->rgba.data() + size_t(y) * w * 4;
    }
    png_read_image(png, ctx->rows.data());
    // Reading to IEND makes a file cut after its pixel data fail too, so only whole files pass.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Returns false on failure. Only POD locals: see the note on the contexts.
bool WritePng(PngWriteContext* ctx) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, ctx, PngErrorHandler<PngWriteContext>,
                                              PngWarningHandler);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, ctx, PngWriteBytes, PngFlush);
    if (ctx->compression >= 0) {
        png_set_compression_level(png, ctx->compression);
    }
    if (ctx->palette) {
        png_set_IHDR(png, info, png_uint_32(ctx->width), png_uint_32(ctx->height), 8, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, ctx->colours.data(), int(ctx->colours.size()));
        if (!ctx->alphas.empty()) {
            png_set_tRNS(png, info, ctx->alphas.data(), int(ctx->alphas.size()), nullptr);
        }
        // Palette indices compress best unfiltered.
        png_set_filter(png, 0, PNG_FILTER_NONE);
    } else {
        png_set_IHDR(png, info, png_uint_32(ctx->width), png_uint_32(ctx->height), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    png_write_info(png, info);
    png_write_image(png, ctx->rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- TurboJPEG ----

struct TjHandleCloser {
    void operator()(void* handle) const {
        if (handle != nullptr) {
            tjDestroy(handle);
        }
    }
};
using TjHandle = std::unique_ptr<void, TjHandleCloser>;

std::string TjError(tjhandle handle) {
    const char* text = tjGetErrorStr2(handle);
    return text != nullptr ? text : "unknown error";
}

}  // namespace

Picture::Picture(int w, int h) {
    if (w > 0 && h > 0) {
        width = w;
        height = h;
        rgba.assign(size_t(w) * size_t(h) * 4, 0);
    }
}

bool Picture::LooksLikePng(std::span<const uint8_t> bytes) {
    return bytes.size() >= sizeof kPngMagic && std::memcmp(bytes.data(), kPngMagic, sizeof kPngMagic) == 0;
}

bool Picture::LooksLikeJpeg(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

std::optional<Picture> Picture::Decode(std::span<const uint8_t> bytes, std::string* error) {
    if (LooksLikePng(bytes)) {
        return DecodePng(bytes, error);
    }
    if (LooksLikeJpeg(bytes)) {
        return DecodeJpeg(bytes, error);
    }
    SetError(error, bytes.empty() ? "picture: no data" : "picture: neither PNG nor JPEG");
    return std::nullopt;
}

std::optional<Picture> Picture::DecodePng(std::span<const uint8_t> bytes, std::string* error) {
    if (!LooksLikePng(bytes)) {
        SetError(error, "PNG: not a PNG file");
        return std::nullopt;
    }
    // The first chunk must be IHDR; its size is checked here, before libpng sees the file.
    if (bytes.size() < 8 + 8 + 13 || ReadBigEndian32(bytes.data() + 8) != 13 ||
        std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
        SetError(error, "PNG: missing header");
        return std::nullopt;
    }
    const uint32_t w = ReadBigEndian32(bytes.data() + 16);
    const uint32_t h = ReadBigEndian32(bytes.data() + 20);
    if (!SizeAllowed(w, h)) {
        SetError(error, "PNG: " + SizeProblem(w, h));
        return std::nullopt;
    }
    auto ctx = std::make_unique<PngReadContext>();
    ctx->bytes = bytes;
    if (!ReadPng(ctx.get())) {
        SetError(error, std::string("PNG: ") + ctx->error);
        return std::nullopt;
    }
    Picture picture;
    picture.width = ctx->width;
    picture.height = ctx->height;
    picture.rgba = std::move(ctx->rgba);
    return picture;
}

std::optional<Picture> Picture::DecodeJpeg(std::span<const uint8_t> bytes, std::string* error) {
    if (!LooksLikeJpeg(bytes)) {
        SetError(error, "JPEG: not a JPEG file");
        return std::nullopt;
    }
    TjHandle handle(tjInitDecompress());
    if (!handle) {
        SetError(error, "JPEG: cannot create the decoder");
        return std::nullopt;
    }
    int w = 0;
    int h = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h,
                            &subsampling, &colorspace) != 0) {
        SetError(error, "JPEG: " + TjError(handle.get()));
        return std::nullopt;
    }
    if (!SizeAllowed(w, h)) {
        SetError(error, "JPEG: " + SizeProblem(w, h));
        return std::nullopt;
    }
    Picture picture;
    picture.width = w;
    picture.height = h;
    picture.rgba.assign(size_t(w) * size_t(h) * 4, 0);
    // Warnings (a truncated file, corrupt entropy data) leave a partly filled picture, so they
    // fail the decode too; the scan limit stops progressive files built to burn time.
    const int flags = TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING;
    if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                      picture.rgba.data(), w, w * 4, h, TJPF_RGBA, flags) != 0) {
        SetError(error, "JPEG: " + TjError(handle.get()));
        return std::nullopt;
    }
    return picture;
}

std::vector<uint8_t> Picture::EncodeJpeg(int quality) const {
    if (!ConsistentBuffer(*this)) {
        return {};
    }
    TjHandle handle(tjInitCompress());
    if (!handle) {
        return {};
    }
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    const int q = std::clamp(quality, 1, 100);
    const int rc = tjCompress2(handle.get(), rgba.data(), width, width * 4, height, TJPF_RGBA, &jpeg,
                               &jpegSize, TJSAMP_420, q, 0);
    std::vector<uint8_t> out;
    if (rc == 0 && jpeg != nullptr) {
        out.assign(jpeg, jpeg + jpegSize);
    }
    tjFree(jpeg);
    return out;
}

std::vector<uint8_t> Picture::EncodePng(int compression) const {
    if (!ConsistentBuffer(*this) || compression > 9) {
        return {};
    }
    auto ctx = std::make_unique<PngWriteContext>();
    ctx->width = width;
    ctx->height = height;
    ctx->compression = std::max(compression, -1);
    ctx->rows.resize(size_t(height));
    for (int y = 0; y < height; ++y) {
        // libpng's row type is not const, but writing only reads the rows.
        ctx->rows[size_t(y)] = const_cast<png_bytep>(rgba.data() + size_t(y) * size_t(width) * 4);
    }
    if (!WritePng(ctx.get())) {
        return {};
    }
    return std::move(ctx->out);
}

std::vector<uint8_t> Picture::EncodeIndexedPng(int width, int height, std::span<const uint8_t> indices,
                                               std::span<const std::array<uint8_t, 4>> palette,
                                               int compression) {
    if (width <= 0 || height <= 0 || indices.size() != size_t(width) * size_t(height) || palette.empty() ||
        palette.size() > 256 || compression > 9) {
        return {};
    }
    for (uint8_t index : indices) {
        if (index >= palette.size()) {
            return {};
        }
    }
    auto ctx = std::make_unique<PngWriteContext>();
    ctx->width = width;
    ctx->height = height;
    ctx->compression = std::max(compression, -1);
    ctx->palette = true;
    for (const auto& entry : palette) {
        ctx->colours.push_back({entry[0], entry[1], entry[2]});
        ctx->alphas.push_back(entry[3]);
    }
    while (!ctx->alphas.empty() && ctx->alphas.back() == 255) {
        ctx->alphas.pop_back();
    }
    ctx->rows.resize(size_t(height));
    for (int y = 0; y < height; ++y) {
        ctx->rows[size_t(y)] = const_cast<png_bytep>(indices.data() + size_t(y) * size_t(width));
    }
    if (!WritePng(ctx.get())) {
        return {};
    }
    return std::move(ctx->out);
}

Picture Picture::ScaledBilinear(int newWidth, int newHeight) const {
    const int dw = std::max(newWidth, 1);
    const int dh = std::max(newHeight, 1);
    // The target size may come from outside input (a long, thin upload scaled up to a fixed
    // short side), so it is held to the same caps as a decoded picture.
    if (!ConsistentBuffer(*this) || !SizeAllowed(dw, dh)) {
        return {};
    }
    if (dw == width && dh == height) {
        return *this;
    }

    // One tap pair per output column / row: the source coordinate of the pixel centre,
    // clamped so the edge pixels repeat instead of blending with nothing.
    struct Tap {
        int i0;
        int i1;
        float f;
    };
    auto taps = [](int src, int dst) {
        std::vector<Tap> out(static_cast<size_t>(dst));
        const double scale = double(src) / double(dst);
        for (int i = 0; i < dst; ++i) {
            const double s = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(src - 1));
            const int i0 = int(std::floor(s));
            out[size_t(i)] = {i0, std::min(i0 + 1, src - 1), float(s - i0)};
        }
        return out;
    };
    const std::vector<Tap> xs = taps(width, dw);
    const std::vector<Tap> ys = taps(height, dh);

    Picture out(dw, dh);
    const size_t stride = size_t(width) * 4;
    for (int y = 0; y < dh; ++y) {
        const Tap ty = ys[size_t(y)];
        const uint8_t* row0 = rgba.data() + size_t(ty.i0) * stride;
        const uint8_t* row1 = rgba.data() + size_t(ty.i1) * stride;
        uint8_t* dst = out.rgba.data() + size_t(y) * size_t(dw) * 4;
        for (int x = 0; x < dw; ++x) {
            const Tap tx = xs[size_t(x)];
            const uint8_t* p[4] = {row0 + tx.i0 * 4, row0 + tx.i1 * 4, row1 + tx.i0 * 4, row1 + tx.i1 * 4};
            const float wgt[4] = {(1 - tx.f) * (1 - ty.f), tx.f * (1 - ty.f), (1 - tx.f) * ty.f, tx.f * ty.f};
            // Colours are weighted by alpha, so fully transparent pixels (often black) do not
            // darken the edges of what is visible.
            float alpha = 0;
            float colour[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const float wa = wgt[k] * p[k][3];
                alpha += wa;
                for (int c = 0; c < 3; ++c) {
                    colour[c] += wa * p[k][c];
                }
            }
            for (int c = 0; c < 3; ++c) {
                const float v = alpha > 0 ? colour[c] / alpha : 0.0f;
                dst[x * 4 + c] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
            }
            dst[x * 4 + 3] = uint8_t(std::clamp(std::lround(alpha), 0L, 255L));
        }
    }
    return out;
}

uint32_t Picture::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height || !ConsistentBuffer(*this)) {
        return 0;
    }
    const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void Picture::SetPixel(int x, int y, uint32_t rrggbbaa) {
    if (x < 0 || y < 0 || x >= width || y >= height || !ConsistentBuffer(*this)) {
        return;
    }
    uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    p[0] = uint8_t(rrggbbaa >> 24);
    p[1] = uint8_t(rrggbbaa >> 16);
    p[2] = uint8_t(rrggbbaa >> 8);
    p[3] = uint8_t(rrggbbaa);
}

}  // namespace nl
