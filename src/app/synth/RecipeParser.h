#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "app/synth/SoundRecipe.h"

namespace nl::synth {

// Reads sound recipes: any number of sounds, each a "sound" line followed by its voices and
// echoes (the format is described in synth_main.cpp, the program's usage). Every sound is
// checked in full; the first fault ends the reading with its line and reason.
class RecipeParser {
public:
    struct Error {
        int line = 0;
        std::string text;
    };

    // The sounds of `in`, in order; nothing and `error` on the first bad line.
    static std::optional<std::vector<Sound>> Parse(std::istream& in, Error& error);
    // The sounds of the file `path`; nothing and "path:line: reason" (or why the file cannot be
    // read) in `error`.
    static std::optional<std::vector<Sound>> Load(const std::string& path, std::string& error);
};

}  // namespace nl::synth
