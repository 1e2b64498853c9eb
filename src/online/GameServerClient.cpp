/*
 * Builds the requests the game sends to its server and turns the replies into plain values. A
 * caller posts, polls the request or awaits WaitDone, then hands the same request to the matching
 * reader. The readers test IsDone first, so reading too early gives the same empty result as a
 * failure. Between calls the code keeps the shared registration request and the random source for
 * identifiers. The device secret is only read from Prefs here; storing what ReadSecret returns is
 * left to the caller, and later forms carry it from then on.
 */
#include "online/GameServerClient.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>

#include "model/BalanceStore.h"
#include "model/JackpotService.h"
#include "platform/base/Format.h"
#include "platform/base/PercentEncoding.h"
#include "platform/system/Prefs.h"

namespace nl {

// All trailing slashes of the base go and one is put back if the path lacks it: "base//" with "x"
// gives "base/x". An empty path gives the base with a single "/".
std::string GameServerClient::Address(std::string_view baseUrl, std::string_view path) {
    while (!baseUrl.empty() && baseUrl.back() == '/') {
        baseUrl.remove_suffix(1);
    }
    std::string out(baseUrl);
    if (path.empty() || path.front() != '/') {
        out += '/';
    }
    out += path;
    return out;
}

std::string GameServerClient::ExpAsInteger(const std::string& stored) {
    double v = Format::ParseDouble(stored);
    // 2^63 is exact as a double, unlike INT64_MAX; anything at or past it is pinned.
    constexpr double kTop = 9223372036854775808.0;
    // Converting a double outside the int64_t range is undefined in C++, so both ends are handled
    // before the cast below.
    if (v >= kTop) {
        return std::to_string(std::numeric_limits<int64_t>::max());
    }
    // Strictly less, because -2^63 itself fits in int64_t and may go through the cast.
    if (v < -kTop) {
        return std::to_string(std::numeric_limits<int64_t>::min());
    }
    return std::to_string(static_cast<int64_t>(std::trunc(v)));
}

// The player's values are read from the store at the moment of the call, so a changed name or
// level must be stored before the form is built.
GameServerClient::Fields GameServerClient::RecordFields(const std::string& type, const std::string& game,
                                                        const std::string& device, ExpText exp) {
    std::string storedExp = Prefs::GetString("playerEXP", "0");
    Fields fields = {
        {"type", type},
        {"game", game},
        {"name", Prefs::GetString("playerName", "PLAYER")},
        {"device", device},
        {"exp", exp == ExpText::Integer ? ExpAsInteger(storedExp) : storedExp},
        {"level", std::to_string(Prefs::GetInt("playerLevel", 1))},
        {"credit", BalanceStore::Text()},
        {"avatar", Prefs::GetString("playerAvatar", "-1")},
    };
    // Before registration the field is left out altogether rather than sent empty.
    if (std::string secret = StoredSecret(); !secret.empty()) {
        fields.emplace_back("secret", std::move(secret));
    }
    return fields;
}

std::string GameServerClient::StoredSecret() {
    return Prefs::GetString(kSecretKey, "");
}

WebRequestPtr GameServerClient::PostRegister(std::string_view baseUrl, const std::string& device) {
    return WebRequest::PostForm(Address(baseUrl, kRegisterPath), {{"device", device}});
}

// One slot holds the latest registration, and asking with another server or device replaces it. A
// pending request is handed out again as it is; a finished one only if ReadSecret finds a secret
// in it, so a failed or refused registration leads to a new post on the next call.
WebRequestPtr GameServerClient::Registration(std::string_view baseUrl, const std::string& device) {
    struct Shared {
        std::string url;
        std::string device;
        WebRequestPtr request;
    };
    static Shared shared;
    const std::string url(baseUrl);
    if (shared.request && shared.url == url && shared.device == device &&
        (!shared.request->IsDone() || ReadSecret(*shared.request))) {
        return shared.request;
    }
    shared = {url, device, PostRegister(baseUrl, device)};
    return shared.request;
}

std::optional<std::string> GameServerClient::ReadSecret(const WebRequest& request) {
    if (!request.IsDone() || request.Failed() || request.Status() != 200) {
        return std::nullopt;
    }
    std::string text = request.Text();
    // The form the server makes: 64 hexadecimal digits, nothing else.
    if (text.size() != 64 || text.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return std::nullopt;
    }
    return text;
}

WebRequestPtr GameServerClient::PostRecord(std::string_view baseUrl, Fields fields) {
    return WebRequest::PostForm(Address(baseUrl, kRecordPath), std::move(fields));
}

// A pending or failed request and a board without rows all come back as an empty list, so a caller
// that must tell them apart has to ask the request itself.
std::vector<UserRank> GameServerClient::ReadBoard(const WebRequest& request) {
    if (!request.IsDone() || request.Failed()) {
        return {};
    }
    return JsonHelper::FromJson<UserRank>(request.Text());
}

GameServerClient::Fields GameServerClient::JackpotFields(const std::string& game, Coins add, bool isJackpot,
                                                         const std::string& id) {
    Fields fields = {
        {"name", game},
        {"add", add.ToString()},
        {"isJackpot", isJackpot ? "True" : "False"},
    };
    // The same identifier goes under a different name by direction, and an empty one adds no
    // field. A repeat has to pass the same id again, since nothing here remembers it.
    if (!id.empty()) {
        fields.emplace_back(isJackpot ? "claimId" : "addId", id);
    }
    return fields;
}

WebRequestPtr GameServerClient::PostJackpot(std::string_view baseUrl, const std::string& game, Coins add,
                                            bool isJackpot, const std::string& id) {
    return WebRequest::PostForm(Address(baseUrl, kJackpotPath), JackpotFields(game, add, isJackpot, id));
}

std::string GameServerClient::NewExchangeId() {
    // A source of its own: the game's seeded sequences (a spin's draws) are not consumed.
    static std::mt19937_64 source{(static_cast<uint64_t>(std::random_device{}()) << 32) ^
                                  std::random_device{}()};
    static std::mutex mutex;
    static const char* hex = "0123456789abcdef";
    uint64_t bits = 0;
    {
        // The lock covers only the draw from the shared generator; the digits are made from a
        // local copy.
        std::lock_guard<std::mutex> lock(mutex);
        bits = source();
    }
    std::string id(16, '0');
    // Fills from the last digit, four bits at a time, so 16 digits use up the 64 bits and small
    // values keep their leading zeros: 0x2A ends in "002a". The test comes before the decrement,
    // which lets the unsigned index reach 0 and stop.
    for (size_t i = 16; i-- > 0; bits >>= 4) {
        id[i] = hex[bits & 15];
    }
    return id;
}

Coins GameServerClient::ReadJackpot(const WebRequest& request) {
    if (!request.IsDone() || request.Failed()) {
        return Coins();
    }
    // A pool is never below zero: a negative or unreadable reply would take coins from the player.
    return JackpotService::ReadPool(request.Text());
}

WebRequestPtr GameServerClient::PostAvatar(std::string_view baseUrl, const std::string& game,
                                           const std::string& device, std::vector<uint8_t> jpeg) {
    WebRequest::FilePart file;
    file.fieldName = "fileUpload";
    file.fileName = device + ".jpg";
    // Left empty: the form's own default type for a file part.
    file.contentType = "";
    file.bytes = std::move(jpeg);
    Fields fields = {{"game", game}, {"device", device}};
    if (std::string secret = StoredSecret(); !secret.empty()) {
        fields.emplace_back("secret", std::move(secret));
    }
    return WebRequest::PostMultipart(Address(baseUrl, kUploadPath), std::move(fields), std::move(file));
}

// The comparison is exact, so "done" or "Done" followed by a line break counts as not accepted.
bool GameServerClient::UploadAccepted(const WebRequest& request) {
    return request.IsDone() && !request.Failed() && request.Text() == "Done";
}

std::string GameServerClient::EncodeSegment(std::string_view text) {
    return PercentEncoding::Encode(text);
}

std::string GameServerClient::AvatarAddress(std::string_view baseUrl, std::string_view game,
                                            std::string_view avatar) {
    // Dots are unreserved, so "." and ".." would pass encoding unchanged and, as a whole
    // segment, step out of the folder; their dots are encoded. The avatar's segment always
    // ends in ".jpg", so it can never be one of them.
    std::string path = kAvatarPath;
    // The game is compared before encoding. A game ".." with avatar "7" gives the path
    // "/PHP/avatars/%2E%2E/7.jpg", while a "/" inside a name becomes "%2F" and opens no further
    // segment.
    path += game == "." ? "%2E" : game == ".." ? "%2E%2E" : EncodeSegment(game);
    path += '/';
    path += EncodeSegment(avatar);
    path += ".jpg";
    return Address(baseUrl, path);
}

WebRequestPtr GameServerClient::GetAvatar(std::string_view baseUrl, std::string_view game,
                                          std::string_view avatar) {
    // Callers must be ready for a null request; ItemRank starts no download then.
    if (avatar.empty() || avatar == "-1") {
        return nullptr;
    }
    return WebRequest::Get(AvatarAddress(baseUrl, game, avatar));
}

// The pointer is taken by value so that the suspended routine holds its own copy across the waits.
// A null request ends it at once.
Routine GameServerClient::WaitDone(WebRequestPtr request) {
    while (request && !request->IsDone()) {
        co_await Wait(0.1);
    }
}

std::optional<int> GameServerClient::ParseInteger(std::string_view text) {
    // std::from_chars accepts a leading "-" but no "+", so the plus is removed by hand. The second
    // check stops "+-5" from then being read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Text left over after the digits, as in "12a", a lone "+" and a value beyond int all give
    // nothing. ItemRank takes that result to mean the name of an uploaded picture.
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace nl
