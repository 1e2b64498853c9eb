// ninelines-sheet: draws a contact sheet, one PNG showing every picture of a content bundle
// (or of a folder of built-in resources) with its asset name under it, so the art of a whole
// bundle can be reviewed at a glance. Pictures are read the way the game reads them.

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/ContentBundle.h"
#include "platform/base/NaturalOrder.h"
#include "platform/base/Picture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 2;
constexpr int kThumb = 160;      // the box a picture is fitted into
// Main splits the 24 spare pixels evenly, 12 on each side of the picture box.
constexpr int kCellWidth = 184;  // thumbnail plus gutter
constexpr int kLabelHeight = 34;
constexpr int kColumns = 10;
constexpr int kTitleHeight = 44;
// Bounds the memory of the sheet: 2000 pictures make 200 rows of 202 pixels, so 1856 by 40452
// pixels, about 300 MB at four bytes each.
constexpr int kMaxPictures = 2000;

const char* const kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const char* const kUsage =
    "usage: ninelines-sheet INPUT OUT.png [--font FONT.ttf] [--title TEXT]\n"
    "\n"
    "INPUT is a content bundle or a folder of pictures. The sheet shows every picture that the\n"
    "game can read, in the bundle's asset order (a folder: sorted by path), each fitted into a\n"
    "160-pixel box over a checkerboard, with its name under it.\n"
    "Exit status: 0 done, 2 bad arguments or unreadable input.\n";

// Returns the exit code so that main can report and leave in one statement.
int Fail(const std::string& message) {
    std::cerr << "ninelines-sheet: " << message << "\n";
    return kExitFailure;
}

struct Entry {
    std::string name;
    // Never null, since both loaders skip what has no picture; main dereferences it unchecked.
    std::shared_ptr<const nl::Picture> picture;
};

// Gives nullopt only when the file cannot be opened. An empty file gives an empty vector, which is
// left for the decoder or the bundle reader to judge.
std::optional<std::vector<uint8_t>> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool IsPictureFile(const fs::path& path) {
    std::string ext = path.extension().string();
    // The cast to unsigned char matters: std::tolower is undefined for a negative char, which a
    // non-ASCII byte in an extension can be.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// Collects the paths first, then sorts, then decodes. Names are relative to the folder and use
// forward slashes on every platform, which DrawLabel relies on to split them. `others` counts
// regular files that gave no picture; directories are not counted.
std::optional<std::vector<Entry>> FromFolder(const fs::path& folder, size_t& others, std::string& error) {
    std::vector<std::pair<std::string, fs::path>> files;
    std::error_code ec;
    // The error_code overloads keep a failed directory read from throwing: the loop stops and the
    // check after it turns the code into a message.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            files.emplace_back(it->path().lexically_relative(folder).generic_string(), it->path());
        }
    }
    if (ec) {
        error = "cannot read the folder " + folder.string() + ": " + ec.message();
        return std::nullopt;
    }
    // Directory iteration has no defined order, so sorting is what makes two runs over the same
    // folder give the same sheet.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return nl::NaturalOrder::Less(a.first, b.first); });
    std::vector<Entry> entries;
    for (const auto& [name, path] : files) {
        // A file with another extension is not even opened. It ends up in the same branch as an
        // unreadable or undecodable picture, so all three are counted in `others`.
        std::optional<std::vector<uint8_t>> bytes = IsPictureFile(path) ? ReadBytes(path) : std::nullopt;
        std::optional<nl::Picture> picture = bytes ? nl::Picture::Decode(*bytes) : std::nullopt;
        if (!picture) {
            ++others;
            continue;
        }
        entries.push_back({name, std::make_shared<const nl::Picture>(std::move(*picture))});
    }
    return entries;
}

std::optional<std::vector<Entry>> FromBundle(const fs::path& file, size_t& others, std::string& error) {
    std::optional<std::vector<uint8_t>> bytes = ReadBytes(file);
    if (!bytes) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    std::string why;
    std::shared_ptr<nl::ContentBundle> bundle = nl::ContentBundle::Open(std::move(*bytes), &why);
    if (!bundle) {
        error = "cannot open " + file.string() + ": " + why;
        return std::nullopt;
    }
    std::vector<Entry> entries;
    for (const std::string& name : bundle->AssetNames()) {
        nl::SpritePtr sprite = bundle->LoadSprite(name);
        if (!sprite || !sprite->picture) {
            ++others;
            continue;
        }
        // The entry shares ownership of the sprite's picture, so the pixels outlive the bundle,
        // which this function lets go when it returns.
        entries.push_back({name, sprite->picture});
    }
    return entries;
}

// Halves while more than twice too big, then one bilinear step: no aliasing from big pictures.
nl::Picture Fit(const nl::Picture& source) {
    nl::Picture p = source;
    // One side being too big is enough to halve both. A 1000x400 picture goes to 500x200 and
    // 250x100, then is scaled by 0.64 to 160x64.
    while (p.width > 2 * kThumb || p.height > 2 * kThumb) {
        // Integer halving would take a side of 1 to 0; the floor keeps a 1000x1 strip at 500x1 and
        // then 250x1.
        nl::Picture half(std::max(1, p.width / 2), std::max(1, p.height / 2));
        for (int y = 0; y < half.height; ++y) {
            for (int x = 0; x < half.width; ++x) {
                for (int k = 0; k < 4; ++k) {
                    int sum = 0;
                    for (int j = 0; j < 2; ++j) {
                        for (int i = 0; i < 2; ++i) {
                            // The clamp matters for a side of one pixel, where the second sample
                            // would lie outside; that pixel is then counted twice.
                            int sx = std::min(p.width - 1, 2 * x + i);
                            int sy = std::min(p.height - 1, 2 * y + j);
                            sum += p.rgba[(size_t(sy) * size_t(p.width) + size_t(sx)) * 4 + size_t(k)];
                        }
                    }
                    half.rgba[(size_t(y) * size_t(half.width) + size_t(x)) * 4 + size_t(k)] =
                        uint8_t(sum / 4);
                }
            }
        }
        p = std::move(half);
    }
    // The 1.0 keeps small pictures at their own size instead of enlarging them. Adding 0.5 before
    // the cast rounds to the nearest pixel.
    double scale = std::min({1.0, double(kThumb) / p.width, double(kThumb) / p.height});
    int w = std::max(1, int(p.width * scale + 0.5));
    int h = std::max(1, int(p.height * scale + 0.5));
    return (w == p.width && h == p.height) ? p : p.ScaledBilinear(w, h);
}

// Source-over blending in integers, with the destination taken as opaque, so the sheet must be
// filled before anything is drawn on it. Pixels outside are dropped, which lets callers draw past
// an edge. White at alpha 150 over a grey of 70 gives (255*150 + 70*105) / 255 = 178.
void Blend(nl::Picture& dst, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (x < 0 || y < 0 || x >= dst.width || y >= dst.height || a == 0) {
        return;
    }
    uint8_t* d = &dst.rgba[(size_t(y) * size_t(dst.width) + size_t(x)) * 4];
    d[0] = uint8_t((r * a + d[0] * (255 - a)) / 255);
    d[1] = uint8_t((g * a + d[1] * (255 - a)) / 255);
    d[2] = uint8_t((b * a + d[2] * (255 - a)) / 255);
    d[3] = 255;
}

void FillRect(nl::Picture& dst, int x0, int y0, int w, int h, uint32_t rgb) {
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            // The casts keep the low byte of each shift: 0x1c1f26 becomes 28, 31, 38.
            Blend(dst, x, y, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255);
        }
    }
}

void Draw(nl::Picture& dst, const nl::Picture& src, int x0, int y0) {
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            const uint8_t* s = &src.rgba[(size_t(y) * size_t(src.width) + size_t(x)) * 4];
            Blend(dst, x0 + x, y0 + y, s[0], s[1], s[2], s[3]);
        }
    }
}

// Text through SDL_ttf; returns the rendered width, or 0 when nothing could be drawn.
int DrawText(nl::Picture& dst, TTF_Font* font, const std::string& text, int x0, int y0, SDL_Color colour,
             int maxWidth) {
    // DrawLabel counts on the empty case: a name without a folder passes an empty upper line.
    if (font == nullptr || text.empty()) {
        return 0;
    }
    std::string shown = text;
    int w = 0;
    int h = 0;
    // Long names lose their start, which is the folder the neighbours share anyway.
    for (size_t cut = 1;
         cut + 4 < text.size() && TTF_SizeUTF8(font, shown.c_str(), &w, &h) == 0 && w > maxWidth; ++cut) {
        // Each pass cuts the original text again, so there is one ellipsis however much goes:
        // "…extures/a.png", then "…xtures/a.png". The loop's limit leaves at least the last five
        // bytes, even if they are still too wide.
        shown = "…" + text.substr(cut);
    }
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, shown.c_str(), colour);
    if (rendered == nullptr) {
        return 0;
    }
    // RGBA32 puts the bytes in memory as r, g, b, a on either byte order, which is how they are
    // read below.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (rgba == nullptr) {
        return 0;
    }
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        // Rows are stepped by pitch because a surface may pad them beyond width times four.
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch);
        for (int x = 0; x < rgba->w; ++x) {
            const uint8_t* p = row + size_t(x) * 4;
            Blend(dst, x0 + x, y0 + y, p[0], p[1], p[2], p[3]);
        }
    }
    int width = rgba->w;
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return width;
}

// The name on up to two lines: the folder part above, the file name below.
void DrawLabel(nl::Picture& sheet, TTF_Font* font, const std::string& name, int x, int y) {
    SDL_Color grey{170, 176, 190, 255};
    SDL_Color white{240, 240, 245, 255};
    // "ui/icons/coin.png" splits into "ui/icons/" and "coin.png". Without a slash the whole name
    // goes on the lower line, so file names line up across a row.
    size_t slash = name.rfind('/');
    std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    DrawText(sheet, font, folder, x, y, grey, kCellWidth - 8);
    DrawText(sheet, font, file, x, y + 15, white, kCellWidth - 8);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return kExitOk;
    }
    std::string fontPath = kDefaultFont;
    std::string title;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        // An option in last place has no value and counts as positional, so "in out.png --font"
        // has three and is refused below.
        if ((args[i] == "--font" || args[i] == "--title") && i + 1 < args.size()) {
            (args[i] == "--font" ? fontPath : title) = args[i + 1];
            ++i;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) {
        return Fail("give an input and an output; see ninelines-sheet --help");
    }
    fs::path input = positional[0];
    std::string error;
    size_t others = 0;
    std::error_code ec;
    // A path that is missing or cannot be examined counts as no directory and goes to FromBundle,
    // whose failed read supplies the message.
    std::optional<std::vector<Entry>> entries =
        fs::is_directory(input, ec) ? FromFolder(input, others, error) : FromBundle(input, others, error);
    if (!entries) {
        return Fail(error);
    }
    if (entries->size() > size_t(kMaxPictures)) {
        return Fail("too many pictures for one sheet (" + std::to_string(entries->size()) + ")");
    }
    if (TTF_Init() != 0) {
        return Fail(std::string("cannot start the font renderer: ") + TTF_GetError());
    }
    TTF_Font* font = TTF_OpenFont(fontPath.c_str(), 11);
    TTF_Font* titleFont = TTF_OpenFont(fontPath.c_str(), 18);
    if (font == nullptr || titleFont == nullptr) {
        TTF_Quit();
        return Fail("cannot open the font " + fontPath);
    }

    int count = int(entries->size());
    // At least one column, or the row count below would divide by zero for an input without
    // pictures. Three pictures give a sheet three cells wide, not ten.
    int columns = std::max(1, std::min(kColumns, count));
    // Rounds up: 23 pictures in 10 columns give (23 + 9) / 10 = 3 rows.
    int rows = (count + columns - 1) / columns;
    int cellHeight = kThumb + 8 + kLabelHeight;
    nl::Picture sheet(columns * kCellWidth + 16, kTitleHeight + rows * cellHeight + 8);
    FillRect(sheet, 0, 0, sheet.width, sheet.height, 0x1c1f26);
    if (title.empty()) {
        title = input.filename().string();
    }
    title += "  -  " + std::to_string(count) + " pictures";
    if (others > 0) {
        title += ", " + std::to_string(others) + " other assets";
    }
    DrawText(sheet, titleFont, title, 12, 12, SDL_Color{255, 214, 90, 255}, sheet.width - 24);

    for (int i = 0; i < count; ++i) {
        // Picture 23 of a ten-column sheet sits in column 3, row 2: cx = 8 + 552 + 12 = 572 and cy
        // = 44 + 404 = 448.
        int cx = 8 + (i % columns) * kCellWidth + (kCellWidth - kThumb) / 2;
        int cy = kTitleHeight + (i / columns) * cellHeight;
        // A checkerboard shows what is transparent.
        for (int y = 0; y < kThumb; ++y) {
            for (int x = 0; x < kThumb; ++x) {
                bool light = ((x / 10) + (y / 10)) % 2 == 0;
                uint8_t v = light ? 70 : 52;
                Blend(sheet, cx + x, cy + y, v, v, uint8_t(v + 6), 255);
            }
        }
        const Entry& entry = (*entries)[size_t(i)];
        nl::Picture thumb = Fit(*entry.picture);
        Draw(sheet, thumb, cx + (kThumb - thumb.width) / 2, cy + (kThumb - thumb.height) / 2);
        // The size is that of the full picture, not of the thumbnail, and is drawn after it so
        // that it stays on top.
        std::string size = std::to_string(entry.picture->width) + "x" + std::to_string(entry.picture->height);
        DrawText(sheet, font, size, cx + 2, cy + 2, SDL_Color{255, 255, 255, 150}, kThumb);
        DrawLabel(sheet, font, entry.name, cx - (kCellWidth - kThumb) / 2 + 4, cy + kThumb + 4);
    }
    // Fonts have to be closed while SDL_ttf is still running, so before TTF_Quit.
    TTF_CloseFont(font);
    TTF_CloseFont(titleFont);
    TTF_Quit();

    // Encoding comes before the output is opened, because opening truncates it: a failed encode
    // leaves an earlier sheet untouched.
    std::vector<uint8_t> png = sheet.EncodePng();
    if (png.empty()) {
        return Fail("cannot encode the sheet");
    }
    std::ofstream out(positional[1], std::ios::binary | std::ios::trunc);
    if (!out || !out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()))) {
        return Fail("cannot write " + positional[1]);
    }
    return kExitOk;
}
