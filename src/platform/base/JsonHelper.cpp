/*
 * Moves record fields between C++ variables and JSON values. ReadItems parses a text and, for each
 * object in "Items", hands the callback a walker that has only a source; WriteItems hands out
 * walkers that have only a target and collects the objects they fill. The Field overloads choose
 * their direction from whether a source is set, so a record's field list works unchanged both
 * ways. On reading they check the JSON type before converting, because a mismatched get would
 * throw.
 */
#include "platform/base/JsonHelper.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace nl {

using nlohmann::json;

namespace {

// Whole numbers within [lo, hi]; a float member counts when it is whole (3.0 from a writer
// that prints every number with a point) but not when it has a fraction.
template <class Int>
bool ReadWhole(const json& member, Int& value) {
    constexpr auto lo = std::numeric_limits<Int>::min();
    constexpr auto hi = std::numeric_limits<Int>::max();
    // This test must come first, since is_number_integer is also true for unsigned values:
    // 9223372036854775808 read as int64_t would turn negative and pass the range check of a 64-bit
    // field.
    if (member.is_number_unsigned()) {
        auto v = member.get<uint64_t>();
        if (v > static_cast<uint64_t>(hi)) {
            return false;
        }
        value = static_cast<Int>(v);
        return true;
    }
    if (member.is_number_integer()) {
        auto v = member.get<int64_t>();
        if (v < static_cast<int64_t>(lo) || v > static_cast<int64_t>(hi)) {
            return false;
        }
        value = static_cast<Int>(v);
        return true;
    }
    if (member.is_number_float()) {
        auto v = member.get<double>();
        // hi + 1 is a power of two, so it is exact as a double, unlike hi itself for 64 bits.
        double top = std::ldexp(1.0, std::numeric_limits<Int>::digits);
        // For a 32-bit field top is 2147483648, so 2147483647.0 passes while 2147483648.0 and 2.5
        // are refused. The range is settled before the cast because converting an out-of-range
        // double to an integer is undefined.
        if (!std::isfinite(v) || v != std::trunc(v) || v < static_cast<double>(lo) || v >= top) {
            return false;
        }
        value = static_cast<Int>(v);
        return true;
    }
    return false;
}

}  // namespace

// The pointer leads into the source document and is valid only as long as that document; null
// means the name is absent.
const json* JsonFieldWalker::Member(std::string_view name) const {
    auto it = source_->find(std::string(name));
    return it == source_->end() ? nullptr : &*it;
}

void JsonFieldWalker::Field(std::string_view name, std::string& value) {
    if (!IsReading()) {
        (*target_)[std::string(name)] = value;
        return;
    }
    if (const json* m = Member(name); m != nullptr && m->is_string()) {
        value = m->get<std::string>();
    }
}

void JsonFieldWalker::Field(std::string_view name, int& value) {
    if (!IsReading()) {
        (*target_)[std::string(name)] = value;
        return;
    }
    if (const json* m = Member(name); m != nullptr) {
        // The result can be ignored: ReadWhole assigns only on success, so a refused number leaves
        // the field untouched.
        ReadWhole(*m, value);
    }
}

void JsonFieldWalker::Field(std::string_view name, int64_t& value) {
    if (!IsReading()) {
        (*target_)[std::string(name)] = value;
        return;
    }
    if (const json* m = Member(name); m != nullptr) {
        ReadWhole(*m, value);
    }
}

void JsonFieldWalker::Field(std::string_view name, double& value) {
    if (!IsReading()) {
        (*target_)[std::string(name)] = value;  // NaN and infinities are written as null
        return;
    }
    // is_number also covers integers, so a member written as 3 fills the field with 3.0.
    if (const json* m = Member(name); m != nullptr && m->is_number()) {
        value = m->get<double>();
    }
}

void JsonFieldWalker::Field(std::string_view name, float& value) {
    if (!IsReading()) {
        (*target_)[std::string(name)] = value;
        return;
    }
    if (const json* m = Member(name); m != nullptr && m->is_number()) {
        auto v = m->get<double>();
        // Compared as double before narrowing: 1e39 is a valid double but beyond the float range,
        // so it leaves the field alone.
        if (std::abs(v) <= std::numeric_limits<float>::max()) {
            value = static_cast<float>(v);
        }
    }
}

void JsonFieldWalker::Field(std::string_view name, bool& value) {
    if (!IsReading()) {
        (*target_)[std::string(name)] = value;
        return;
    }
    if (const json* m = Member(name); m != nullptr && m->is_boolean()) {
        value = m->get<bool>();
    }
}

void JsonHelper::ReadItems(const std::string& text, const std::function<void(JsonReader&)>& perRecord) {
    // With exceptions turned off by the last argument, malformed text yields a discarded value
    // instead of a throw.
    json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return;
    }
    auto items = document.find("Items");
    if (items == document.end() || !items->is_array()) {
        return;
    }
    for (const json& item : *items) {
        if (!item.is_object()) {
            continue;
        }
        JsonReader reader(&item, nullptr);
        perRecord(reader);
    }
}

std::string JsonHelper::WriteItems(size_t count, const std::function<void(size_t, JsonWriter&)>& perRecord) {
    // Starting from an explicit array makes a count of zero write an empty list rather than null,
    // which ReadItems would not accept as "Items".
    json items = json::array();
    for (size_t i = 0; i < count; ++i) {
        json record = json::object();
        // The writer points at the local record, so it must not be used after perRecord returns;
        // the record is moved away next.
        JsonWriter writer(nullptr, &record);
        perRecord(i, writer);
        items.push_back(std::move(record));
    }
    json document = json::object();
    document["Items"] = std::move(items);
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace nl
