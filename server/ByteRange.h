#pragma once

#include <cstdint>
#include <string_view>

namespace nl {

// The one byte range a GET may ask for ("Range: bytes=100-199", "bytes=100-", "bytes=-500").
// A header that is not one well-formed range of bytes (several ranges, another unit, bad
// digits) is ignored and the whole body served: a server may always ignore Range, and one
// range is all a resumed download needs. A range that starts at or past the end cannot be
// satisfied (416); an end past the end is cut to it.
class ByteRange {
public:
    enum class Kind { Whole, Part, Unsatisfiable };

    static ByteRange Parse(std::string_view header, uint64_t size);

    Kind kind = Kind::Whole;
    uint64_t first = 0;
    uint64_t last = 0;  // inclusive
    uint64_t Length() const { return last - first + 1; }
};

}  // namespace nl
