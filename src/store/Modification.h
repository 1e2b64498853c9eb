#pragma once

namespace nl {

// What a catalogue entry grants when bought: only Hint (a special offer: coins and golden
// eggs) and Coin (a coin pack) grant anything; the others complete without effect.
enum class Modification { None = 0, Hint = 1, Coin = 2, EXP = 3, OpenLevel = 4 };

inline const char* ModificationName(Modification m) {
    switch (m) {
        case Modification::None:
            return "None";
        case Modification::Hint:
            return "Hint";
        case Modification::Coin:
            return "Coin";
        case Modification::EXP:
            return "EXP";
        case Modification::OpenLevel:
            return "OpenLevel";
    }
    return "None";
}

}  // namespace nl
