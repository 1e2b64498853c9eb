/*
 * Runs PercentEncoding::Encode over a table of texts and then under several process locales,
 * expecting the same byte-by-byte result whatever the locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/base/PercentEncoding.h"

namespace nl {
namespace {

struct EncodeCase {
    std::string text;
    const char* alsoPlain;
    const char* encoded;
};

TEST(PercentEncodingTest, KeepsOnlyUnreservedCharactersAndWhatTheCallerAllows) {
    // A percent sign is itself encoded, so encoding twice changes the text again. The last case
    // passes its length because a plain literal would end at the zero byte.
    const EncodeCase cases[] = {
        {"", "", ""},
        {"AZaz09-._~", "", "AZaz09-._~"},
        {"a b&c=d+e", "", "a%20b%26c%3Dd%2Be"},
        {"100%", "", "100%25"},
        {"/home/x y/a?b#c", "", "%2Fhome%2Fx%20y%2Fa%3Fb%23c"},
        {"/home/x y/a?b#c", "/", "/home/x%20y/a%3Fb%23c"},
        {"\xc3\xa9\xff", "", "%C3%A9%FF"},
        {std::string("a\0b\n", 4), "", "a%00b%0A"},
    };
    for (const EncodeCase& c : cases) {
        EXPECT_EQ(PercentEncoding::Encode(c.text, c.alsoPlain), c.encoded) << c.text;
    }
}

TEST(PercentEncodingTest, BytesAboveAsciiAreEncodedInEveryLocale) {
    // A single-byte locale may call "\xe9" a letter; an address never does.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.ISO-8859-1", "fr_FR.ISO-8859-1", "C.UTF-8"}) {
        // A locale that is not installed gives null and is skipped.
        if (std::setlocale(LC_ALL, name)) {
            EXPECT_EQ(PercentEncoding::Encode("\xe9t\xe9", "/"), "%E9t%E9") << name;
        }
    }
    // The locale is process-wide, so later tests would inherit it.
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace nl
