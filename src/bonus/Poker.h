#pragma once

#include <cstdint>
#include <string>

#include "platform/assets/Sprite.h"

namespace nl {

// The suit of a card face.
enum class PokerType : int32_t { Diamonds = 0, Hearts = 1, Spade = 2, Clubs = 3 };

// One card face of the risk game: its suit and its picture.
class Poker {
public:
    PokerType pokerType = PokerType::Diamonds;
    SpritePtr sprite;

    // The suit a picture's name gives: the words "Diamonds", "Hearts", "Spade" and "Clubs" are
    // looked for in that order, case-sensitive, a later one winning; with none, Diamonds.
    static PokerType SuitOf(const std::string& name);
    // Red or black: diamonds and hearts are red.
    static bool IsRed(PokerType type) { return type == PokerType::Diamonds || type == PokerType::Hearts; }
};

}  // namespace nl
