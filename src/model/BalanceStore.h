#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Coins.h"

namespace nl {

// The one reader and writer of the persisted coin balance "mm". Every holder of the balance (a
// game scene's wallet, the lobby, a bonus payout, a store grant, the simulator, the record the
// game server is sent) goes through here, so the key, its text and its default exist once.
//
// The balance is written as its exact decimal ("999999999999999.5", never an exponent) and read
// back exactly; texts written by earlier versions ("1E+15", "10000000", 15 significant digits)
// still read. A text that is not an amount ("NaN", "abc", "", "inf", a negative amount) is never
// taken as 0 in silence: it is copied to "mm.unreadable" for a person to look at, the balance
// reads 0, and a notice waits in the store until a scene that can show it takes it, whichever
// scene happened to read the balance first.
class BalanceStore {
public:
    static constexpr const char* kKey = "mm";
    static constexpr const char* kUnreadableKey = "mm.unreadable";
    static constexpr const char* kNoticeKey = "mm.unreadableNotice";

    // What a new player starts with.
    static Coins NewPlayer() { return Coins::Whole(10'000'000); }

    struct Reading {
        Coins balance;
        bool setAside = false;  // the stored text could not be read and was kept aside
    };
    // The stored balance; a missing entry reads NewPlayer().
    static Reading Load();
    // Load().balance.
    static Coins Stored() { return Load().balance; }
    // Writes the balance (never below 0) as exact decimal text and flushes the store.
    static void Store(Coins balance);
    // Told of every change Store makes (the balance before and after), inside the same commit,
    // so whoever keeps account of the coins (the wallet's report to the server) writes its
    // entry with the balance or not at all.
    static inline std::function<void(Coins before, Coins after)> onStore;
    // Whether a kept-aside balance waits to be told; TakeNotice also clears it (once shown).
    static bool NoticePending();
    static bool TakeNotice();
    // The stored text exactly as stored, as the game server is sent it ("credit"); "0" when no
    // balance was ever stored.
    static std::string Text();

    // An amount text as the balance has ever been written; nothing for anything else.
    static std::optional<Coins> Parse(std::string_view text);
};

}  // namespace nl
