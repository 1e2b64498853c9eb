/*
 * Looks up header fields and undoes percent-encoding. HeaderCount and Header both match names
 * through SameName, so they agree on what counts as the same field.
 */
#include "server/HttpRequest.h"

namespace nl {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Folds ASCII letters only, whatever the locale.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool HttpRequest::SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

size_t HttpRequest::HeaderCount(std::string_view name) const {
    size_t count = 0;
    for (const auto& [key, value] : headers) {
        if (SameName(key, name)) {
            ++count;
        }
    }
    return count;
}

// The first match wins. A missing field and an empty one both give an empty string; HeaderCount
// tells them apart.
std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (SameName(key, name)) {
            return value;
        }
    }
    return {};
}

// Decodes in one pass, so "%2541" becomes "%41" and not "A". A '%' without two hex digits after
// it, as in "%4" or "%zz", is kept as it stands.
std::string HttpRequest::Decode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>((high << 4) | low);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

}  // namespace nl
