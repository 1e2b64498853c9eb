#pragma once

#include <functional>

#include "platform/base/Coins.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace nl {

// Whoever holds the live coin balance now: a game scene's machine or the lobby's balance. The
// scene set-up registers one with the store; its hooks are used only while `owner` lives, and
// without a live owner the store pays into the stored balance.
struct BalanceOwner {
    Ref<Component> owner;
    std::function<Coins()> balance;
    // Adds coins (the owner shows them and writes the stored balance).
    std::function<void(Coins coins)> add;
    // The player has bought coins: the owner's own copy of the spin count becomes -1.
    std::function<void()> markBuyer;
    // Golden eggs bought now; true when the owner took them (the lobby's egg panel). Eggs not
    // taken stay kept by the store.
    std::function<bool(int eggs)> takeEggs;

    bool Live() const { return owner.Get() != nullptr && balance && add; }
};

}  // namespace nl
