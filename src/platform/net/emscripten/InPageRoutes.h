#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nl {

// The browser build's stand-in for a server on the same machine: requests to kOrigin are not
// sent anywhere but handed to the handler the program sets (the game's own services, on the
// same code a server runs), when the frame loop polls the HTTP client. They finish like any
// other request: a status, a body, an error for a status of 400 or above.
class InPageRoutes {
public:
    static constexpr const char* kOrigin = "http://in-page/";

    struct Request {
        std::string method;  // GET or POST
        std::string target;  // from the "/" after the origin: path and query, still encoded
        std::string contentType;
        std::string body;
    };
    struct Reply {
        long status = 0;
        std::vector<uint8_t> body;
    };
    using Handler = std::function<Reply(const Request&)>;

    // Replaces the handler; without one every in-page request fails.
    static void Set(Handler handler);
    static bool Handles(const std::string& url);
    // The reply of the handler; status 0 without one.
    static Reply Answer(const Request& request);
};

}  // namespace nl
