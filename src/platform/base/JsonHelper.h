#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace nl {

// Walks the fields of one record against one JSON object, in either direction: when reading it
// fills each field from the member of the same name, when writing it stores each field as a
// member. A record type therefore lists its fields once, in JsonFields, for both directions.
//
// Reading is forgiving by design, because replies come from servers and files we do not control:
// a missing member, a null, a member of the wrong JSON type or a number that does not fit the
// field leaves the field as it was (its default).
class JsonFieldWalker {
public:
    void Field(std::string_view name, std::string& value);
    void Field(std::string_view name, int& value);  // whole numbers within 32 bits only
    void Field(std::string_view name, int64_t& value);
    void Field(std::string_view name, double& value);
    void Field(std::string_view name, float& value);
    void Field(std::string_view name, bool& value);

    bool IsReading() const { return source_ != nullptr; }

private:
    friend class JsonHelper;
    JsonFieldWalker(const nlohmann::json* source, nlohmann::json* target)
        : source_(source), target_(target) {}
    const nlohmann::json* Member(std::string_view name) const;

    const nlohmann::json* source_;
    nlohmann::json* target_;
};

// The same walker serves both directions; the two names only say which one a caller means.
using JsonReader = JsonFieldWalker;
using JsonWriter = JsonFieldWalker;

// Declares a record's fields. Give each record type its own explicit specialization (declared
// next to the record so every user sees it), e.g.
//   template <> void JsonFields<UserRank>(JsonReader& r, UserRank& u) { r.Field("Name", u.Name); ... }
// A plain overload `void JsonFields(JsonReader&, UserRank&)` in the record's namespace works too.
template <class T>
void JsonFields(JsonReader& walker, T& record) = delete;

// Lists of records as the game server and the content server exchange them: a JSON object
// whose member "Items" holds the array of records.
class JsonHelper {
public:
    // The records of `text`. Anything other than an object with an "Items" array (a bare array,
    // malformed text, no "Items") gives an empty list; elements that are not objects are skipped.
    template <class T>
    static std::vector<T> FromJson(const std::string& text) {
        std::vector<T> records;
        ReadItems(text, [&records](JsonReader& reader) {
            T record{};
            JsonFields(reader, record);
            records.push_back(std::move(record));
        });
        return records;
    }

    // The wrapping object with the records in order, as compact UTF-8 JSON. Bytes of a string
    // that are not UTF-8 are written as U+FFFD.
    template <class T>
    static std::string ToJson(const std::vector<T>& records) {
        return WriteItems(records.size(), [&records](size_t i, JsonWriter& writer) {
            T copy = records[i];  // the walker takes fields by reference in both directions
            JsonFields(writer, copy);
        });
    }

private:
    static void ReadItems(const std::string& text, const std::function<void(JsonReader&)>& perRecord);
    static std::string WriteItems(size_t count, const std::function<void(size_t, JsonWriter&)>& perRecord);
};

}  // namespace nl
