#pragma once

#include <string>

namespace nl {

// The user's folders: where the game keeps its store and device identifier, and where the
// content bundles are cached. Each folder can be overridden (the programs do it from their
// command line; every test does it with a temporary folder). Returned folders always end
// with '/'.
class DataPaths {
public:
    // --data-dir override, else $XDG_DATA_HOME/ninelines/, else $HOME/.local/share/ninelines/.
    static std::string DataDir();
    // --cache-dir override, else $XDG_CACHE_HOME/ninelines/bundles/, else
    // $HOME/.cache/ninelines/bundles/.
    static std::string CacheDir();

    // An empty text removes the override. A relative folder is made absolute at once, so a
    // later change of the working folder does not move the data.
    static void SetDataDir(std::string dir);
    static void SetCacheDir(std::string dir);

    // DataDir()/prefs.sqlite3.
    static std::string PrefsFile();

    // Creates the folder and any missing parents (new ones only readable by the user);
    // true when the folder exists at the end.
    static bool EnsureDir(const std::string& dir);
};

}  // namespace nl
