#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/UserRank.h"
#include "platform/base/Coins.h"
#include "platform/core/Routine.h"
#include "platform/net/WebRequest.h"

namespace nl {

// The four exchanges with the game server, as requests the caller's routine polls. Every
// address is the configured server base (scheme and host, with or without a trailing "/")
// followed by a fixed path. Numbers always go on the wire with a decimal point, whatever the
// C locale says, because the server reads them that way.
class GameServerClient {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    static constexpr const char* kRecordPath = "/PHP/Control.php";
    static constexpr const char* kJackpotPath = "/PHP/jackpot.php";
    static constexpr const char* kUploadPath = "/PHP/uploadPNG.php";
    static constexpr const char* kAvatarPath = "/PHP/avatars/";
    static constexpr const char* kRegisterPath = "/PHP/register.php";
    // The store key of the secret the server handed this device; every record and upload
    // carries it (as "secret") once it is there.
    static constexpr const char* kSecretKey = "deviceSecret";

    // How the "exp" field is written: the leaderboard reads the stored experience as a number
    // and sends it cut to a whole 64-bit value; the menu sends the stored text as it is.
    enum class ExpText { Integer, AsStored };

    // base + path, without doubling the "/" between them.
    static std::string Address(std::string_view baseUrl, std::string_view path);

    // The player-record form ("getrank" or "update"), in wire order, from the stored
    // "playerName", "playerEXP", "playerLevel", "mm" and "playerAvatar", and the stored secret
    // last when there is one.
    static Fields RecordFields(const std::string& type, const std::string& game, const std::string& device,
                               ExpText exp = ExpText::Integer);
    static WebRequestPtr PostRecord(std::string_view baseUrl, Fields fields);
    // The rows of a "getrank" reply; none for a failed request or a reply that is not the
    // wrapped list.
    static std::vector<UserRank> ReadBoard(const WebRequest& request);

    // The jackpot form: the pool of `game`, a contribution and whether the pool is claimed;
    // an exchange with an identifier adds it last, as "claimId" for a claim and "addId" for a
    // contribution, so that a server that knows it pays or counts a repeat once.
    static Fields JackpotFields(const std::string& game, Coins add, bool isJackpot,
                                const std::string& id = "");
    static WebRequestPtr PostJackpot(std::string_view baseUrl, const std::string& game, Coins add,
                                     bool isJackpot, const std::string& id = "");
    // A fresh identifier for one exchange: 16 hexadecimal digits.
    static std::string NewExchangeId();
    // The pool in the reply; 0 when the request failed or the reply is not a finite number
    // above zero, so a broken reply can never take coins from the player.
    static Coins ReadJackpot(const WebRequest& request);

    // The device's registration: the server answers a new secret once.
    static WebRequestPtr PostRegister(std::string_view baseUrl, const std::string& device);
    // The one registration of this device at this server that every part of the game waits on:
    // the request on its way, or the answered one that carried the secret, else a new request.
    // Two parts asking at once would otherwise send two, and the second would be refused.
    static WebRequestPtr Registration(std::string_view baseUrl, const std::string& device);
    // The secret in a registration's reply; nothing for a failed or refused one.
    static std::optional<std::string> ReadSecret(const WebRequest& request);
    // The stored secret, "" before the server handed one.
    static std::string StoredSecret();

    // The avatar upload: a JPEG sent as the file part "fileUpload" named device + ".jpg", with
    // the stored secret as the part "secret" when there is one.
    static WebRequestPtr PostAvatar(std::string_view baseUrl, const std::string& game,
                                    const std::string& device, std::vector<uint8_t> jpeg);
    // True only for the exact reply "Done" of a request that did not fail.
    static bool UploadAccepted(const WebRequest& request);

    // Where an uploaded avatar is served; game and avatar each become one encoded segment.
    static std::string AvatarAddress(std::string_view baseUrl, std::string_view game,
                                     std::string_view avatar);
    // Nothing for "" and "-1", which name no uploaded picture.
    static WebRequestPtr GetAvatar(std::string_view baseUrl, std::string_view game, std::string_view avatar);

    // Waits for the request, looking every 0.1 s (the first look at once); no time-out, no
    // retry: a request that never ends keeps its routine waiting.
    static Routine WaitDone(WebRequestPtr request);

    // Every byte except the unreserved ones as %XX, so the text stays one path segment.
    static std::string EncodeSegment(std::string_view text);
    // A whole-number text (optional sign, digits, no spaces) within 32 bits; nothing otherwise.
    static std::optional<int> ParseInteger(std::string_view text);
    // The stored experience text cut to a whole number: "1234.9" gives "1234", text that does not
    // read as a number gives "0", values past the 64-bit range stop at its ends.
    static std::string ExpAsInteger(const std::string& stored);
};

}  // namespace nl
