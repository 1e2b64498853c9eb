/*
 * Looks up and replaces reply headers by the case-blind name comparison of HttpRequest, and turns
 * a status code into the words that go with it.
 */
#include "server/HttpResponse.h"

#include "server/HttpRequest.h"

namespace nl {

void HttpResponse::SetHeader(std::string_view name, std::string value) {
    for (auto& [key, old] : headers) {
        if (HttpRequest::SameName(key, name)) {
            // The entry keeps its place and the spelling of its first name; only the value
            // changes.
            old = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::string(name), std::move(value));
}

// An absent header and one set to an empty value both come back as empty text.
std::string HttpResponse::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (HttpRequest::SameName(key, name)) {
            return value;
        }
    }
    return {};
}

std::string_view HttpResponse::Reason(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            // A code not listed gets the words of its class: 302 gives "OK", 429 "Bad Request" and
            // 502 "Internal Server Error".
            return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

}  // namespace nl
