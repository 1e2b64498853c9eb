/*
 * Builds and sends the pool request, then reduces whatever comes back to a usable amount. Post may
 * return null, and ReadPool takes that null as it takes an unfinished or failed request, so a
 * caller can pass the result straight through. A reading of 0 therefore does not tell an empty
 * pool from an error.
 */
#include "engine/JackpotClient.h"

#include <cmath>

#include "platform/Format.h"

namespace nl {

std::vector<std::pair<std::string, std::string>> JackpotClient::Form(const std::string& game, double add,
                                                                     bool isJackpot) {
    return {{"name", game}, {"add", Format::General(add)}, {"isJackpot", isJackpot ? "True" : "False"}};
}

WebRequestPtr JackpotClient::Post(const std::string& serverBaseUrl, const std::string& game, double add,
                                  bool isJackpot) {
    if (serverBaseUrl.empty()) {
        return nullptr;
    }
    std::string url = serverBaseUrl;
    if (!url.empty() && url.back() == '/') {
        url.pop_back();  // the path brings its own slash
    }
    url += kPath;
    return WebRequest::PostForm(std::move(url), Form(game, add, isJackpot));
}

double JackpotClient::ParsePool(const std::string& text) {
    const double v = Format::ParseDouble(text);
    // Non-finite values need their own test because infinity would pass v > 0.
    return std::isfinite(v) && v > 0 ? v : 0.0;
}

double JackpotClient::ReadPool(const WebRequest* request) {
    if (!request || !request->IsDone() || request->Failed()) {
        return 0;
    }
    return ParsePool(request->Text());
}

}  // namespace nl
