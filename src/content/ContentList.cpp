/*
 * Turns the content server's JSON text into game entries and reads the interface bundle's hash
 * from the same text. In Read, the games come from JsonHelper alone; the nlohmann parse beside it
 * only words the error, so asking for an error never changes which games come back.
 */
#include "content/ContentList.h"

#include <nlohmann/json.hpp>

namespace nl {

template <>
void JsonFields<BundleData>(JsonReader& r, BundleData& d) {
    r.Field("Name", d.Name);
    r.Field("LevelRequire", d.LevelRequire);
    r.Field("Hash", d.Hash);
}

std::vector<BundleData> ContentList::Read(const std::string& text, std::string* error) {
    if (error != nullptr) {
        // The reader itself forgives everything; this only names what it forgave.
        nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        if (parsed.is_discarded()) {
            *error = "the content list is not JSON";
        } else if (!parsed.is_object() || !parsed.contains("Items") || !parsed["Items"].is_array()) {
            *error = "the content list has no \"Items\" array";
        } else {
            error->clear();
        }
    }
    return JsonHelper::FromJson<BundleData>(text);
}

std::string ContentList::InterfaceHash(const std::string& text) {
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    // Broken text parses to a discarded value instead of throwing; that is no object either, so it
    // also ends here.
    if (!parsed.is_object()) {
        return {};
    }
    auto it = parsed.find("UiHash");
    return it != parsed.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace nl
