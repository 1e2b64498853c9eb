#pragma once

#include <string>
#include <vector>

#include "content/BundleData.h"
#include "platform/base/JsonHelper.h"

namespace nl {

// The content list as the content server sends it ("data4.txt"): an object whose "Items" are
// the games, each with "Name" and "LevelRequire" and, when the server knows it, "Hash" (the
// SHA-256 of the bundle, which the bundle cache keys and checks it by); other members are ignored.
class ContentList {
public:
    // The games of the text, in order. A text that is not such an object gives no games and,
    // when asked, the reason in `error` (an empty list that is well formed leaves it empty).
    static std::vector<BundleData> Read(const std::string& text, std::string* error = nullptr);
    // The SHA-256 of the user-interface bundle, which the list may give beside its games as the
    // member "UiHash"; empty when it gives none.
    static std::string InterfaceHash(const std::string& text);
};

// The members of one game that the list carries; the other fields are the game's own.
template <>
void JsonFields<BundleData>(JsonReader& r, BundleData& d);

}  // namespace nl
