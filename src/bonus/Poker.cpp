/*
 * Reads a card's suit from its picture's name by substring search.
 */
#include "bonus/Poker.h"

namespace nl {

PokerType Poker::SuitOf(const std::string& name) {
    PokerType type = PokerType::Diamonds;
    const struct {
        const char* word;
        PokerType type;
    } words[] = {{"Diamonds", PokerType::Diamonds},
                 {"Hearts", PokerType::Hearts},
                 {"Spade", PokerType::Spade},
                 {"Clubs", PokerType::Clubs}};
    // The loop runs on after a match, so "Hearts_Clubs" is first Hearts and ends as Clubs.
    for (const auto& w : words) {
        if (name.find(w.word) != std::string::npos) {
            type = w.type;
        }
    }
    return type;
}

}  // namespace nl
