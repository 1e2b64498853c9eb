#pragma once

#include <string>
#include <vector>

#include "server/HttpRequest.h"
#include "server/HttpResponse.h"

namespace nl {

// Which web pages of other origins may use this server from a browser (the browser build played
// against a real server, ?server=URL), and the headers that tell the browser so. Only the
// origins it is given are let in, each by its exact text ("https://play.example.org",
// "http://127.0.0.1:8000"); there is no wildcard. A request with an Origin outside the list
// is refused with 403 before any route runs, so a page of another site cannot make the server
// do anything on a player's behalf. Requests without an Origin (the desktop game, tools) are
// not touched.
class CorsPolicy {
public:
    explicit CorsPolicy(std::vector<std::string> origins);

    // An origin as a browser sends it: http or https, a host, an optional port, nothing after.
    static bool IsOrigin(const std::string& text);

    // Before the route: false when the policy has answered the request itself (a preflight,
    // or a refusal), and the route must not run.
    bool Admit(const HttpRequest& req, HttpResponse& res) const;
    // After the route: the headers that let the allowed origin read the answer.
    void Finish(const HttpRequest& req, HttpResponse& res) const;

private:
    bool Allowed(const std::string& origin) const;

    std::vector<std::string> origins_;
};

}  // namespace nl
