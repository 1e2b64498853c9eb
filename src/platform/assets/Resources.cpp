#include "platform/assets/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/base/NaturalOrder.h"
#include "platform/base/Picture.h"

namespace nl {

namespace fs = std::filesystem;

namespace {

// Far above any picture of the game, and keeps a stray huge file from being read whole.
constexpr uintmax_t kMaxFileBytes = 64u << 20;

struct ResourceState {
    std::string folder;
    std::map<std::string, SpritePtr> cache;  // by path relative to the resolved folder
};

ResourceState& State() {
    static ResourceState state;
    return state;
}

bool IsPictureName(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// The path as plain segments; nothing when it is absolute or climbs with "..". Empty segments
// and "." are dropped, so "ui//coins/." is "ui/coins".
std::optional<fs::path> CheckedRelative(const std::string& path) {
    if ((!path.empty() && path.front() == '/') || path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    fs::path out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            return std::nullopt;
        }
        if (!segment.empty() && segment != ".") {
            out /= segment;
        }
        start = end + 1;
    }
    return out;
}

// True when `path` is `root` or lies inside it, comparing whole components.
bool IsWithin(const fs::path& root, const fs::path& path) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *r != *p) {
            return false;
        }
    }
    return true;
}

std::optional<fs::path> Root() {
    std::error_code ec;
    fs::path root = fs::weakly_canonical(Resources::Folder(), ec);
    if (ec || root.empty()) {
        return std::nullopt;
    }
    return root;
}

// `path` with every link resolved, when that still lies within the root.
std::optional<fs::path> Contained(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec || !IsWithin(root, resolved)) {
        return std::nullopt;
    }
    return resolved;
}

// Loads (or takes from the cache) the picture file at `resolved`, a file already checked to
// lie within `root`.
SpritePtr LoadFile(const fs::path& root, const fs::path& resolved) {
    const std::string key = resolved.lexically_relative(root).generic_string();
    ResourceState& state = State();
    if (auto it = state.cache.find(key); it != state.cache.end()) {
        return it->second;
    }
    std::error_code ec;
    if (!fs::is_regular_file(resolved, ec) || fs::file_size(resolved, ec) > kMaxFileBytes || ec) {
        return nullptr;
    }
    std::ifstream in(resolved, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    std::optional<Picture> picture = Picture::Decode(bytes, &error);
    if (!picture) {
        std::fprintf(stderr, "resources: %s is not a picture: %s\n", key.c_str(), error.c_str());
        return nullptr;
    }
    SpritePtr sprite =
        Sprite::FromPicture(resolved.stem().string(), std::make_shared<const Picture>(std::move(*picture)));
    state.cache[key] = sprite;
    return sprite;
}

std::string DefaultFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path beside = exe.parent_path() / "resources";
        if (fs::is_directory(beside, ec)) {
            return beside.string();
        }
        // An installed game: the data folder of the prefix it runs from, else the one it was
        // built for.
        for (const fs::path& data :
             {exe.parent_path() / NINELINES_DATA_DIR_FROM_BIN, fs::path(NINELINES_DATA_DIR)}) {
            if (fs::is_directory(data / "resources", ec)) {
                return (data / "resources").string();
            }
        }
    }
    // A build run from its own tree reads the sample content of the source tree.
    return (fs::path(NINELINES_SOURCE_DIR) / "content").string();
}

}  // namespace

void Resources::SetFolder(std::string folder) {
    State().folder = std::move(folder);
    State().cache.clear();
}

std::string Resources::Folder() {
    const std::string& folder = State().folder;
    return folder.empty() ? DefaultFolder() : folder;
}

SpritePtr Resources::LoadSprite(const std::string& path) {
    std::optional<fs::path> relative = CheckedRelative(path);
    std::optional<fs::path> root = Root();
    if (!relative || !root || relative->empty()) {
        return nullptr;
    }
    for (const char* suffix : {"", ".png", ".jpg", ".jpeg"}) {
        fs::path candidate = *root / *relative;
        candidate += suffix;
        std::optional<fs::path> resolved = Contained(*root, candidate);
        std::error_code ec;
        if (resolved && IsPictureName(*resolved) && fs::is_regular_file(*resolved, ec)) {
            return LoadFile(*root, *resolved);
        }
    }
    return nullptr;
}

std::vector<SpritePtr> Resources::LoadAll(const std::string& folderPath) {
    std::vector<SpritePtr> sprites;
    std::optional<fs::path> relative = CheckedRelative(folderPath);
    std::optional<fs::path> root = Root();
    if (!relative || !root) {
        return sprites;
    }
    std::optional<fs::path> folder = Contained(*root, *root / *relative);
    std::error_code ec;
    if (!folder || !fs::is_directory(*folder, ec)) {
        return sprites;
    }
    // Linked folders are not entered; a linked file counts only when it leads inside the root.
    std::vector<std::pair<std::string, fs::path>> found;
    for (fs::recursive_directory_iterator it(*folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!IsPictureName(it->path())) {
            continue;
        }
        std::optional<fs::path> resolved = Contained(*root, it->path());
        std::error_code typeError;
        if (resolved && fs::is_regular_file(*resolved, typeError)) {
            found.emplace_back(it->path().lexically_relative(*folder).generic_string(), *resolved);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return NaturalOrder::Less(a.first, b.first); });
    for (const auto& [name, resolved] : found) {
        if (SpritePtr sprite = LoadFile(*root, resolved)) {
            sprites.push_back(std::move(sprite));
        }
    }
    return sprites;
}

bool Resources::IsCached(const std::string& filePath) {
    std::optional<fs::path> relative = CheckedRelative(filePath);
    std::optional<fs::path> root = Root();
    if (!relative || !root) {
        return false;
    }
    std::optional<fs::path> resolved = Contained(*root, *root / *relative);
    return resolved && State().cache.count(resolved->lexically_relative(*root).generic_string()) > 0;
}

void Resources::ClearCache() {
    State().cache.clear();
}

}  // namespace nl
