#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/WebRequest.h"

namespace nl {

// The shared-jackpot exchange with the game server: a form post that adds a spin's contribution
// to the game's pool, or claims the pool, and whose reply is the pool in coins.
class JackpotClient {
public:
    static constexpr const char* kPath = "/PHP/jackpot.php";

    // The form, fields in the order the server reads them. The contribution goes as the
    // general decimal text with a decimal point whatever the locale: a decimal comma would be
    // read by the server as a different amount.
    static std::vector<std::pair<std::string, std::string>> Form(const std::string& game, double add,
                                                                 bool isJackpot);
    // Starts the post to serverBaseUrl + kPath; nothing when no server is configured, which reads
    // as a failed request.
    static WebRequestPtr Post(const std::string& serverBaseUrl, const std::string& game, double add,
                              bool isJackpot);
    // The pool in a finished reply. A failed request, text that is not a number, and a negative
    // or non-finite amount all read 0, so a broken reply can never take coins from the player.
    static double ReadPool(const WebRequest* request);
    static double ParsePool(const std::string& text);
};

}  // namespace nl
