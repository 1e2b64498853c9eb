#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nl {

// One request as the HTTP front received it, whole: its body has been read (within the
// route's limit) before a handler sees it.
class HttpRequest {
public:
    std::string method;
    std::string target;  // as sent: path and query, still percent-encoded
    std::string path;    // the target's path, percent-decoded
    std::string query;   // the target after "?", still encoded; empty without one
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
    std::string body;
    // The route pattern's match: [0] the whole path, then each group.
    std::vector<std::string> matches;
    std::string remoteAddr;  // the connection's peer
    int remotePort = 0;
    // The client's address: the peer, or behind a trusted proxy the address it forwarded.
    std::string clientAddr;
    std::string localAddr;

    // Header names compare without regard to case.
    bool HasHeader(std::string_view name) const { return HeaderCount(name) > 0; }
    size_t HeaderCount(std::string_view name) const;
    // The first value of the header; empty when it is absent.
    std::string Header(std::string_view name) const;

    // "%2e%2E" is "..", "%00" a zero byte; a "%" not followed by two hex digits stays as it is.
    // With `plusIsSpace` (form fields) a "+" is a space.
    static std::string Decode(std::string_view text, bool plusIsSpace);
    static bool SameName(std::string_view a, std::string_view b);
};

}  // namespace nl
