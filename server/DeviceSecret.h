#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/GameStore.h"

namespace nl {

// The proofs of the leaderboard exchange. A device proves a row is its own with a secret the
// server handed it (or it brought once, for a row older than the secrets); the server keeps
// only a salted SHA-256 of it and compares in constant time. A row is shown to others under
// a public identifier, an HMAC-SHA256 of the device identifier under the store's board key,
// which nobody without that key can link back to a device. Nothing here logs a secret.
class DeviceSecret {
public:
    // The length of a secret the server makes (64 hex digits, 256 random bits), and the
    // shortest one it takes from a device.
    static constexpr size_t kLength = 64;
    static constexpr size_t kMinLength = 32;

    // `bytes` random bytes from the kernel, as lower-case hex; nothing when none can be had.
    static std::optional<std::string> RandomHex(size_t bytes);
    // A new secret; nothing when the kernel gives no random bytes.
    static std::optional<std::string> NewSecret();
    // Whether a device's secret has the form of one: kMinLength to kLength of A-Z a-z 0-9 _ -.
    static bool IsWellFormed(std::string_view secret);
    // What the store keeps of a secret: a fresh salt and the SHA-256 of salt and secret.
    static std::optional<DeviceCredential> Protect(std::string_view secret);
    // Whether the secret is the one the credential was made from; the hashes are compared in
    // constant time.
    static bool Matches(const DeviceCredential& credential, std::string_view secret);
    // The row's name on the board and in avatar addresses: 32 hex digits of
    // HMAC-SHA256(boardKey, device).
    static std::string PublicId(std::string_view boardKey, std::string_view device);
    // HMAC-SHA256 (RFC 2104) as 64 hex digits.
    static std::string HmacHex(std::string_view key, std::string_view message);
    // Equal lengths and bytes, in a time that depends on the length only.
    static bool ConstantTimeEqual(std::string_view a, std::string_view b);
};

}  // namespace nl
