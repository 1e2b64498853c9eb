// The stored jackpot claims of the machine, by name.
#include "engine/JackpotClaims.h"

#include <nlohmann/json.hpp>

#include "engine/PendingRecord.h"
#include "platform/base/Random.h"

namespace nl {

namespace {

// 64 random bits as 16 hex digits: a name no other claim has.
std::string NewName() {
    static const char* hex = "0123456789abcdef";
    uint64_t bits = Random::NewSeed();
    std::string name(16, '0');
    // Fills the name from its last digit back, lowest four bits first, so it reads as the number
    // with leading zeros: 0x2f ends in "2f" after fourteen zeros. Testing before the decrement
    // lets the unsigned index stop after 0.
    for (size_t i = 16; i-- > 0; bits >>= 4) {
        name[i] = hex[bits & 15];
    }
    return name;
}

}  // namespace

void JackpotClaims::Load(const std::string& game) {
    claims_.clear();
    const std::optional<nlohmann::json> stored = PendingRecord(kKey).Get();
    if (!stored) {
        return;
    }
    auto list = stored->find("claims");
    if (list == stored->end() || !list->is_array()) {
        return;
    }
    for (const auto& c : *list) {
        // An entry without a text id is skipped, since claims are found and removed by id.
        if (c.is_object() && c.contains("id") && c["id"].is_string()) {
            claims_.push_back(
                {c["id"].get<std::string>(), c.value("game", game), c.value("spin", int64_t{0})});
        }
    }
}

// The reference points into claims_, so use it before the next Add, Remove or Load.
const JackpotClaims::Claim& JackpotClaims::Add(const std::string& game, int64_t spin) {
    claims_.push_back({NewName(), game, spin});
    Store();
    return claims_.back();
}

// Returns a copy, which stays usable after the claim is removed from the list.
std::optional<JackpotClaims::Claim> JackpotClaims::Find(const std::string& id) const {
    for (const Claim& c : claims_) {
        if (c.id == id) {
            return c;
        }
    }
    return std::nullopt;
}

void JackpotClaims::Remove(const std::string& id) {
    std::erase_if(claims_, [&](const Claim& c) { return c.id == id; });
    Store();
}

void JackpotClaims::Store() const {
    // With the last claim gone the record is cleared rather than kept with an empty list.
    if (claims_.empty()) {
        PendingRecord(kKey).Clear();
        return;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const Claim& c : claims_) {
        list.push_back({{"id", c.id}, {"game", c.game}, {"spin", c.spin}});
    }
    PendingRecord(kKey).Put({{"claims", std::move(list)}});
}

}  // namespace nl
