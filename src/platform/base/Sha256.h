#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nl {

// SHA-256 (FIPS 180-4) of a byte string, as 64 lower-case hex digits: the identity of a
// downloaded bundle, the same text `sha256sum` prints, so a content list can name it.
class Sha256 {
public:
    static std::string Hex(std::span<const uint8_t> bytes);
    // 64 hex digits, either case.
    static bool IsHex(const std::string& text);
};

}  // namespace nl
