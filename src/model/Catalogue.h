#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace nl {

// The facts about the coin store that the game scene, the lobby and the store all read, written
// once: which packs a player is offered, in which order, and what a watched rewarded video pays.
class Catalogue {
public:
    Catalogue() = delete;

    // Coins a rewarded video pays, in a game scene and in the lobby alike: ten spins of the
    // least total bet there is (5,000 a line on all nine lines), so a player at 0 coins can play
    // on at the game's own line count.
    static constexpr int64_t kVideoCoins = 450'000;

    // The packs both stores show, cheapest first: the coin ladder from $0.99 to $99.99 with the
    // two golden-egg offers at their prices. The store's other products stay purchasable (a
    // purchase made earlier is still delivered and granted) but are not offered.
    static constexpr std::array<std::string_view, 8> kShown = {
        "com.slots.credit01", "com.slots.credit09", "com.slots.credit02", "com.slots.credit16",
        "com.slots.credit03", "com.slots.credit04", "com.slots.credit05", "com.slots.credit06"};
};

}  // namespace nl
