/*
 * Turns marked-up label text into a list of styled runs. Parse works in three passes: Tokenize
 * splits the input into text and recognised tags, MatchTags marks the tags that pair up, and a
 * last walk keeps a stack of open styles and emits text under them. Tags that fail in either of
 * the first two passes come out as ordinary text, so no input is refused. Tokens are views into
 * the caller's string, while the runs own copies of their text.
 */
#include "platform/ui/RichText.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

namespace nl {
namespace {

enum class Tag { Color, Bold, Italic, Size };

// One piece of the input. Tags keep `raw` as well, because a tag left without a partner is printed
// from it; `matched` stays false until MatchTags finds that partner.
struct Token {
    enum class Kind { Text, Open, Close } kind = Kind::Text;
    Tag tag = Tag::Bold;
    std::string_view raw;  // the text, or the whole tag with its brackets
    Color color;
    int size = 0;
    bool matched = false;
};

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Goes through unsigned char because tolower is undefined for negative values other than
        // EOF, and bytes of UTF-8 text can be negative where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Splits a 0xRRGGBB value into opaque channels from 0 to 1: 0xFFA500 gives red 1, green 165/255
// (about 0.65) and blue 0.
constexpr Color Rgb(uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f};
}

// Web colour names.
constexpr std::array<std::pair<std::string_view, uint32_t>, 25> kNamedColors{{
    {"black", 0x000000},  {"white", 0xFFFFFF},     {"red", 0xFF0000},      {"green", 0x008000},
    {"lime", 0x00FF00},   {"blue", 0x0000FF},      {"yellow", 0xFFFF00},   {"orange", 0xFFA500},
    {"cyan", 0x00FFFF},   {"aqua", 0x00FFFF},      {"magenta", 0xFF00FF},  {"fuchsia", 0xFF00FF},
    {"grey", 0x808080},   {"gray", 0x808080},      {"silver", 0xC0C0C0},   {"brown", 0xA52A2A},
    {"purple", 0x800080}, {"maroon", 0x800000},    {"navy", 0x000080},     {"olive", 0x808000},
    {"teal", 0x008080},   {"lightblue", 0xADD8E6}, {"darkblue", 0x00008B}, {"pink", 0xFFC0CB},
    {"gold", 0xFFD700},
}};

std::optional<int> ParseSize(std::string_view value) {
    // At most four characters keep the number at 9999 or below, so the sum cannot overflow.
    if (value.empty() || value.size() > 4) {
        return std::nullopt;
    }
    int n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    // Zero is refused because a run's size of 0 already means the label's own size.
    if (n <= 0) {
        return std::nullopt;
    }
    return n;
}

// Reads the inside of "<...>"; nothing when it is not a tag this mark-up knows.
std::optional<Token> ParseTag(std::string_view inner) {
    Token t;
    // A closing tag must be exactly the slash and the name; a space or a value after the name
    // makes it unknown.
    if (!inner.empty() && inner.front() == '/') {
        const std::string name = Lower(inner.substr(1));
        t.kind = Token::Kind::Close;
        if (name == "color") {
            t.tag = Tag::Color;
        } else if (name == "b") {
            t.tag = Tag::Bold;
        } else if (name == "i") {
            t.tag = Tag::Italic;
        } else if (name == "size") {
            t.tag = Tag::Size;
        } else {
            return std::nullopt;
        }
        return t;
    }
    t.kind = Token::Kind::Open;
    const size_t eq = inner.find('=');
    const std::string name = Lower(inner.substr(0, eq));
    // Without a value only b and i are tags. The reverse holds too: b or i with a value falls
    // through to the end and is unknown.
    if (eq == std::string_view::npos) {
        if (name == "b") {
            t.tag = Tag::Bold;
        } else if (name == "i") {
            t.tag = Tag::Italic;
        } else {
            return std::nullopt;
        }
        return t;
    }
    const std::string_view value = inner.substr(eq + 1);
    if (name == "color") {
        const auto color = RichText::ParseColor(value);
        if (!color) {
            return std::nullopt;
        }
        t.tag = Tag::Color;
        t.color = *color;
        return t;
    }
    if (name == "size") {
        const auto size = ParseSize(value);
        if (!size) {
            return std::nullopt;
        }
        t.tag = Tag::Size;
        t.size = *size;
        return t;
    }
    return std::nullopt;
}

std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> tokens;
    size_t textStart = 0;
    auto flushText = [&](size_t end) {
        if (end > textStart) {
            Token t;
            t.raw = s.substr(textStart, end - textStart);
            tokens.push_back(t);
        }
    };
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '<') {
            ++i;
            continue;
        }
        const size_t close = s.find_first_of("<>", i + 1);
        if (close == std::string_view::npos) {
            break;  // no '>' anywhere after: the rest is plain text
        }
        if (s[close] == '<') {
            i = close;  // this '<' opens nothing; a tag may start at the next one
            continue;
        }
        if (auto tag = ParseTag(s.substr(i + 1, close - i - 1))) {
            flushText(i);
            tag->raw = s.substr(i, close - i + 1);
            tokens.push_back(*tag);
            textStart = close + 1;
        }
        // An unknown tag is stepped over without moving textStart, so it becomes part of the text
        // around it instead of splitting that text into separate tokens.
        i = close + 1;
    }
    flushText(s.size());
    return tokens;
}

// Pairs each closing tag with the nearest open tag of its kind. Open tags between the
// two are crossed by the close and stay unpaired, which keeps the paired tags properly
// nested.
void MatchTags(std::vector<Token>& tokens) {
    std::vector<size_t> open;
    for (size_t i = 0; i < tokens.size(); ++i) {
        Token& t = tokens[i];
        if (t.kind == Token::Kind::Open) {
            open.push_back(i);
        } else if (t.kind == Token::Kind::Close) {
            // Counts down from the innermost open tag. With nothing open, or none of this kind,
            // the loop ends without a match and the closing tag stays literal.
            for (size_t k = open.size(); k-- > 0;) {
                if (tokens[open[k]].tag == t.tag) {
                    tokens[open[k]].matched = true;
                    t.matched = true;
                    // Drops the partner and the open tags above it, so a later close cannot pair
                    // with those. In the order b, i, /b, /i the b tags pair, while both i tags are
                    // shown as text.
                    open.resize(k);
                    break;
                }
            }
        }
    }
}

}  // namespace

std::optional<Color> RichText::ParseColor(std::string_view value) {
    // The length test stops a lone quote character from counting as both the opening and the
    // closing quote.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (value.empty()) {
        return std::nullopt;
    }
    if (value.front() == '#') {
        const std::string_view hex = value.substr(1);
        int digits[8];
        if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) {
            return std::nullopt;
        }
        // The length check above leaves at most 8 digits, which is what the array holds.
        for (size_t i = 0; i < hex.size(); ++i) {
            digits[i] = HexDigit(hex[i]);
            if (digits[i] < 0) {
                return std::nullopt;
            }
        }
        const bool shortForm = hex.size() <= 4;
        const size_t channels = shortForm ? hex.size() : hex.size() / 2;
        // Alpha stays 1 when the value has only three channels (3 or 6 digits).
        float c[4] = {1, 1, 1, 1};
        for (size_t k = 0; k < channels; ++k) {
            // Multiplying by 17 repeats a short digit: 8 gives 136, the same as 88 in the long
            // form, and F gives 255.
            const int v = shortForm ? digits[k] * 17 : digits[2 * k] * 16 + digits[2 * k + 1];
            c[k] = static_cast<float>(v) / 255.0f;
        }
        return Color{c[0], c[1], c[2], c[3]};
    }
    const std::string name = Lower(value);
    for (const auto& [known, rgb] : kNamedColors) {
        if (name == known) {
            return Rgb(rgb);
        }
    }
    return std::nullopt;
}

std::vector<RichText::Run> RichText::Parse(std::string_view markup, Color baseColor) {
    std::vector<Token> tokens = Tokenize(markup);
    // The token list must not grow or move after this, because `styles` holds pointers into it.
    MatchTags(tokens);

    std::vector<const Token*> styles;  // paired open tags in effect, outermost first
    std::vector<Run> runs;
    auto append = [&](std::string_view text) {
        if (text.empty()) {
            return;
        }
        Run style;
        style.color = baseColor;
        // Goes from outermost to innermost, so the inner colour or size replaces the outer one,
        // while bold and italic add up.
        for (const Token* t : styles) {
            switch (t->tag) {
                case Tag::Color:
                    style.color = t->color;
                    break;
                case Tag::Bold:
                    style.bold = true;
                    break;
                case Tag::Italic:
                    style.italic = true;
                    break;
                case Tag::Size:
                    style.size = t->size;
                    break;
            }
        }
        if (!runs.empty()) {
            Run& last = runs.back();
            // Joins text that was split only by tags without lasting effect: a stray closing tag
            // between two plain words still gives a single run.
            if (last.color == style.color && last.bold == style.bold && last.italic == style.italic &&
                last.size == style.size) {
                last.text.append(text);
                return;
            }
        }
        style.text = std::string(text);
        runs.push_back(std::move(style));
    };

    for (const Token& t : tokens) {
        if (t.kind == Token::Kind::Text || !t.matched) {
            append(t.raw);
        } else if (t.kind == Token::Kind::Open) {
            styles.push_back(&t);
        } else {
            styles.pop_back();  // pairing guarantees the innermost open tag is this one's partner
        }
    }
    return runs;
}

std::string RichText::PlainText(std::string_view markup) {
    std::string out;
    // Uses the same parse as the styled output, so both agree on which tags are shown; the base
    // colour does not affect the text.
    for (const Run& run : Parse(markup)) {
        out += run.text;
    }
    return out;
}

}  // namespace nl
