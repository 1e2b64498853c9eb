#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/SettingPay.h"
#include "platform/assets/ContentBundle.h"
#include "platform/assets/Sprite.h"

namespace nl {

// Reads a game bundle's symbol list from its data file "DATA.txt" and finds the symbols'
// pictures and sounds by name. Needs no scene: the pay table, the content tool and tests
// all use it. Every name match is a case-sensitive substring test on the lower-case asset
// names, in the bundle's asset order.
class PayTableLoader {
public:
    // What one bundle yields. On an error the symbol list is empty.
    struct Result {
        std::string curPath;                  // the game folder with a trailing "/"; may be empty
        std::vector<SettingPay> settingPays;  // in the order of the lines that add them
        std::vector<SpritePtr> shortWild;     // short frames per special kind; entries may be empty
        std::vector<SpritePtr> shortScatter;  // when a frame picture is missing, so the count stays
        std::vector<SpritePtr> shortBonus;    // the one the data file gives
        std::vector<SpritePtr> shortOther;
        std::vector<SpritePtr> otherFrames;  // the "other" symbol's pay-table animation frames
        std::string error;                   // why no symbol could be read; empty when loaded
        std::vector<std::string> warnings;   // symbols that load but will not behave fully
    };

    static Result Load(ContentBundle& bundle);

    // The game folder: every part of the first asset name except the last two, each followed
    // by "/" (root/game/avatar/a1.png gives root/game/). Empty for no assets.
    static std::string CurPath(const std::vector<std::string>& assetNames);

    // The first asset containing "avatar/" + type as a sprite; failing that, the first asset
    // containing type itself.
    static SpritePtr GetAvatar(ContentBundle& bundle, const std::string& type);
    // The same for a symbol: "avatar/" + its name first, else the first asset containing its gifPath.
    static SpritePtr GetAvatar(ContentBundle& bundle, const SettingPay& symbol);
    // Every asset whose name contains gifPath that loads as a sprite, in asset order.
    static std::vector<SpritePtr> GetSprites(ContentBundle& bundle, const std::string& gifPath);

    // Makes one symbol from its name as it stands in the data file (trimmed), or from a
    // special kind's name. A name that yields no pay row gets five zero pays and a warning.
    static SettingPay CPay(ContentBundle& bundle, const std::string& curPath, const std::string& p,
                           Result& result);

    // The pay row a normal symbol's name asks for: the name without its "a"s read as a whole
    // decimal number ("a12" asks for 12); nothing when that is not a number. The row may lie
    // outside the pay table.
    static std::optional<int> PayRow(std::string_view name);

    // Text helpers shared with the content tool: ASCII whitespace (carriage returns included)
    // and ASCII upper case, the only forms the data files use.
    static std::string Trim(std::string_view text);
    static std::string Lower(std::string_view text);
    static std::vector<std::string> SplitLines(std::string_view text);
};

}  // namespace nl
