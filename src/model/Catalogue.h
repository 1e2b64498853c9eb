#pragma once

#include <cstdint>
#include <string_view>

namespace nl {

// The facts about the coin store that the game and the store both read, written once: which
// packs only the lobby offers and what a watched rewarded video pays.
class Catalogue {
public:
    Catalogue() = delete;

    // Coins a rewarded video pays, in a game scene and in the lobby alike.
    static constexpr int64_t kVideoCoins = 300;

    // The small packs the lobby offers and a game scene's own pack list leaves out.
    static bool LobbyOnly(std::string_view productId) {
        return productId == "com.slots.credit07" || productId == "com.slots.credit08";
    }
    // Whether a game scene lists a catalogue entry among its coin packs.
    static bool InGameList(std::string_view productId, bool isCoinPack) {
        return isCoinPack && !LobbyOnly(productId);
    }
};

}  // namespace nl
