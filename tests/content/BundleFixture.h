#pragma once

// Small game bundles for tests: a game folder with DATA.txt, tiny PNG pictures and short WAV
// sounds, as archive bytes, as an opened ContentBundle, or written out as a folder on disk.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/assets/ContentBundle.h"
#include "platform/assets/ZipFixture.h"
#include "platform/base/Picture.h"

namespace nl::test {

// A 4 x 4 PNG of one colour (0xRRGGBBAA).
inline std::vector<uint8_t> TinyPng(uint32_t colour = 0x3366CCFF) {
    Picture picture(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            picture.SetPixel(x, y, colour);
        }
    }
    return picture.EncodePng();
}

// A temporary folder under /tmp, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/ninelines-test-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
            return;
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// Builds a game bundle. Entries keep the order they are added in, and the data file, when
// given, comes last; the game takes its folder from the first entry, so add a file of a
// sub-folder (such as avatar/a1.png) first unless the test is about a misplaced one.
class GameBundleBuilder {
public:
    // `gameFolder` is the game folder inside the archive, with its trailing "/".
    explicit GameBundleBuilder(std::string gameFolder = "root/game/") : folder_(std::move(gameFolder)) {}

    const std::string& Folder() const { return folder_; }

    // A picture at game folder + path ("avatar/a1.png").
    GameBundleBuilder& Picture(const std::string& path, uint32_t colour = 0x3366CCFF) {
        return Raw(folder_ + path, TinyPng(colour));
    }
    // Still pictures avatar/<name>.png for each name.
    GameBundleBuilder& Avatars(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            Picture("avatar/" + name + ".png");
        }
        return *this;
    }
    GameBundleBuilder& Sound(const std::string& path) { return Raw(folder_ + path, TinyWav()); }
    GameBundleBuilder& Text(const std::string& path, std::string_view text) {
        return Raw(folder_ + path, Bytes(text));
    }
    // Any entry by its full name, inside the game folder or not.
    GameBundleBuilder& Raw(std::string name, std::vector<uint8_t> bytes) {
        entries_.emplace_back(std::move(name), std::move(bytes));
        return *this;
    }
    // The data file's text; written as game folder + "DATA.txt" after every other entry.
    GameBundleBuilder& Data(std::string text) {
        data_ = std::move(text);
        hasData_ = true;
        return *this;
    }

    std::vector<std::pair<std::string, std::vector<uint8_t>>> Entries() const {
        auto all = entries_;
        if (hasData_) {
            all.emplace_back(folder_ + "DATA.txt", Bytes(data_));
        }
        return all;
    }

    std::vector<uint8_t> Build() const {
        ZipBuilder zip;
        for (auto& [name, bytes] : Entries()) {
            zip.Add(name, bytes);
        }
        return zip.Build();
    }

    ContentBundlePtr Open() const {
        std::string error;
        ContentBundlePtr bundle = ContentBundle::Open(Build(), &error);
        EXPECT_NE(bundle, nullptr) << error;
        return bundle;
    }

    // Writes every entry as a file under `dir` (entry "fruits/avatar/a1.png" becomes
    // dir/fruits/avatar/a1.png). Entry names are the test's own.
    void WriteFiles(const std::string& dir) const {
        for (auto& [name, bytes] : Entries()) {
            std::filesystem::path path = std::filesystem::path(dir) / name;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                ADD_FAILURE() << "cannot write " << path;
            }
        }
    }

    // A complete small game: normal symbols a1..aN, a wild with three frames, a scatter and a
    // bonus, each with a still picture, a background and a win sound for a1.
    static GameBundleBuilder Standard(int normals = 9, std::string gameFolder = "root/game/") {
        GameBundleBuilder game(std::move(gameFolder));
        std::string data;
        std::vector<std::string> names;
        for (int i = 1; i <= normals; ++i) {
            names.push_back("a" + std::to_string(i));
            data += names.back() + "\n";
        }
        names.insert(names.end(), {"wild", "scatter", "bonus"});
        data += "WILD-3\nSCATTER\nBONUS\n";
        game.Avatars(names);
        for (int i = 1; i <= 3; ++i) {
            game.Picture("wild-" + std::to_string(i) + ".png");
        }
        game.Picture("background-1.png").Sound("sounds/a1.wav").Data(data);
        return game;
    }

private:
    std::string folder_;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries_;
    std::string data_;
    bool hasData_ = false;
};

}  // namespace nl::test
