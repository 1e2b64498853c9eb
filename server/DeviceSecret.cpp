// Device secrets, their stored form and the public identifiers of board rows.
#include "server/DeviceSecret.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/Sha256.h"

namespace nl {

namespace {

constexpr const char* kHexDigits = "0123456789abcdef";
constexpr size_t kSaltBytes = 16;
constexpr size_t kPublicIdDigits = 32;

std::string Hex(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(kHexDigits[b >> 4]);
        out.push_back(kHexDigits[b & 15]);
    }
    return out;
}

// Reads lower-case hex digits only; any other character counts as 0 without an error, so this
// suits hash output, not outside input.
int Nibble(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0;
}

// The 32 bytes of SHA-256 of the text.
std::array<uint8_t, 32> Digest(std::span<const uint8_t> bytes) {
    const std::string hex = Sha256::Hex(bytes);
    std::array<uint8_t, 32> out{};
    for (size_t i = 0; i < out.size(); ++i) {
        // Two digits make one byte: "a3" becomes 10 << 4 | 3 = 163.
        out[i] = static_cast<uint8_t>(Nibble(hex[2 * i]) << 4 | Nibble(hex[2 * i + 1]));
    }
    return out;
}

// The span borrows the text, so the string behind it must outlive the hashing; callers pass named
// locals or their own parameters.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::optional<std::string> DeviceSecret::RandomHex(size_t bytes) {
    std::vector<uint8_t> buffer(bytes);
    size_t filled = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from `filled` until the buffer is full. Any other failure gives nothing, never a
    // partly filled value.
    while (filled < bytes) {
        const ssize_t got = getrandom(buffer.data() + filled, bytes - filled, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        filled += static_cast<size_t>(got);
    }
    return Hex(buffer);
}

std::optional<std::string> DeviceSecret::NewSecret() {
    // Each byte becomes two hex digits, so 32 random bytes give the 64 characters of kLength.
    return RandomHex(kLength / 2);
}

bool DeviceSecret::IsWellFormed(std::string_view secret) {
    if (secret.size() < kMinLength || secret.size() > kLength) {
        return false;
    }
    for (char c : secret) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::optional<DeviceCredential> DeviceSecret::Protect(std::string_view secret) {
    std::optional<std::string> salt = RandomHex(kSaltBytes);
    if (!salt) {
        return std::nullopt;
    }
    // The salt is hashed as its 32 hex characters, not as 16 raw bytes, and comes before the
    // secret. Matches has to join them in the same way, and changing either would make the stored
    // credentials stop matching.
    const std::string salted = *salt + std::string(secret);
    return DeviceCredential{*salt, Sha256::Hex(Bytes(salted))};
}

bool DeviceSecret::Matches(const DeviceCredential& credential, std::string_view secret) {
    const std::string salted = credential.salt + std::string(secret);
    return ConstantTimeEqual(Sha256::Hex(Bytes(salted)), credential.hash);
}

std::string DeviceSecret::HmacHex(std::string_view key, std::string_view message) {
    constexpr size_t kBlock = 64;
    std::array<uint8_t, kBlock> padded{};
    // A key longer than a block is replaced by its 32-byte digest; one of up to 64 bytes is used
    // as it is. The rest of `padded` stays zero, as HMAC requires.
    if (key.size() > kBlock) {
        const auto digest = Digest(Bytes(key));
        std::copy(digest.begin(), digest.end(), padded.begin());
    } else {
        std::copy(key.begin(), key.end(), padded.begin());
    }
    std::vector<uint8_t> inner(kBlock + message.size());
    for (size_t i = 0; i < kBlock; ++i) {
        inner[i] = padded[i] ^ 0x36;
    }
    std::copy(message.begin(), message.end(), inner.begin() + kBlock);
    // The outer hash takes the 32 raw bytes of the inner one, not its hex text, which is why
    // Digest turns the hex back into bytes.
    const auto innerDigest = Digest(inner);
    std::vector<uint8_t> outer(kBlock + innerDigest.size());
    for (size_t i = 0; i < kBlock; ++i) {
        outer[i] = padded[i] ^ 0x5c;
    }
    std::copy(innerDigest.begin(), innerDigest.end(), outer.begin() + kBlock);
    return Sha256::Hex(outer);
}

std::string DeviceSecret::PublicId(std::string_view boardKey, std::string_view device) {
    // Keeps the first 32 of the 64 digits, 128 bits. The same key and device always give the same
    // identifier, so a changed board key would rename every row.
    return HmacHex(boardKey, device).substr(0, kPublicIdDigits);
}

bool DeviceSecret::ConstantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Differences are gathered with OR and tested only after the last byte, so the time does not
    // show where the first mismatch lies. 'a' against 'c' leaves 0x61 ^ 0x63 = 2, which no later
    // byte can clear. Volatile keeps the compiler from ending the loop early.
    volatile unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

}  // namespace nl
