/*
 * Turns a SpinRecord into one line of JSON and back. ToJson pushes the fields through a small
 * Writer that appends straight to one string, and FromJson looks each key up again with the Read
 * helpers, starting from a default record. The two sides share nothing but the key names and
 * shapes, so a field added, renamed or retyped in one must be changed in the other. Key order
 * matters to the text only, since reading is by name.
 */
#include "engine/SpinRecord.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace nl {

namespace {

// Appends one JSON object to a string it borrows, which must outlive it. The caller keeps the
// grammar: each Key is followed by exactly one value, and End closes the object.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    Writer& Key(const char* key) {
        // The opening brace comes with the first key and a comma with each later one, so no
        // separator is left dangling.
        out_ += first_ ? "{\"" : ",\"";
        first_ = false;
        out_ += key;
        out_ += "\":";
        return *this;
    }
    void Number(int64_t v) { Append(v); }
    void Number(uint64_t v) { Append(v); }
    void Number(int v) { Append(v); }
    // The shortest text that reads back as the same double; a whole number keeps a ".0", as
    // JSON readers of amounts expect a decimal.
    void Number(double v) {
        // JSON has no text for infinity or NaN. Read skips a null, so such a field comes back with
        // its default.
        if (!std::isfinite(v)) {
            out_ += "null";
            return;
        }
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, v).ptr;
        const std::string_view written(text, static_cast<size_t>(end - text));
        out_ += written;
        // 5 is written as 5.0, while 0.25 and 1e+30 already show that they are not integers and
        // stay as they are.
        if (written.find_first_of(".e") == std::string_view::npos) {
            out_ += ".0";
        }
    }
    void Number(Coins v) {
        const double d = v.ToDouble();
        // The trip to double and back tests whether the double loses anything of the amount.
        if (Coins::FromDouble(d) == v) {
            Number(d);
        } else {
            out_ += v.ToString();  // a JSON number still, with every digit of the amount
        }
    }
    void Bool(bool v) { out_ += v ? "true" : "false"; }
    // The library quotes and escapes the text, so a quote or line break inside it cannot end the
    // string or split the line.
    void Text(const std::string& v) { out_ += nlohmann::json(v).dump(); }
    // Without any key the opening brace was never written, so both braces are written here.
    void End() { out_ += first_ ? "{}" : "}"; }
    std::string& Out() { return out_; }

private:
    template <class T>
    void Append(T v) {
        // The longest 64-bit values take 20 characters, sign included, so to_chars cannot run out
        // of room here and its error code is not looked at.
        char text[24];
        const auto end = std::to_chars(text, text + sizeof text, v).ptr;
        out_.append(text, static_cast<size_t>(end - text));
    }
    std::string& out_;
    bool first_ = true;
};

}  // namespace

int SpinRecord::Cells(int symbol) const {
    int n = 0;
    for (const auto& column : window) {
        for (int cell : column) {
            // The sign test keeps -1, the value for no free-spin symbol, from matching a cell.
            // With symbol 4 twice in one column and once in another the result is 3.
            n += symbol >= 0 && cell == symbol ? 1 : 0;
        }
    }
    return n;
}

std::string SpinRecord::ToJson(std::optional<int64_t> spin) const {
    std::string out;
    out.reserve(640);
    Writer w(out);
    if (spin) {
        w.Key("spin").Number(*spin);
    }
    w.Key("id").Number(id);
    // Zero means unknown and is also the default, so leaving the key out reads back the same.
    if (time != 0) {
        w.Key("time").Number(time);
    }
    if (!game.empty()) {
        w.Key("game").Text(game);
    }
    w.Key("seed").Number(seed);
    w.Key("lanes").Number(lanes);
    w.Key("betIndex").Number(betIndex);
    w.Key("totalSpin").Number(totalSpin);
    // Widening a float to double is exact, so narrowing it on reading gives the same float. The
    // text can look long: 0.1f becomes 0.10000000149011612.
    w.Key("timeCounter").Number(static_cast<double>(timeCounter));
    w.Key("freeSpinsBefore").Number(freeSpinsBefore);
    w.Key("free").Bool(free);
    w.Key("state");
    {
        // A nested object needs a Writer of its own, because each one tracks its own first key. It
        // appends to the same string, so it must be ended before w goes on.
        Writer flags(out);
        flags.Key("allowWin").Bool(state.allowWin);
        flags.Key("allowWild").Bool(state.allowWild);
        flags.Key("allowScatter").Bool(state.allowScatter);
        flags.Key("allow2Scatter").Bool(state.allow2Scatter);
        flags.Key("allowBonus").Bool(state.allowBonus);
        flags.Key("allowOther").Bool(state.allowOther);
        flags.End();
    }
    w.Key("indexRandom").Number(indexRandom);
    w.Key("expanded").Bool(expanded);
    w.Key("window");
    // Arrays are punctuated by hand, as only Key places commas: columns outside, three cells
    // inside, such as [[1,2,3],[4,5,6]].
    out += '[';
    for (size_t c = 0; c < window.size(); ++c) {
        out += c == 0 ? "[" : ",[";
        for (size_t r = 0; r < 3; ++r) {
            if (r > 0) {
                out += ',';
            }
            w.Number(window[c][r]);
        }
        out += ']';
    }
    out += ']';
    w.Key("lines");
    out += '[';
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        Writer win(out);
        win.Key("line").Number(lines[i].line);
        win.Key("symbol").Number(lines[i].symbol);
        win.Key("count").Number(lines[i].count);
        win.End();
    }
    out += ']';
    w.Key("bet").Number(bet);
    w.Key("totalBet").Number(totalBet);
    w.Key("lineWin").Number(lineWin);
    w.Key("scatterReturn").Number(scatterReturn);
    w.Key("jackpot").Bool(jackpot);
    w.Key("jackpotWin").Number(jackpotWin);
    w.Key("bonusWin").Number(bonusWin);
    if (betReturned != Coins()) {
        // Only on the rare returned spin, so the simulator's per-spin logs keep their form.
        w.Key("betReturned").Number(betReturned);
    }
    w.Key("balanceBefore").Number(balanceBefore);
    w.Key("balanceAfter").Number(balanceAfter);
    w.Key("freeSpinsAwarded").Number(freeSpinsAwarded);
    w.Key("freeSpinsLeft").Number(freeSpinsLeft);
    w.End();
    return out;
}

namespace {

// A missing or null value leaves the target untouched, so older or shorter records still load. A
// value that cannot be converted throws, which FromJson turns into no record.
template <class T>
void Read(const nlohmann::json& json, const char* key, T& into) {
    auto it = json.find(key);
    if (it != json.end() && !it->is_null()) {
        into = it->get<T>();
    }
}

// Overload resolution prefers this non-template form for amounts, which may arrive as a number or
// as decimal text.
void Read(const nlohmann::json& json, const char* key, Coins& into) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return;
    }
    std::optional<Coins> amount;
    if (it->is_string()) {
        amount = Coins::Parse(it->get<std::string>());
    } else if (it->is_number()) {
        amount = Coins::FromDouble(it->get<double>());
    }
    if (!amount) {
        // A boolean, an array or unparsable text ends up here. Throwing the library's own
        // exception type lets the single catch in FromJson handle it like any other mismatch.
        throw nlohmann::json::type_error::create(302, std::string("not an amount: ") + key, nullptr);
    }
    into = *amount;
}

}  // namespace

std::optional<SpinRecord> SpinRecord::FromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    // A value of the wrong type is a damaged record, told apart from a good one by the caller.
    try {
        SpinRecord r;
        Read(json, "id", r.id);
        Read(json, "time", r.time);
        Read(json, "game", r.game);
        Read(json, "seed", r.seed);
        Read(json, "lanes", r.lanes);
        Read(json, "betIndex", r.betIndex);
        Read(json, "totalSpin", r.totalSpin);
        Read(json, "timeCounter", r.timeCounter);
        Read(json, "freeSpinsBefore", r.freeSpinsBefore);
        Read(json, "free", r.free);
        if (auto state = json.find("state"); state != json.end() && state->is_object()) {
            Read(*state, "allowWin", r.state.allowWin);
            Read(*state, "allowWild", r.state.allowWild);
            Read(*state, "allowScatter", r.state.allowScatter);
            Read(*state, "allow2Scatter", r.state.allow2Scatter);
            Read(*state, "allowBonus", r.state.allowBonus);
            Read(*state, "allowOther", r.state.allowOther);
        }
        Read(json, "indexRandom", r.indexRandom);
        Read(json, "expanded", r.expanded);
        if (auto window = json.find("window"); window != json.end() && window->is_array()) {
            // Both bounds are checked: surplus columns or cells are ignored, and those not given
            // stay zero.
            for (size_t c = 0; c < r.window.size() && c < window->size(); ++c) {
                const auto& column = (*window)[c];
                for (size_t row = 0; row < 3 && row < column.size(); ++row) {
                    r.window[c][row] = column[row].get<int>();
                }
            }
        }
        if (auto wins = json.find("lines"); wins != json.end() && wins->is_array()) {
            for (const auto& win : *wins) {
                LineEvaluator::LineWin w;
                Read(win, "line", w.line);
                Read(win, "symbol", w.symbol);
                Read(win, "count", w.count);
                r.lines.push_back(w);
            }
        }
        Read(json, "bet", r.bet);
        Read(json, "totalBet", r.totalBet);
        Read(json, "lineWin", r.lineWin);
        Read(json, "scatterReturn", r.scatterReturn);
        Read(json, "jackpot", r.jackpot);
        Read(json, "jackpotWin", r.jackpotWin);
        Read(json, "bonusWin", r.bonusWin);
        Read(json, "betReturned", r.betReturned);
        Read(json, "balanceBefore", r.balanceBefore);
        Read(json, "balanceAfter", r.balanceAfter);
        Read(json, "freeSpinsAwarded", r.freeSpinsAwarded);
        Read(json, "freeSpinsLeft", r.freeSpinsLeft);
        return r;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace nl
