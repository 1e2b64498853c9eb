#pragma once

#include <string>
#include <vector>

#include "platform/assets/Sprite.h"

namespace nl {

// The application's built-in resources: pictures shipped with the game in one folder, read
// by relative path ("ui/coins" or "ui/coins/coin-1.png"). A path can never reach outside the
// folder: "..", absolute paths and links that lead out are refused. Loaded sprites are kept
// by path, so loading ahead of use makes the later loads free.
class Resources {
public:
    // The folder of the built-in resources. Empty (the default) means the "resources" folder
    // next to the executable when it exists, else the source tree's "content" folder.
    static void SetFolder(std::string folder);
    static std::string Folder();

    // The picture at `path` (a file name with or without its ".png", ".jpg" or ".jpeg"); none
    // when it is missing, outside the folder or not a picture.
    static SpritePtr LoadSprite(const std::string& path);
    // Every picture under the folder `folderPath` ("" is the whole folder) and its sub-folders,
    // sorted by relative path; pictures that do not decode are skipped.
    static std::vector<SpritePtr> LoadAll(const std::string& folderPath);

    // Whether the picture at this relative file path (with its extension) is in the cache.
    static bool IsCached(const std::string& filePath);
    static void ClearCache();
};

}  // namespace nl
