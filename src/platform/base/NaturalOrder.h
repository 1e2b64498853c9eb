#pragma once

#include <string>

namespace nl {

// Orders names as people number files: "wild-2" before "wild-10", so frame animations,
// which play in name order, keep their numbering past nine. ASCII case is ignored.
class NaturalOrder {
public:
    static bool Less(const std::string& a, const std::string& b);
};

}  // namespace nl
