#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/AvatarStore.h"
#include "server/GameStore.h"
#include "server/HttpServer.h"
#include "server/RateLimiter.h"

namespace nl {

class WalletStore;

// The exchanges of the game server: the player record and board ("/PHP/Control.php"), the
// jackpot pools ("/PHP/jackpot.php"), the avatar upload ("/PHP/uploadPNG.php"), the uploaded
// pictures ("/PHP/avatars/<game>/<avatar>.jpg") and a device's registration
// ("/PHP/register.php", form "device": replies a new secret once, 403 after).
//
// Rows belong to their devices: a record or upload for a registered device must carry its
// secret (the optional field "secret"), else it is refused with 403 and changes nothing; a
// device that never registered is served as before, and the first secret it sends is adopted
// once. The board names each row by its public identifier (never a device identifier), marks
// the asker's own row ("Own"), and an uploaded picture is kept and served under the public
// identifier. A request with any field missing,
// repeated or out of form is refused with status 400 (413 for a picture over the limits, 415
// for one that is not a JPEG) and a one-line "error: ..." text, and changes nothing; a request
// the storage cannot take is answered 503. Pools are exact (Coins) from the form to the store.
class GameService : public Service {
public:
    struct Settings {
        // Coins, read exactly (as the shortest decimal of each double) when the service is made.
        double poolSeed = 1'000'000;    // what a new pool holds, and a pool after a claim
        double maxContribution = 1e12;  // above any bet the game offers; keeps pools small
        int boardSize = 10;             // rows at the top of a "getrank" reply
        size_t maxNameLength = 32;      // code points of a display name
        // Abuse limits on what writes a player's row: the record exchanges ("update" and
        // "getrank", which both save the record) and picture uploads. Per device they count
        // only requests the device is allowed to make (so a stranger cannot spend a player's
        // turns); per client address every request. Past a limit the answer is 429 with
        // Retry-After, and nothing changes.
        RateLimiter::Rule recordsPerDevice{120, 30};     // a spin's update every half second
        RateLimiter::Rule recordsPerAddress{1200, 300};  // players behind one address
        RateLimiter::Rule uploadsPerDevice{2, 5};
        RateLimiter::Rule uploadsPerAddress{30, 30};
        RateLimiter::Clock clock;  // the limits' clock; the steady clock when empty
        bool abuseLimits = true;   // off for the game's own embedded server: one player, no strangers
    };

    GameService(GameStore& store, AvatarStore& avatars);
    GameService(GameStore& store, AvatarStore& avatars, Settings settings);

    // Binds the routes; the service must outlive the server.
    void Register(HttpServer& server) override;

    const Settings& GetSettings() const { return settings_; }
    // The wallets the server keeps (not owned; they must outlive the service): a device with one
    // is shown on the board with the wallet's balance instead of the one it sends.
    void UseWallets(WalletStore* wallets) { wallets_ = wallets; }

    // Pictures uploaded before the board named rows by public identifiers were stored under
    // their device's identifier: each is moved to its row's public identifier, so the board
    // shows it again and its name gives nothing away (one already under its public identifier
    // is newer and stays; the old one goes). The number of pictures found under device
    // identifiers; nothing with the reason when the store or the folder cannot be read or
    // changed. Run at start; running it again finds none.
    std::optional<size_t> MovePicturesToPublicIds(std::string* error);

    // A display name: valid UTF-8, no control characters, at most maxLength code points.
    static bool IsValidName(std::string_view name, size_t maxLength);
    // Decimal digits only, within the range of the type.
    static std::optional<int64_t> ParseCount(std::string_view text);
    // "-12.5", "4500.00006705523", "1E+15": a finite number with a decimal point; no spaces, no
    // group separators, no decimal comma.
    static std::optional<double> ParseDecimal(std::string_view text);

    void HandleRecord(const HttpRequest& req, HttpResponse& res);
    void HandleJackpot(const HttpRequest& req, HttpResponse& res);
    void HandleUpload(const HttpRequest& req, HttpResponse& res);
    void HandleAvatar(const HttpRequest& req, HttpResponse& res);
    void HandleRegister(const HttpRequest& req, HttpResponse& res);

private:
    // Whether the request may write the device's rows (adopting the secret of a device that has
    // none); when not, the answer (403 or 503) is set.
    bool Authorize(const std::string& device, const std::optional<std::string>& secret, const char* exchange,
                   HttpResponse& res);

    // Whether `limiter` has a turn for `key`; when not, the answer (429) is set.
    bool TakeTurn(RateLimiter& limiter, const std::string& key, const char* what, const char* per,
                  const char* metric, HttpResponse& res) const;

    GameStore& store_;
    AvatarStore& avatars_;
    WalletStore* wallets_ = nullptr;
    Settings settings_;
    RateLimiter recordsPerDevice_;
    RateLimiter recordsPerAddress_;
    RateLimiter uploadsPerDevice_;
    RateLimiter uploadsPerAddress_;
    // The settings' amounts, exact.
    Coins poolSeed_;
    Coins maxContribution_;
};

}  // namespace nl
