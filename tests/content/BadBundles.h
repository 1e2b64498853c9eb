#pragma once

// Game bundles whose pay table the game cannot play, one per way a data file goes wrong. The
// same table drives the check itself, the content manager, the lobby and the content tool's
// lint, so the game and lint are held to one set of rules.

#include <zip.h>

#include <string>
#include <vector>

#include "content/BundleFixture.h"
#include "content/GameBundleCheck.h"

namespace nl::test {

struct BadBundle {
    std::string what;
    std::vector<uint8_t> bytes;  // the archive, with pictures and a background but no usable table
    GameBundleCheck::Reason reason;
    std::string textPart;  // part of the game maker's text of the blocking problem
};

// The game's archive with entry `name` marked as a symbolic link, as Unix zip tools store one.
inline std::vector<uint8_t> WithLink(const GameBundleBuilder& game, const std::string& name) {
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, nullptr);
    if (archive == nullptr) {
        ADD_FAILURE() << "cannot start an archive";
        zip_source_free(target);
        return {};
    }
    const auto entries = game.Entries();  // the sources read from these at zip_close
    for (const auto& [entryName, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        zip_int64_t index = zip_file_add(archive, entryName.c_str(), source, 0);
        constexpr zip_uint32_t kLinkMode = 0120777;
        if (index >= 0 && entryName == name) {
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             kLinkMode << 16);
        }
    }
    std::vector<uint8_t> out;
    if (zip_close(archive) == 0) {
        out = ReadZipSource(target);
    } else {
        ADD_FAILURE() << "cannot write the archive";
        zip_discard(archive);
    }
    zip_source_free(target);
    return out;
}

// A game of four paying symbols and a wild, with pictures and a background, around `data`.
inline GameBundleBuilder PicturedGame(std::string folder = "root/game/") {
    GameBundleBuilder game(std::move(folder));
    game.Avatars({"a1", "a2", "a3", "a4", "wild"}).Picture("background-1.png");
    return game;
}

inline std::vector<BadBundle> BadBundles() {
    using Reason = GameBundleCheck::Reason;
    std::string garbage = "a1";
    for (int i = 0; i < 64; ++i) {
        garbage.push_back(static_cast<char>((i * 37 + 11) % 256));
    }
    const std::vector<uint8_t> inner = PicturedGame().Data("a1\na2\na3\na4\nWILD\n").Build();
    return {
        {"no data file", PicturedGame().Build(), Reason::Missing, "no DATA.txt in root/game/"},
        {"an empty data file", PicturedGame().Data("").Build(), Reason::Damaged, "DATA.txt is empty"},
        {"a data file of blank lines", PicturedGame().Data("\n  \r\n\t\n").Build(), Reason::Damaged,
         "DATA.txt is empty"},
        {"a data file of garbage", PicturedGame().Data(garbage).Build(), Reason::Damaged, "is not text"},
        {"text without a symbol", PicturedGame().Data("hello\nworld\n").Build(), Reason::Damaged,
         "lists no symbols"},
        {"only special symbols", PicturedGame().Data("WILD\nSCATTER\n").Build(), Reason::Damaged,
         "lists no normal symbol"},
        {"symbols without pay rows", PicturedGame().Data("xa1z\nqa2\n").Build(), Reason::Damaged,
         "no normal symbol has a pay row"},
        {"a data file that is a link",
         WithLink(PicturedGame().Data("../other/DATA.txt"), "root/game/DATA.txt"), Reason::Missing,
         "is a link"},
        {"a data file only inside a nested archive", PicturedGame().Raw("root/game/inner.zip", inner).Build(),
         Reason::Missing, "only inside the archive root/game/inner.zip"},
        {"a first entry outside the game's sub-folders",
         GameBundleBuilder("root/game/")
             .Picture("background-1.png")
             .Avatars({"a1", "a2", "a3", "a4"})
             .Data("a1\na2\na3\na4\n")
             .Build(),
         Reason::Missing, "is not in a sub-folder of the game folder"},
    };
}

}  // namespace nl::test
