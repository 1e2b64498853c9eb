#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nl {

// The jackpot claims sent and not yet paid, by name, as stored under "claimPending"
// ({"claims": [{"id", "game", "spin"}]}): a claim is stored with the settlement of its spin,
// sent after that commit, sent again under the same name until a server answers, and removed
// in the commit that pays its pool, so a kill neither loses a claim nor pays one twice.
class JackpotClaims {
public:
    static constexpr const char* kKey = "claimPending";

    struct Claim {
        std::string id;    // 64 random bits as 16 hex digits
        std::string game;  // the pool claimed
        int64_t spin = 0;  // the spin that claimed it (0: a window set by hand)
    };

    // The claims stored by an earlier run; `game` stands in for a claim stored without one.
    void Load(const std::string& game);
    // A new claim under a fresh name, stored at once (inside the settlement's commit).
    const Claim& Add(const std::string& game, int64_t spin);
    std::optional<Claim> Find(const std::string& id) const;
    // Removes a paid claim and stores the rest (inside the commit that pays it).
    void Remove(const std::string& id);
    const std::vector<Claim>& All() const { return claims_; }

private:
    void Store() const;
    std::vector<Claim> claims_;
};

}  // namespace nl
