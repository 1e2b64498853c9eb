/*
 * Turns a Range header and a body size into one inclusive range, falling back to the whole body
 * for anything it does not accept. The fields first and last mean something only when kind is
 * Part, so callers must look at kind before using them or Length.
 */
#include "server/ByteRange.h"

#include <charconv>
#include <optional>

namespace nl {

namespace {

// Nineteen digits always fit in 64 bits, as 10^19 - 1 is below 2^64. The end check refuses
// trailing characters, such as the second dash in "1-2-3".
std::optional<uint64_t> Digits(std::string_view text) {
    if (text.empty() || text.size() > 19) {
        return std::nullopt;
    }
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ByteRange ByteRange::Parse(std::string_view header, uint64_t size) {
    ByteRange whole;
    constexpr std::string_view kUnit = "bytes=";
    if (header.substr(0, kUnit.size()) != kUnit) {
        return whole;
    }
    const std::string_view bounds = header.substr(kUnit.size());
    const size_t dash = bounds.find('-');
    if (dash == std::string_view::npos || bounds.find(',') != std::string_view::npos) {
        return whole;
    }
    const std::string_view from = bounds.substr(0, dash);
    const std::string_view to = bounds.substr(dash + 1);
    ByteRange range;
    if (from.empty()) {
        // The last N bytes.
        const std::optional<uint64_t> count = Digits(to);
        if (!count) {
            return whole;
        }
        // Testing size here also keeps size - 1 below from wrapping around.
        if (*count == 0 || size == 0) {
            range.kind = Kind::Unsatisfiable;
            return range;
        }
        range.kind = Kind::Part;
        // For a size of 1000, "-500" gives 500 to 999, and "-5000" gives 0 to 999.
        range.first = *count >= size ? 0 : size - *count;
        range.last = size - 1;
        return range;
    }
    const std::optional<uint64_t> first = Digits(from);
    // An open end becomes the largest value, which the cut to size - 1 below then handles.
    const std::optional<uint64_t> last = to.empty() ? std::optional<uint64_t>(UINT64_MAX) : Digits(to);
    if (!first || !last || *last < *first) {
        return whole;
    }
    // An empty body always ends here, so size - 1 below cannot wrap.
    if (*first >= size) {
        range.kind = Kind::Unsatisfiable;
        return range;
    }
    range.kind = Kind::Part;
    range.first = *first;
    range.last = *last >= size ? size - 1 : *last;
    return range;
}

}  // namespace nl
