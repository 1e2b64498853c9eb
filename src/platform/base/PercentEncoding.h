#pragma once

#include <string>
#include <string_view>

namespace nl {

// Percent-encoding of every byte but the unreserved characters of an address (letters and
// digits of ASCII, "-", ".", "_", "~"), upper-case hex, space as "%20". It keeps a form field,
// a query value or a single path segment literal whatever it holds.
class PercentEncoding {
public:
    // `alsoPlain` lists further characters left as they are ("/" keeps a whole path readable).
    static std::string Encode(std::string_view text, std::string_view alsoPlain = {});
};

}  // namespace nl
