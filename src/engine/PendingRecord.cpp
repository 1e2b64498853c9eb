/*
 * Keeps one JSON object under one key, with presence of the key as the only sign that an outcome
 * is open. Get can write although it is const: it moves unreadable text aside, so Exists may be
 * true before that call and false after it.
 */
#include "engine/PendingRecord.h"

#include <cstdio>

#include "platform/system/Prefs.h"

namespace nl {

bool PendingRecord::Exists() const {
    return Prefs::HasKey(key_);
}

std::optional<nlohmann::json> PendingRecord::Get() const {
    if (!Prefs::HasKey(key_)) {
        return std::nullopt;
    }
    const std::string text = Prefs::GetString(key_, "");
    nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
    if (record.is_discarded() || !record.is_object()) {
        std::fprintf(stderr, "engine: the record \"%s\" cannot be read; kept as \"%s.unreadable\"\n",
                     key_.c_str(), key_.c_str());
        // One batch covers the copy and the delete, so a kill cannot separate them.
        Prefs::Batch move;
        Prefs::SetString(key_ + ".unreadable", text);
        Prefs::DeleteKey(key_);
        return std::nullopt;
    }
    return record;
}

void PendingRecord::Put(const nlohmann::json& record) const {
    Prefs::SetString(key_, record.dump());
}

// The text is stored unchecked; a mistake in it shows only at the next Get.
void PendingRecord::Put(const std::string& jsonText) const {
    Prefs::SetString(key_, jsonText);
}

void PendingRecord::Clear() const {
    Prefs::DeleteKey(key_);
}

}  // namespace nl
