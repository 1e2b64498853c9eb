// The server's cross-origin policy: preflights, refusals and the headers of allowed origins.
#include "server/CorsPolicy.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace nl {

namespace {

// What the game's page sends: GET and POST of forms; a form's type is the one header a
// preflight may ask for.
constexpr const char* kMethods = "GET, POST, HEAD";
// Used only for the preflight reply. HeadersAllowed compares with its own lower-case literal, so
// another header has to be added in both places, just as a new method goes both into kMethods and
// into the test in Admit.
constexpr const char* kHeaders = "Content-Type";
constexpr const char* kMaxAge = "600";

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char may hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Every header a preflight asks for is one the policy allows.
bool HeadersAllowed(const std::string& requested) {
    size_t at = 0;
    // The last name has no comma after it, so `comma` becomes the size and `at` ends one past it,
    // which stops the loop. "Content-Type, X-Foo" gives "Content-Type", then "X-Foo" after
    // trimming, and is refused. An empty list makes one pass with an empty name and is allowed.
    while (at <= requested.size()) {
        size_t comma = requested.find(',', at);
        if (comma == std::string::npos) {
            comma = requested.size();
        }
        std::string name = requested.substr(at, comma - at);
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        if (!name.empty() && Lower(name) != "content-type") {
            return false;
        }
        at = comma + 1;
    }
    return true;
}

void Refuse(HttpResponse& res, int status, const std::string& why) {
    // Starts from a blank response, dropping whatever was set before; callers therefore add Vary
    // after this call, not before.
    res = HttpResponse();
    res.status = status;
    res.SetContent("error: " + why + "\n", "text/plain; charset=utf-8");
}

}  // namespace

CorsPolicy::CorsPolicy(std::vector<std::string> origins) : origins_(std::move(origins)) {}

bool CorsPolicy::IsOrigin(const std::string& text) {
    size_t host = 0;
    if (text.rfind("http://", 0) == 0) {
        host = 7;
    } else if (text.rfind("https://", 0) == 0) {
        host = 8;
    } else {
        return false;
    }
    if (host >= text.size()) {
        return false;
    }
    bool port = false;
    bool portDigits = false;
    for (size_t i = host; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (port) {
            if (!std::isdigit(c)) {
                return false;
            }
            portDigits = true;
        } else if (c == ':') {
            port = true;
        } else if (!(std::isalnum(c) || c == '.' || c == '-' || c == '[' || c == ']')) {
            return false;  // a path, a query, credentials or anything odd
        }
    }
    return !port || portDigits;
}

bool CorsPolicy::Allowed(const std::string& origin) const {
    return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

bool CorsPolicy::Admit(const HttpRequest& req, HttpResponse& res) const {
    if (!req.HasHeader("Origin")) {
        return true;
    }
    const std::string origin = req.Header("Origin");
    // A repeated Origin header is refused even if one of its values is on the list, since it would
    // be unclear which one the answer is for.
    if (req.HeaderCount("Origin") != 1 || !Allowed(origin)) {
        Refuse(res, 403, "this server does not serve pages of that origin");
        res.SetHeader("Vary", "Origin");
        return false;
    }
    // Every OPTIONS request from an allowed origin is answered here as a preflight, so a route
    // never sees one.
    if (req.method == "OPTIONS") {
        const std::string method = req.Header("Access-Control-Request-Method");
        if (method != "GET" && method != "POST" && method != "HEAD") {
            Refuse(res, 403, "that method is not offered to other origins");
            res.SetHeader("Vary", "Origin");
            return false;
        }
        if (!HeadersAllowed(req.Header("Access-Control-Request-Headers"))) {
            Refuse(res, 403, "those request headers are not offered to other origins");
            res.SetHeader("Vary", "Origin");
            return false;
        }
        res = HttpResponse();
        res.status = 204;
        res.SetHeader("Access-Control-Allow-Methods", kMethods);
        res.SetHeader("Access-Control-Allow-Headers", kHeaders);
        res.SetHeader("Access-Control-Max-Age", kMaxAge);
        // The route is skipped for a preflight, so the allowing origin header is added here. The
        // false below means "already answered", not "refused".
        Finish(req, res);
        return false;
    }
    return true;
}

void CorsPolicy::Finish(const HttpRequest& req, HttpResponse& res) const {
    if (!req.HasHeader("Origin") || !Allowed(req.Header("Origin"))) {
        return;
    }
    // Echoes the one matching origin instead of the whole list, because the header can name only
    // one. Vary tells caches that the answer differs by Origin.
    res.SetHeader("Access-Control-Allow-Origin", req.Header("Origin"));
    res.SetHeader("Vary", "Origin");
}

}  // namespace nl
