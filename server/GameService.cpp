/*
 * Answers the game's HTTP requests by turning form text into checked values and handing them to
 * the game store and the avatar store. Register binds one handler to each route, and the four
 * handlers that take a form follow one path: read the fields, refuse bad input with 400, then
 * touch storage. Record and upload requests also pass the rate limits and the device's secret
 * check before they write anything. The board and the picture files share one naming scheme, a
 * public identifier derived from the store's board key and the device, so both sides must compute
 * it the same way. Helpers that return false for a request have already filled in the response,
 * and the handler then just returns.
 */
#include "server/GameService.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "model/UserRank.h"
#include "platform/base/Format.h"
#include "platform/base/JsonHelper.h"
#include "server/DeviceSecret.h"
#include "server/FormFields.h"
#include "server/WalletStore.h"

namespace nl {

namespace {

constexpr const char* kText = "text/plain; charset=utf-8";
// Room in an upload's body for its form fields and multipart framing, beside the picture.
constexpr size_t kUploadFraming = 16u << 10;
// The jackpot form's optional fields that make a claim, and a contribution, safe to repeat.
constexpr const char* kClaimIdField = "claimId";
constexpr const char* kAddIdField = "addId";
// The optional field (or part) of the record and upload forms that proves the device's rows are
// the sender's. A form without it is what a game from before the secrets sends.
constexpr const char* kSecretField = "secret";
// One text serves both a missing and a wrong secret, so the reply does not tell the sender which
// of the two it was.
constexpr const char* kRefusedProof = "this device is registered: its secret is missing or wrong";

void Refuse(HttpResponse& res, int status, const std::string& reason) {
    res.status = status;
    res.SetContent("error: " + reason + "\n", kText);
}

// A storage failure is logged here and answered without its details.
void StorageFailed(HttpResponse& res, const char* exchange, const std::string& error) {
    std::fprintf(stderr, "game-server: %s failed: %s\n", exchange, error.c_str());
    res.status = 503;
    res.SetContent("error: storage unavailable\n", kText);
}

// The one value of a form field. A missing field and a field sent twice are both refused:
// with two values there is no telling which one the client meant.
bool Field(const FormFields& form, const char* name, std::string* value, std::string* why) {
    // On failure `value` keeps what it held and `why` carries the reason, which lets callers chain
    // several fields with && and report the first one that failed.
    const FormFields::Field* field = nullptr;
    if (!form.One(name, &field, why)) {
        return false;
    }
    *value = field->value;
    return true;
}

// A built-in avatar's number: "-1", "3". Anything else names an uploaded picture.
bool IsAvatarNumber(const std::string& avatar) {
    // A leading minus is skipped, and at least one digit must follow: "-" gives i = 1, equal to
    // the size, and "" gives i = 0, also equal to the size, so both are refused. "3-1" fails in
    // the loop at its minus.
    size_t i = !avatar.empty() && avatar[0] == '-' ? 1 : 0;
    if (i == avatar.size()) {
        return false;
    }
    for (; i < avatar.size(); ++i) {
        if (avatar[i] < '0' || avatar[i] > '9') {
            return false;
        }
    }
    return true;
}

// The optional secret of a form: nothing when the form has none; false (with why) when it is
// sent twice or out of form.
bool OptionalSecret(const FormFields& form, const char* what, std::optional<std::string>* secret,
                    std::string* why) {
    // An absent secret is a success that leaves `secret` empty. Authorize depends on that
    // difference: no secret may pass for an unregistered device, while a malformed one must fail
    // the request here rather than count as absent.
    if (!form.Has(kSecretField)) {
        return true;
    }
    const FormFields::Field* field = nullptr;
    if (!form.One(kSecretField, &field, why, what)) {
        return false;
    }
    if (!DeviceSecret::IsWellFormed(field->value)) {
        *why = std::string("\"") + kSecretField + "\" must be " + std::to_string(DeviceSecret::kMinLength) +
               " to " + std::to_string(DeviceSecret::kLength) + " of A-Z a-z 0-9 _ -";
        return false;
    }
    *secret = field->value;
    return true;
}

// Identifiers that pass here become parts of picture paths and of the "game/device" rate limit
// key, so handlers run this check before either use. The number of a built-in avatar such as "-1"
// has to pass as well, since the avatar field goes through the same check.
bool SafeId(const std::string& value, const char* name, std::string* why) {
    if (!AvatarStore::IsSafeSegment(value)) {
        *why = std::string("\"") + name + "\" must be 1 to " + std::to_string(AvatarStore::kMaxSegment) +
               " of A-Z a-z 0-9 _ -";
        return false;
    }
    return true;
}

}  // namespace

GameService::GameService(GameStore& store, AvatarStore& avatars) : GameService(store, avatars, Settings{}) {}

// The limiters and the exact amounts are built from the parameter `settings`, not from the member,
// so they do not depend on the order in which the members are declared. An amount that FromDouble
// cannot convert becomes a default Coins instead of failing the construction.
GameService::GameService(GameStore& store, AvatarStore& avatars, Settings settings)
    : store_(store),
      avatars_(avatars),
      settings_(settings),
      recordsPerDevice_(settings.recordsPerDevice, settings.clock),
      recordsPerAddress_(settings.recordsPerAddress, settings.clock),
      uploadsPerDevice_(settings.uploadsPerDevice, settings.clock),
      uploadsPerAddress_(settings.uploadsPerAddress, settings.clock),
      poolSeed_(Coins::FromDouble(settings.poolSeed).value_or(Coins())),
      maxContribution_(Coins::FromDouble(settings.maxContribution).value_or(Coins())) {}

// Take gives 0 when the turn is granted, otherwise the seconds to wait, which go into both the
// Retry-After header and the text. `key` selects whose turns are counted, while `what` and `per`
// only word the message.
bool GameService::TakeTurn(RateLimiter& limiter, const std::string& key, const char* what, const char* per,
                           const char* metric, HttpResponse& res) const {
    // With the limits off the limiter is not asked at all, so no turn is counted.
    if (!settings_.abuseLimits) {
        return true;
    }
    const int64_t wait = limiter.Take(key);
    if (wait == 0) {
        return true;
    }
    // Starting from a fresh response drops whatever was set on it earlier, so the 429 carries only
    // its own headers and text.
    res = HttpResponse();
    res.status = 429;
    res.refusalKey = metric;
    res.SetHeader("Retry-After", std::to_string(wait));
    res.SetContent(std::string("error: too many ") + what + " from this " + per + "; try again in " +
                       std::to_string(wait) + " s\n",
                   kText);
    return false;
}

std::optional<size_t> GameService::MovePicturesToPublicIds(std::string* error) {
    // The records are asked for only once the key is there, so the single test below covers a
    // failure of either call, with `error` filled by the one that failed.
    std::optional<std::string> key = store_.BoardKey(error);
    std::optional<std::vector<PlayerRecord>> records = key ? store_.AvatarsOfRecords(error) : std::nullopt;
    if (!records) {
        return std::nullopt;
    }
    size_t moved = 0;
    for (const PlayerRecord& r : *records) {
        // A built-in avatar has no uploaded file to move, and identifiers that are not safe
        // segments cannot name one in the avatar folder.
        if (IsAvatarNumber(r.avatar) || !AvatarStore::IsSafeSegment(r.game) ||
            !AvatarStore::IsSafeSegment(r.device)) {
            continue;
        }
        // The loaded bytes are not used: the call only tells whether a picture still lies under
        // the device identifier. That is why a second run passes over the pictures the first one
        // moved.
        std::optional<std::vector<uint8_t>> old = avatars_.Load(r.game, r.device);
        if (!old) {
            continue;
        }
        // A failure ends the run without undoing the earlier moves. Running again continues from
        // there, because the moved pictures are no longer found under their old names.
        if (!avatars_.Rename(r.game, r.device, DeviceSecret::PublicId(*key, r.device), error)) {
            return std::nullopt;
        }
        ++moved;
    }
    return moved;
}

// Decodes the name one code point at a time and rejects it at the first bad byte. An empty name
// passes, since the loop never runs and the count stays 0.
bool GameService::IsValidName(std::string_view name, size_t maxLength) {
    size_t codePoints = 0;
    size_t i = 0;
    while (i < name.size()) {
        auto b = static_cast<unsigned char>(name[i]);
        uint32_t cp = 0;
        size_t extra = 0;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            // Lead bytes C0 and C1 are excluded by the range above because they could only start
            // overlong forms of ASCII. For C3 A9 the lead gives 0x03, and the next byte completes
            // it to 0xE9.
            cp = b & 0x1F;
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp = b & 0x0F;
            extra = 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp = b & 0x07;
            extra = 3;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra and must lie inside the text. A two-byte
        // lead at index 4 of a 5-byte name gives 4 + 1 >= 5 and is refused, which keeps the loop
        // below from reading past the end.
        if (extra > 0 && i + extra >= name.size()) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(name[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds its low six bits: E2 82 AC goes from 0x2 to 0x82 to
            // 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        // Refuses the C0 controls, DEL with the C1 controls, and the Unicode line and paragraph
        // separators, so a name cannot break into several lines.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
            return false;
        }
        i += extra + 1;
        ++codePoints;
    }
    // The limit counts code points, not bytes: with a limit of 32, a name of 32 two-byte letters
    // takes 64 bytes and still passes.
    return codePoints <= maxLength;
}

std::optional<int64_t> GameService::ParseCount(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // from_chars would accept a leading minus, so the digits are checked first. Leading zeros are
    // fine: "007" gives 7.
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text of digits alone can still overflow: "9223372036854775808" is one past the int64_t range
    // and comes back as an error, not as a clipped value.
    if (ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> GameService::ParseDecimal(std::string_view text) {
    // from_chars alone would also take "inf", "nan" and hexadecimal-looking text.
    size_t i = 0;
    // Moves the shared position `i` past a run of digits and returns the length of the run, so the
    // steps below read the text from left to right without going back.
    auto digits = [&] {
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i - start;
    };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    size_t whole = digits();
    size_t fraction = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        fraction = digits();
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, while "", "-" and "-."
    // do not.
    if (whole + fraction == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        if (digits() == 0) {
            return std::nullopt;
        }
    }
    // Leftover text means the number is not in this form: for "1,5" the scan stops at the comma
    // with i = 1 while the size is 3.
    if (i != text.size()) {
        return std::nullopt;
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text in the right form can still be too large for a double: "1e999" is refused here.
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Both types need all eight fields and both save the record; "getrank" also replies with the
// board. Everything in the form is checked before a rate limit turn is spent or the store is
// asked.
void GameService::HandleRecord(const HttpRequest& req, HttpResponse& res) {
    std::string type, game, name, device, exp, level, credit, avatar, why;
    std::optional<FormFields> form = FormFields::FromRequest(req, &why);
    // The && chain stops at the first failure, so `why` names the first bad field, and `form` is
    // tested before it is dereferenced.
    bool ok = form && Field(*form, "type", &type, &why) && Field(*form, "game", &game, &why) &&
              Field(*form, "name", &name, &why) && Field(*form, "device", &device, &why) &&
              Field(*form, "exp", &exp, &why) && Field(*form, "level", &level, &why) &&
              Field(*form, "credit", &credit, &why) && Field(*form, "avatar", &avatar, &why);
    if (ok && type != "getrank" && type != "update") {
        ok = false;
        why = "\"type\" must be getrank or update";
    }
    ok = ok && SafeId(game, "game", &why) && SafeId(device, "device", &why) && SafeId(avatar, "avatar", &why);
    std::optional<std::string> secret;
    ok = ok && OptionalSecret(*form, "field", &secret, &why);
    if (ok && !IsValidName(name, settings_.maxNameLength)) {
        ok = false;
        why = "\"name\" must be UTF-8 text of at most " + std::to_string(settings_.maxNameLength) +
              " characters without control characters";
    }
    PlayerRecord record{game, device, name, 0, 0, 0, avatar};
    if (ok) {
        auto e = ParseCount(exp);
        auto l = ParseCount(level);
        auto c = ParseDecimal(credit);
        if (!e) {
            ok = false;
            // The level is parsed as 64 bits and then bounded, so the cast to int below cannot
            // change it: "2147483648" is refused where int has 32 bits.
            why = "\"exp\" must be a whole number of at least 0";
        } else if (!l || *l > std::numeric_limits<int>::max()) {
            ok = false;
            why = "\"level\" must be a whole number from 0 to " +
                  std::to_string(std::numeric_limits<int>::max());
        } else if (!c) {
            ok = false;
            why = "\"credit\" must be a finite decimal number";
        } else {
            record.exp = *e;
            record.level = static_cast<int>(*l);
            // Unlike exp and level, the credit may be negative, since ParseDecimal accepts a
            // minus.
            record.credit = *c;
        }
    }
    if (!ok) {
        Refuse(res, 400, why);
        return;
    }

    // The order matters. The address pays for each well-formed request, then the secret is
    // checked, and only a request that passes uses up one of the device's turns. The device key
    // includes the game, so the same device has separate turns in each game.
    if (!TakeTurn(recordsPerAddress_, req.clientAddr, "records", "address", "address_rate", res) ||
        !Authorize(device, secret, type.c_str(), res) ||
        !TakeTurn(recordsPerDevice_, game + "/" + device, "records", "device", "device_rate", res)) {
        return;
    }
    std::string error;
    // A device whose wallet the server keeps is on the board with the server's balance, whatever
    // the form says.
    if (wallets_) {
        // An empty result with an empty `error` means the device has no wallet, and the credit
        // from the form stands. An empty result with an error ends the request, so a balance that
        // could not be read is never replaced by the form's.
        if (std::optional<HeldWallet> held = wallets_->Find(device, &error)) {
            record.credit = held->balance.ToDouble();
        } else if (!error.empty()) {
            StorageFailed(res, type.c_str(), error);
            return;
        }
    }
    if (type == "update") {
        if (!store_.SaveRecord(record, &error)) {
            StorageFailed(res, "update", error);
            return;
        }
        res.SetContent("OK", kText);
        return;
    }
    // The key is fetched before the record is saved, so a failure here leaves the record unsaved.
    std::optional<std::string> key = store_.BoardKey(&error);
    if (!key) {
        StorageFailed(res, "getrank", error);
        return;
    }
    auto board = store_.SaveAndRank(record, settings_.boardSize, &error);
    if (!board) {
        StorageFailed(res, "getrank", error);
        return;
    }
    // No row carries a device identifier: each is named by its public identifier, an uploaded
    // picture by its row's (whatever text the row's device sent for it), and the asker's own
    // row is marked instead of being found by its device.
    std::vector<UserRank> rows;
    rows.reserve(board->size());
    for (const RankedPlayer& p : *board) {
        const std::string publicId = DeviceSecret::PublicId(*key, p.record.device);
        rows.push_back(UserRank{publicId, p.record.name, p.record.exp, p.record.level, std::to_string(p.rank),
                                p.record.credit, IsAvatarNumber(p.record.avatar) ? p.record.avatar : publicId,
                                p.record.device == device});
    }
    res.SetContent(JsonHelper::ToJson(rows), "application/json; charset=utf-8");
}

// Here the form field "name" holds the game whose pool is meant. One route serves two operations:
// isJackpot=True claims the pool, False adds to it.
void GameService::HandleJackpot(const HttpRequest& req, HttpResponse& res) {
    std::string game, add, isJackpot, why;
    std::optional<FormFields> form = FormFields::FromRequest(req, &why);
    bool ok = form && Field(*form, "name", &game, &why) && Field(*form, "add", &add, &why) &&
              Field(*form, "isJackpot", &isJackpot, &why) && SafeId(game, "name", &why);
    std::optional<Coins> amount;
    if (ok) {
        // The form of a number first, then its exact value.
        amount = ParseDecimal(add) ? Coins::Parse(add) : std::nullopt;
        // Both ends are allowed: 0 is a valid amount, and so is exactly the maximum. The
        // comparison is between exact Coins, so no rounding of a double decides at the limit.
        if (!amount || amount->IsNegative() || *amount > maxContribution_) {
            ok = false;
            why = "\"add\" must be a decimal number from 0 to " + Format::General(settings_.maxContribution) +
                  " with at most " + std::to_string(Coins::kDecimals) + " decimal places";
        }
    }
    // The spelling is compared exactly, so "true" is refused rather than read as False and treated
    // as a contribution.
    if (ok && isJackpot != "True" && isJackpot != "False") {
        ok = false;
        why = "\"isJackpot\" must be True or False";
    }
    // The optional claim identifier: a claim asked again with it pays nothing again.
    std::string claimId;
    if (ok && form->Has(kClaimIdField)) {
        ok = Field(*form, kClaimIdField, &claimId, &why) && SafeId(claimId, kClaimIdField, &why);
        // AddToPool is not given the claim identifier, so on a contribution it would be dropped
        // silently. Refusing tells the client that its request would not have the protection it
        // asked for.
        if (ok && isJackpot != "True") {
            ok = false;
            why = std::string("\"") + kClaimIdField + "\" goes only with isJackpot=True";
        }
    }
    // The optional contribution identifier: a contribution sent again with it counts once.
    std::string addId;
    if (ok && form->Has(kAddIdField)) {
        ok = Field(*form, kAddIdField, &addId, &why) && SafeId(addId, kAddIdField, &why);
        // The same rule the other way round: ClaimPool is not given this identifier.
        if (ok && isJackpot != "False") {
            ok = false;
            why = std::string("\"") + kAddIdField + "\" goes only with isJackpot=False";
        }
    }
    if (!ok) {
        Refuse(res, 400, why);
        return;
    }
    std::string error;
    std::optional<Coins> pool = isJackpot == "True"
                                    ? store_.ClaimPool(game, *amount, poolSeed_, claimId, &error)
                                    : store_.AddToPool(game, *amount, poolSeed_, addId, &error);
    // This test must come before the general one below, because a full pool also returns no amount
    // and would otherwise be answered as a storage failure with 503.
    if (!pool && error == GameStore::kPoolFull) {
        // The request is sound and the storage works: the pool cannot take it.
        Refuse(res, 409, "the pool of " + game + " is full: it cannot grow past 10^20 coins");
        return;
    }
    if (!pool) {
        StorageFailed(res, "jackpot", error);
        return;
    }
    // The exact amount held (or paid), as plain decimal text.
    res.SetContent(pool->ToString(), kText);
}

void GameService::HandleUpload(const HttpRequest& req, HttpResponse& res) {
    std::string why;
    std::optional<FormFields> form = FormFields::FromRequest(req, &why);
    // A form that could not be read at all passes this test and is refused further down, where
    // `why` holds the parser's reason.
    if (form && !form->IsMultipart()) {
        Refuse(res, 400, "the upload must be a multipart form");
        return;
    }
    // These pointers refer to fields held by `form`, so it must stay alive and unchanged for as
    // long as they are used.
    const FormFields::Field* gamePart = nullptr;
    const FormFields::Field* devicePart = nullptr;
    const FormFields::Field* filePart = nullptr;
    bool ok = form && form->One("game", &gamePart, &why, "part") &&
              form->One("device", &devicePart, &why, "part") &&
              form->One("fileUpload", &filePart, &why, "part") && SafeId(gamePart->value, "game", &why) &&
              SafeId(devicePart->value, "device", &why);
    std::optional<std::string> secret;
    ok = ok && OptionalSecret(*form, "part", &secret, &why);
    if (!ok) {
        Refuse(res, 400, why);
        return;
    }
    // The order is the same as for records, but the key is the device alone, so its uploads for
    // different games share one allowance.
    if (!TakeTurn(uploadsPerAddress_, req.clientAddr, "pictures", "address", "address_rate", res) ||
        !Authorize(devicePart->value, secret, "upload", res) ||
        !TakeTurn(uploadsPerDevice_, devicePart->value, "pictures", "device", "device_rate", res)) {
        return;
    }
    std::string error;
    std::optional<std::string> key = store_.BoardKey(&error);
    if (!key) {
        StorageFailed(res, "upload", error);
        return;
    }
    // The part's own file name is never used: the picture is stored under the row's public
    // identifier, the name the board gives it.
    const std::string& bytes = filePart->value;
    // A view of the part's bytes without a copy, valid only while `form` lives.
    std::span<const uint8_t> upload(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    switch (avatars_.Save(gamePart->value, DeviceSecret::PublicId(*key, devicePart->value), upload, &error)) {
        case AvatarStore::Problem::None:
            res.SetContent("Done", kText);
            return;
        case AvatarStore::Problem::TooLarge:
            Refuse(res, 413, error);
            return;
        case AvatarStore::Problem::NotJpeg:
            Refuse(res, 415, error);
            return;
        case AvatarStore::Problem::Storage:
            StorageFailed(res, "upload", error);
            return;
        // Any other problem the store reports is treated as the request's fault and answered with
        // 400.
        default:
            Refuse(res, 400, error);
            return;
    }
}

// Looks for the stored credential first and asks for proof if there is one. Without one, a request
// that brings no secret passes, and one that brings a secret registers it. Registering can lose a
// race, which is why the credential may be looked up twice.
bool GameService::Authorize(const std::string& device, const std::optional<std::string>& secret,
                            const char* exchange, HttpResponse& res) {
    std::string error;
    std::optional<DeviceCredential> credential = store_.FindCredential(device, &error);
    // An empty result means "not registered" only when `error` is empty too. Without this test a
    // store that cannot be read would look like an unregistered device, and a request without a
    // secret would pass.
    if (!credential && !error.empty()) {
        StorageFailed(res, exchange, error);
        return false;
    }
    if (credential) {
        if (!secret || !DeviceSecret::Matches(*credential, *secret)) {
            Refuse(res, 403, kRefusedProof);
            return false;
        }
        return true;
    }
    if (!secret) {
        // A device that never registered writes as a game from before the secrets did.
        return true;
    }
    // The first secret a device without one brings is adopted, once.
    std::optional<DeviceCredential> adopted = DeviceSecret::Protect(*secret);
    if (!adopted) {
        StorageFailed(res, exchange, "no random bytes for a salt");
        return false;
    }
    // False with an empty `error` means that a credential exists already, not that the store
    // failed.
    if (store_.RegisterDevice(device, *adopted, &error)) {
        return true;
    }
    if (!error.empty()) {
        StorageFailed(res, exchange, error);
        return false;
    }
    // Registered meanwhile by another request: the secret it left decides.
    credential = store_.FindCredential(device, &error);
    if (!credential) {
        StorageFailed(res, exchange,
                      error.empty() ? std::string("the device's registration is gone") : error);
        return false;
    }
    // If two first requests arrive together with the same secret, both pass. If their secrets
    // differ, the one that registered second gets 403.
    if (!DeviceSecret::Matches(*credential, *secret)) {
        Refuse(res, 403, kRefusedProof);
        return false;
    }
    return true;
}

// Makes the secret itself instead of taking one from the form, and replies with it only after the
// store has accepted its credential, so a client never receives a secret that was not registered.
void GameService::HandleRegister(const HttpRequest& req, HttpResponse& res) {
    std::string device, why;
    std::optional<FormFields> form = FormFields::FromRequest(req, &why);
    if (!form || !Field(*form, "device", &device, &why) || !SafeId(device, "device", &why)) {
        Refuse(res, 400, why);
        return;
    }
    std::optional<std::string> secret = DeviceSecret::NewSecret();
    // A failed NewSecret also leaves the credential empty, so one test covers both steps.
    std::optional<DeviceCredential> credential = secret ? DeviceSecret::Protect(*secret) : std::nullopt;
    if (!credential) {
        StorageFailed(res, "register", "no random bytes for a secret");
        return;
    }
    std::string error;
    if (!store_.RegisterDevice(device, *credential, &error)) {
        // As in Authorize, the text in `error` separates a failing store (503) from a device that
        // has a credential already (403).
        if (!error.empty()) {
            StorageFailed(res, "register", error);
        } else {
            Refuse(res, 403, "this device is registered already");
        }
        return;
    }
    // Handed out once: no cache may keep it.
    res.SetHeader("Cache-Control", "no-store");
    res.SetContent(*secret, kText);
}

void GameService::HandleAvatar(const HttpRequest& req, HttpResponse& res) {
    // The route's pattern already allows only safe segments; the store checks them again.
    const std::string game = req.matches.size() > 1 ? req.matches[1] : std::string();
    const std::string name = req.matches.size() > 2 ? req.matches[2] : std::string();
    AvatarStore::Problem problem = AvatarStore::Problem::None;
    auto bytes = avatars_.Load(game, name, &problem);
    if (!bytes) {
        // Only a read failure is answered with 503; any other reason for having no bytes is a
        // plain 404.
        if (problem == AvatarStore::Problem::Storage) {
            StorageFailed(res, "avatar", "cannot read " + game + "/" + name + ".jpg");
        } else {
            Refuse(res, 404, "no such avatar");
        }
        return;
    }
    // The same address serves a newer picture after the next upload.
    res.SetHeader("Cache-Control", "no-cache");
    // The string is built from the whole range, so zero bytes within the picture are kept.
    res.SetContent(std::string(bytes->begin(), bytes->end()), "image/jpeg");
}

// The handlers capture `this` and run whenever the server gets a request. The upload's body limit
// is computed once, here, from the avatar store's limits at the time of the call.
void GameService::Register(HttpServer& server) {
    server.Post("/PHP/Control.php",
                [this](const HttpRequest& req, HttpResponse& res) { HandleRecord(req, res); });
    server.Post("/PHP/register.php",
                [this](const HttpRequest& req, HttpResponse& res) { HandleRegister(req, res); });
    server.Post("/PHP/jackpot.php",
                [this](const HttpRequest& req, HttpResponse& res) { HandleJackpot(req, res); });
    // The picture's own limit, plus room for the form's other parts and its framing.
    server.Post(
        "/PHP/uploadPNG.php", [this](const HttpRequest& req, HttpResponse& res) { HandleUpload(req, res); },
        avatars_.GetLimits().maxBytes + kUploadFraming);
    // The two groups become matches 1 and 2 in HandleAvatar, so their order must stay game, then
    // picture. Neither group admits a slash or a dot.
    server.Get(R"(/PHP/avatars/([A-Za-z0-9_-]{1,64})/([A-Za-z0-9_-]{1,64})\.jpg)",
               [this](const HttpRequest& req, HttpResponse& res) { HandleAvatar(req, res); },
               "/PHP/avatars/");
}

}  // namespace nl
