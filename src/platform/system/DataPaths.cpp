#include "platform/system/DataPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace nl {

namespace fs = std::filesystem;

namespace {

std::string dataOverride;
std::string cacheOverride;

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

// XDG variables only count when set to an absolute path; anything else must be ignored.
std::string XdgBase(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return "";
    }
    return value;
}

std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    // Services and some sandboxes run without HOME; the password database still knows it.
    if (const passwd* pw = getpwuid(getuid());
        pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] != '\0') {
        return pw->pw_dir;
    }
    return ".";
}

std::string Resolve(const std::string& chosen, const char* xdgName, const char* homeTail,
                    const char* appTail) {
    if (!chosen.empty()) {
        return chosen;
    }
    std::string base = XdgBase(xdgName);
    if (base.empty()) {
        base = (fs::path(HomeDir()) / homeTail).string();
    }
    return WithSlash((fs::path(base) / appTail).string());
}

std::string MakeOverride(std::string dir) {
    if (dir.empty()) {
        return "";
    }
    std::error_code ec;
    fs::path absolute = fs::absolute(dir, ec);
    return WithSlash(ec ? dir : absolute.string());
}

}  // namespace

std::string DataPaths::DataDir() {
    return Resolve(dataOverride, "XDG_DATA_HOME", ".local/share", "ninelines");
}

std::string DataPaths::CacheDir() {
    return Resolve(cacheOverride, "XDG_CACHE_HOME", ".cache", "ninelines/bundles");
}

void DataPaths::SetDataDir(std::string dir) {
    dataOverride = MakeOverride(std::move(dir));
}

void DataPaths::SetCacheDir(std::string dir) {
    cacheOverride = MakeOverride(std::move(dir));
}

std::string DataPaths::PrefsFile() {
    return DataDir() + "prefs.sqlite3";
}

bool DataPaths::EnsureDir(const std::string& dir) {
    if (dir.empty()) {
        return false;
    }
    std::error_code ec;
    fs::path target = fs::path(dir).lexically_normal();
    fs::path current;
    for (const fs::path& part : target) {
        current /= part;
        if (part.empty() || part == "/" || part == "." || part == "..") {
            continue;
        }
        // mkdir itself applies the mode, so a new folder is never visible to others even
        // for a moment; an existing one keeps whatever mode its owner gave it.
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return fs::is_directory(target, ec);
}

}  // namespace nl
