/*
 * Checks how text becomes records and back through JsonHelper. FromJson and ToJson are driven by
 * field lists: Sample supplies its list as a template specialization, Pair as an overload, and
 * both name each member once through JsonReader::Field. The reading tests separate three outcomes:
 * a text that gives no records, an element that is skipped, and a member that leaves its field at
 * the default. The writing tests then compare exact text and feed it back through the reader.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/JsonHelper.h"

namespace nl {

namespace {

// Defaults that are not zero, so a field that is wrongly reset shows.
struct Sample {
    std::string Name = "none";
    int Level = -1;
    int64_t Big = -1;
    double Credit = -1.5;
    float Scale = -2.5f;
    bool On = true;

    // Compares field by field with plain ==, floating fields included, so expected values must be
    // the exact float or double and not merely close.
    bool operator==(const Sample&) const = default;
};

// A record declared through a plain overload instead of a specialization.
struct Pair {
    std::string Key;
    int Value = 0;
};

// Found by argument-dependent lookup on Pair, so it can stay in the unnamed namespace beside its
// type.
void JsonFields(JsonReader& r, Pair& p) {
    r.Field("Key", p.Key);
    r.Field("Value", p.Value);
}

}  // namespace

// The unnamed namespace is closed around this because an explicit specialization has to stand in a
// namespace that encloses its primary template; inside the unnamed one it would not compile.
template <>
void JsonFields<Sample>(JsonReader& r, Sample& s) {
    r.Field("Name", s.Name);
    r.Field("Level", s.Level);
    r.Field("Big", s.Big);
    r.Field("Credit", s.Credit);
    r.Field("Scale", s.Scale);
    r.Field("On", s.On);
}

namespace {

// Builds an expected record from the defaults plus the given change, so a case states only what
// should differ. The callable must take its Sample by reference, or the change is lost.
Sample With(auto change) {
    Sample s;
    change(s);
    return s;
}

TEST(JsonHelperTest, ReadsTheRecordsOfTheItemsWrapperInOrder) {
    std::string text = R"({"Version": 4, "Items": [
        {"Name": "fruit", "Level": 3, "Big": 12, "Credit": 2.25, "Scale": 0.5, "On": false, "Extra": [1, 2]},
        {"Name": "gems", "Level": 7, "Unknown": {"Name": "not me"}}
    ]})";
    std::vector<Sample> records = JsonHelper::FromJson<Sample>(text);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (Sample{"fruit", 3, 12, 2.25, 0.5f, false}));
    // Big, Credit, Scale and On are absent here and must keep their defaults. The Name nested
    // inside Unknown must not reach the record's own Name.
    EXPECT_EQ(records[1], With([](Sample& s) {
                  s.Name = "gems";
                  s.Level = 7;
              }));
    // Files saved by some editors start with a byte-order mark.
    EXPECT_EQ(JsonHelper::FromJson<Sample>("\xEF\xBB\xBF" + text).size(), 2u);
}

TEST(JsonHelperTest, AnythingButAnObjectWithAnItemsArrayGivesNoRecords) {
    // Balanced brackets, so the nesting is valid JSON. An array element would be skipped anyway;
    // what matters is that 50000 levels end in an empty result and not in an exhausted stack.
    const std::string deep = std::string(50000, '[') + std::string(50000, ']');
    // A defect anywhere costs the whole text, even after a complete record, as the trailing word
    // shows. 1e999 is beyond a double and also gives no records, unlike 1e39 for a float field in
    // a later test, which costs only that field.
    const std::vector<std::string> texts = {
        R"([{"Name": "bare array"}])",
        R"({"Items": [{"Name": "cut off")",
        R"({"items": [{"Name": "wrong case"}]})",
        R"({"Rows": [{"Name": "no Items"}]})",
        R"({"Items": {"Name": "an object"}})",
        R"({"Items": "[]"})",
        R"({"Items": null})",
        R"({"Items": [{"Name": "x"}]} trailing)",
        R"({"Items": [{"Level": 1e999}]})",
        "",
        "null",
        "42",
        "{\"Items\": [" + deep + "]}",
        deep,
    };
    for (const std::string& text : texts) {
        EXPECT_TRUE(JsonHelper::FromJson<Sample>(text).empty()) << text.substr(0, 60);
    }
}

TEST(JsonHelperTest, ElementsThatAreNotObjectsAreSkipped) {
    // Of six elements only the two objects count: {} yields a record of pure defaults, and Level 2
    // lands at index 1, not at its array position 5.
    std::vector<Sample> records =
        JsonHelper::FromJson<Sample>(R"({"Items": [1, null, "x", [], {}, {"Level": 2}]})");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], Sample{});
    EXPECT_EQ(records[1].Level, 2);
}

TEST(JsonHelperTest, AMemberThatDoesNotFitItsFieldKeepsTheDefault) {
    struct Case {
        std::string member;
        Sample expected;
    };
    // Integer fields take a number written with a fraction or exponent if its value is whole and
    // in range: 3.0 and 4e15 pass, 3.5 does not. The limits are tried on both sides, such as
    // 2147483647 against 2147483648, and 9.3e18 lies just above the int64_t maximum of about
    // 9.22e18. Nothing is converted between strings, numbers and booleans, while a floating field
    // does accept the integer 2.
    const std::vector<Case> cases = {
        {R"("Level": "3")", Sample{}},
        {R"("Level": 3.5)", Sample{}},
        {R"("Level": 3.0)", With([](Sample& s) { s.Level = 3; })},
        {R"("Level": 2147483647)", With([](Sample& s) { s.Level = 2147483647; })},
        {R"("Level": -2147483648)", With([](Sample& s) { s.Level = std::numeric_limits<int>::min(); })},
        {R"("Level": 2147483648)", Sample{}},
        {R"("Level": -2147483649)", Sample{}},
        {R"("Level": true)", Sample{}},
        {R"("Level": null)", Sample{}},
        {R"("Big": 9223372036854775807)",
         With([](Sample& s) { s.Big = std::numeric_limits<int64_t>::max(); })},
        {R"("Big": -9223372036854775808)",
         With([](Sample& s) { s.Big = std::numeric_limits<int64_t>::min(); })},
        {R"("Big": 9223372036854775808)", Sample{}},
        {R"("Big": 9.3e18)", Sample{}},
        {R"("Big": 4e15)", With([](Sample& s) { s.Big = 4'000'000'000'000'000; })},
        {R"("Big": "12")", Sample{}},
        {R"("Name": 5)", Sample{}},
        {R"("Name": null)", Sample{}},
        {R"("Name": ["a"])", Sample{}},
        {R"("Name": "")", With([](Sample& s) { s.Name = ""; })},
        {R"("Credit": "1.5")", Sample{}},
        {R"("Credit": 2)", With([](Sample& s) { s.Credit = 2; })},
        {R"("Credit": 18446744073709551615)", With([](Sample& s) { s.Credit = 18446744073709551615.0; })},
        {R"("Scale": 1e39)", Sample{}},
        {R"("Scale": 0.1)", With([](Sample& s) { s.Scale = 0.1f; })},
        {R"("On": 1)", Sample{}},
        {R"("On": "false")", Sample{}},
        {R"("On": false)", With([](Sample& s) { s.On = false; })},
    };
    for (const Case& c : cases) {
        std::vector<Sample> records = JsonHelper::FromJson<Sample>("{\"Items\": [{" + c.member + "}]}");
        // A refused member costs neither the record nor the call, so one record is expected in
        // every case.
        ASSERT_EQ(records.size(), 1u) << c.member;
        EXPECT_EQ(records[0], c.expected) << c.member;
    }
}

TEST(JsonHelperTest, WritesTheWrapperThatItReads) {
    EXPECT_EQ(JsonHelper::ToJson(std::vector<Pair>{}), R"({"Items":[]})");
    // Pins the exact text: no spaces, and members in the order JsonFields names them.
    EXPECT_EQ(JsonHelper::ToJson(std::vector<Pair>{{"a", 1}, {"b", -2}}),
              R"({"Items":[{"Key":"a","Value":1},{"Key":"b","Value":-2}]})");
    std::vector<Pair> back = JsonHelper::FromJson<Pair>(R"({"Items":[{"Key":"a","Value":1},{"Value":-2}]})");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Key, "a");
    EXPECT_EQ(back[1].Key, "");
    EXPECT_EQ(back[1].Value, -2);
}

TEST(JsonHelperTest, ValuesSurviveARoundTripExactly) {
    // The int64_t extremes would change if they passed through a double, and 0.1 and 0.1f need
    // enough digits written to come back as the same bits.
    const std::vector<Sample> records = {
        {"Zoë 🎰 日本", std::numeric_limits<int>::min(), std::numeric_limits<int64_t>::max(), 0.1, 0.1f,
         false},
        {"quote \" backslash \\ tab \t newline \n nul", std::numeric_limits<int>::max(),
         std::numeric_limits<int64_t>::min(), 12345678901234567.0, 3.4e38f, true},
        {"", 0, 9007199254740993, -0.0, -1e-30f, false},  // 2^53 + 1 is not exact as a double
    };
    std::string text = JsonHelper::ToJson(records);
    EXPECT_NE(text.find("Zoë 🎰 日本"), std::string::npos) << "strings are written as UTF-8";
    EXPECT_EQ(JsonHelper::FromJson<Sample>(text), records);
}

TEST(JsonHelperTest, UnicodeEscapesAreReadAsUtf8) {
    // The raw literal leaves the escapes for the JSON reader. The surrogate pair d83c dfb0 must
    // join into one character: 0x10000 + (0x3c << 10) + 0x3b0 = 0x1f3b0, four bytes in UTF-8.
    std::vector<Pair> records = JsonHelper::FromJson<Pair>(
        R"({"Items": [{"Key": "Zo\u00eb \ud83c\udfb0 \u65e5\u672c", "Value": 1}]})");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Key, "Zoë 🎰 日本");
}

TEST(JsonHelperTest, BytesThatAreNotUtf8AreReplacedInsteadOfFailing) {
    std::string text = JsonHelper::ToJson(std::vector<Pair>{{"ok\xFF\xFEok", 7}});
    std::vector<Pair> back = JsonHelper::FromJson<Pair>(text);
    ASSERT_EQ(back.size(), 1u);
    // Each bad byte becomes its own U+FFFD, EF BF BD in UTF-8, so two bad bytes give six, and the
    // text around them stays.
    EXPECT_EQ(back[0].Key, "ok\xEF\xBF\xBD\xEF\xBF\xBDok");
    EXPECT_EQ(back[0].Value, 7);
}

}  // namespace

}  // namespace nl
