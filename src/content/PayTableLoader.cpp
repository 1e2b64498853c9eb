/*
 * Turns a bundle's data file into a symbol list, together with the pictures, sounds and frames
 * that go with it. Load derives the game folder from the first asset name, reads DATA.txt there
 * and walks its lines; a line yields an ordinary symbol, one or more special kinds, or nothing.
 * CPay builds each symbol and also writes into the Result that will hold it, so the folder must be
 * set before the first symbol is made. Trouble with one symbol becomes a warning and loading goes
 * on, while a missing file or an empty list ends in an error text.
 */
#include "content/PayTableLoader.h"

#include <array>
#include <charconv>
#include <optional>

#include "model/PayData.h"

namespace nl {

namespace {

// Any of these makes a line a symbol line. "a1" alone would catch a10..a15 too; the
// list is kept whole so the rule reads as the data format defines it.
constexpr std::array<std::string_view, 15> kSymbolMarks = {
    "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12", "a13", "a14", "a15"};

// A special kind as the data file names it, with the frame array it fills.
struct Keyword {
    std::string_view mark;    // "WILD"
    std::string_view symbol;  // "wild": the symbol's name and its frames' prefix
    std::vector<SpritePtr> PayTableLoader::Result::*frames;
};

// Keywords are handled in this order within one line.
const std::array<Keyword, 4> kKeywords = {{
    {"WILD", "wild", &PayTableLoader::Result::shortWild},
    {"OTHER", "other", &PayTableLoader::Result::shortOther},
    {"BONUS", "bonus", &PayTableLoader::Result::shortBonus},
    {"SCATTER", "scatter", &PayTableLoader::Result::shortScatter},
}};

// An empty part is found in any text, so an empty name or path matches the first asset looked at.
bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The frame count a keyword's frames have: the digit of the first frame mark ("WILD-5" down
// to "WILD-2") on the last line that holds one; 0 when no line does.
int FrameCount(const std::vector<std::string>& lines, std::string_view keyword) {
    // The whole file is scanned from its last line up: "WILD-5" with "WILD-3" further down gives
    // 3, while both on one line give 5 because higher counts are tried first.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        for (int count = 5; count >= 2; --count) {
            std::string mark = std::string(keyword) + "-" + std::to_string(count);
            if (Contains(*line, mark)) {
                return count;
            }
        }
    }
    return 0;
}

// A whole decimal integer with an optional sign; nothing for anything else or an overflow.
std::optional<int> ReadInteger(std::string_view text) {
    // from_chars accepts a minus but no plus, so the plus is taken off by hand; the inner check
    // then keeps "+-5" from being read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    int value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // Both tests are needed: an overflow sets the error, while "12b" reads as 12 without one and
    // is refused only because reading stopped before the end.
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// CPay may add warnings and otherFrames to the same result, but it leaves settingPays alone; the
// symbol enters the list only here.
void AddSymbol(ContentBundle& bundle, PayTableLoader::Result& result, const std::string& name) {
    result.settingPays.push_back(PayTableLoader::CPay(bundle, result.curPath, name, result));
}

}  // namespace

std::string PayTableLoader::Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsSpace(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string PayTableLoader::Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The text after the last line feed is an entry too, so the list is never empty and a file ending
// in a line feed gives an empty last line. Carriage returns stay on the lines.
std::vector<std::string> PayTableLoader::SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, feed - start));
        start = feed + 1;
    }
}

// Drops every lower-case "a", not just a leading one. "a" alone leaves no digits and gives
// nothing, while "a-1" gives -1, so a caller must check the range before indexing with the row.
std::optional<int> PayTableLoader::PayRow(std::string_view name) {
    std::string digits;
    for (char c : name) {
        if (c != 'a') {
            digits.push_back(c);
        }
    }
    return ReadInteger(digits);
}

std::string PayTableLoader::CurPath(const std::vector<std::string>& assetNames) {
    if (assetNames.empty()) {
        return {};
    }
    std::string_view first = assetNames.front();
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t slash = first.find('/', start);
        if (slash == std::string_view::npos) {
            parts.push_back(first.substr(start));
            break;
        }
        parts.push_back(first.substr(start, slash - start));
        start = slash + 1;
    }
    std::string path;
    // The sizes are unsigned, so the test adds 2 to i; subtracting 2 from the size would wrap for
    // a name of one part. Names of one or two parts give an empty path.
    for (size_t i = 0; i + 2 < parts.size(); ++i) {
        path.append(parts[i]);
        path.push_back('/');
    }
    return path;
}

SettingPay PayTableLoader::CPay(ContentBundle& bundle, const std::string& curPath, const std::string& p,
                                Result& result) {
    SettingPay pay;
    // Lowered because the search runs over lower-case asset names and is case-sensitive.
    pay.gifPath = Lower(curPath + p);
    pay.Name = Trim(Lower(p));
    const std::string& s = pay.Name;
    if (s == "wild") {
        pay.tyleStyle = TyleStyle::Wild;
        // Wild takes its pays from row 0; the bonus, scatter and other branches leave tylePay as
        // SettingPay initialises it.
        pay.tylePay = PayData::table[0];
    } else if (s == "bonus") {
        pay.tyleStyle = TyleStyle::Bonus;
    } else if (s == "scatter") {
        pay.tyleStyle = TyleStyle::Scatter;
    } else if (s == "other") {
        pay.tyleStyle = TyleStyle::Other;
        result.otherFrames = GetSprites(bundle, pay.gifPath);
    } else {
        std::optional<int> row = PayRow(Trim(p));
        pay.tyleStyle = TyleStyle::Normal;
        // The sign is tested before the cast below, which would turn a negative row into a huge
        // index.
        if (row && *row >= 0 && *row < PayData::kPayRows) {
            pay.tylePay = PayData::table[static_cast<size_t>(*row)];
        } else {
            // Still a symbol on the reels; five zero pays keep the line evaluation sound.
            pay.hasPays = false;
            if (row) {
                result.warnings.push_back("symbol '" + pay.Name + "' asks for pay row " +
                                          std::to_string(*row) + ", outside the pay table (rows 0 to " +
                                          std::to_string(PayData::kPayRows - 1) + "); it pays nothing");
            } else {
                result.warnings.push_back("symbol '" + pay.Name +
                                          "' gives no pay row (its name without \"a\" is not a number); "
                                          "it pays nothing");
            }
        }
    }
    std::string lowerName = Lower(p);
    std::string avatar = "avatar/" + lowerName;
    std::string sounds = "sounds/" + lowerName;
    for (const std::string& name : bundle.AssetNames()) {
        // The name alone decides isLong; the picture is not loaded here.
        if (Contains(name, avatar)) {
            pay.isLong = true;
        }
        if (Contains(name, sounds)) {
            // Every match is tried, so the last one that is a sound wins.
            if (AudioClipPtr clip = bundle.LoadSound(name)) {
                pay.soundCash = std::move(clip);
                pay.soundName = name;
            }
        }
    }
    return pay;
}

PayTableLoader::Result PayTableLoader::Load(ContentBundle& bundle) {
    Result result;
    const std::vector<std::string>& names = bundle.AssetNames();
    if (names.empty()) {
        result.error = "the game bundle has no assets";
        return result;
    }
    result.curPath = CurPath(names);
    std::optional<std::string> text = bundle.LoadText(result.curPath + "DATA.txt");
    if (!text) {
        // The game folder comes from the first asset, so a misplaced first asset shows here too.
        result.error = "the game bundle has no DATA.txt in " +
                       (result.curPath.empty() ? std::string("its top folder") : result.curPath) +
                       " (the game folder is taken from the first asset, " + names.front() + ")";
        return result;
    }
    std::vector<std::string> lines = SplitLines(*text);
    for (const std::string& line : lines) {
        // Symbol marks are tested before keywords, so a line holding both, such as "a3 WILD", is
        // an ordinary symbol and never reaches the keyword loop.
        bool symbolLine = false;
        for (std::string_view mark : kSymbolMarks) {
            if (Contains(line, mark)) {
                symbolLine = true;
                break;
            }
        }
        if (symbolLine) {
            // The whole trimmed line becomes the name, not the mark that matched: "a12" is
            // recognised through "a1" but still asks for pay row 12.
            AddSymbol(bundle, result, Trim(line));
            continue;
        }
        // One line can serve several kinds. If "WILD-3 BONUS-2" holds the file's only marks, it
        // adds three wild frames and the wild symbol, then two bonus frames and the bonus symbol.
        for (const Keyword& keyword : kKeywords) {
            std::vector<SpritePtr>& frames = result.*keyword.frames;
            // Once a kind has frames, its later lines (the frame-mark line itself among them)
            // add nothing; without frames every line with the keyword adds a symbol.
            if (!Contains(line, keyword.mark) || !frames.empty()) {
                continue;
            }
            // The count may come from a later line: with "WILD" followed by "WILD-3", the first
            // line already fills three frames and adds the symbol, and the second is skipped.
            int count = FrameCount(lines, keyword.mark);
            if (count == 0) {
                // Here the line's own text is the name, so CPay sees a special kind only when the
                // line holds nothing but the keyword.
                AddSymbol(bundle, result, Trim(line));
                continue;
            }
            for (int i = 1; i <= count; ++i) {
                std::string frame = std::string(keyword.symbol) + "-" + std::to_string(i);
                SpritePtr sprite = GetAvatar(bundle, frame);
                if (!sprite) {
                    result.warnings.push_back("no picture for the frame '" + frame + "'");
                }
                // A missing picture is stored as an empty entry. That keeps frame i at position i
                // - 1, and keeps the array non-empty, which is what marks the kind as done for
                // later lines.
                frames.push_back(std::move(sprite));
            }
            AddSymbol(bundle, result, std::string(keyword.symbol));
        }
    }
    if (result.settingPays.empty()) {
        result.error = result.curPath + "DATA.txt lists no symbols";
    }
    return result;
}

namespace {

// Makes one pass and keeps the first fallback match while looking for the preferred one. The first
// preferred match ends the search even if it does not load as a sprite; the fallback found so far
// is returned then.
SpritePtr FindPicture(ContentBundle& bundle, const std::string& preferred, const std::string& fallbackPart) {
    SpritePtr fallback;
    bool fallbackSeen = false;
    for (const std::string& name : bundle.AssetNames()) {
        // A separate flag is needed because the first fallback may load as nothing, and later
        // matches must not replace it.
        if (!fallbackSeen && Contains(name, fallbackPart)) {
            fallbackSeen = true;
            fallback = bundle.LoadSprite(name);
        }
        if (Contains(name, preferred)) {
            SpritePtr sprite = bundle.LoadSprite(name);
            return sprite ? sprite : fallback;
        }
    }
    return fallback;
}

}  // namespace

SpritePtr PayTableLoader::GetAvatar(ContentBundle& bundle, const std::string& type) {
    return FindPicture(bundle, "avatar/" + type, type);
}

SpritePtr PayTableLoader::GetAvatar(ContentBundle& bundle, const SettingPay& symbol) {
    return FindPicture(bundle, "avatar/" + symbol.Name, symbol.gifPath);
}

std::vector<SpritePtr> PayTableLoader::GetSprites(ContentBundle& bundle, const std::string& gifPath) {
    std::vector<SpritePtr> sprites;
    for (const std::string& name : bundle.AssetNames()) {
        if (Contains(name, gifPath)) {
            // Assets that give no sprite are left out, so positions here count loaded sprites, not
            // matching names.
            if (SpritePtr sprite = bundle.LoadSprite(name)) {
                sprites.push_back(std::move(sprite));
            }
        }
    }
    return sprites;
}

}  // namespace nl
