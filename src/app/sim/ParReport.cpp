/*
 * Turns the figures of a PAR run into a JSON sheet, an HTML page with inline SVG charts, and a
 * Markdown table. Write builds the sheet once and passes that same object to Html, which reads
 * nothing but the JSON, so a page can also be drawn from a sheet loaded elsewhere. Job counts and
 * timings go through Run into a file of their own, which keeps them out of the sheet. The local
 * helpers format numbers, escape text and lay out the charts; the HTML and SVG are built by
 * appending to strings, so each tag opened must be closed by a later append.
 */
#include "app/sim/ParReport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/base/CommandLine.h"

namespace nl {
namespace {

using Json = nlohmann::ordered_json;

// A fixed-point text with `digits` decimals, the same in every locale.
std::string Fixed(double v, int digits) {
    // Infinities and NaN have no fixed-point text, so they show as a dash in tables. Chart
    // coordinates pass through here as well and therefore have to be finite.
    if (!std::isfinite(v)) {
        return "-";
    }
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, digits);
    // to_chars writes no terminating zero, so the string is cut at the end pointer it returns.
    return std::string(text, r.ptr);
}

// Takes a fraction, not a percentage: 0.9534 gives "95.34 %".
std::string Percent(double v, int digits = 2) {
    return Fixed(v * 100, digits) + " %";
}

// "1 in N" for an average gap, "never" when it did not happen.
std::string OneIn(double every) {
    // Gaps of 100 or more drop the decimal: 12.34 gives "1 in 12.3" and 250.4 gives "1 in 250".
    return every > 0 ? "1 in " + Fixed(every, every >= 100 ? 0 : 1) : "never";
}

// A rate with its interval as "1 in N (A to B)", with no more digits than the interval allows.
std::string Rate(double rate, double low, double high) {
    // With nothing seen, the upper bound still says something: a high of 0.001 gives "never (below
    // 1 in 1000)".
    if (rate <= 0) {
        return high > 0 ? "never (below 1 in " + Fixed(1 / high, 0) + ")" : "never";
    }
    // A lower bound that is vanishingly small beside the rate counts as zero. Its inverse would be
    // a huge, meaningless gap, so the text shows "?" there instead.
    low = low > rate * 1e-9 ? low : 0;
    const auto gap = [](double r) { return Fixed(1 / r, 1 / r >= 100 ? 0 : 1); };
    // The bounds swap places because a higher rate means a shorter gap: a rate of 0.008 with the
    // interval 0.004 to 0.02 gives "1 in 125 (50.0 to 250)".
    return "1 in " + gap(rate) + " (" + gap(high) + " to " + (low > 0 ? gap(low) : std::string("?")) + ")";
}

// The sign is set aside first, so that it does not count as a digit in the grouping: -1234567
// becomes "-1,234,567".
std::string Count(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three, except in
        // front of the first one.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// Escapes its argument, so callers pass plain text. An entity such as &#177; would have its
// ampersand escaped and show up literally, which is why the cells below use the ± character
// itself.
std::string Cell(const std::string& text) {
    return "<td>" + ParReport::Escape(text) + "</td>";
}

std::string Head(const std::vector<std::string>& names) {
    std::string row = "<tr>";
    for (const std::string& n : names) {
        row += "<th>" + ParReport::Escape(n) + "</th>";
    }
    return row + "</tr>";
}

// Embedded in the page by Html, so the report needs no style sheet beside it.
const char* const kStyle =
    "body{font-family:sans-serif;margin:24px;color:#1d2330;background:#fafbfc}"
    "h1{font-size:22px}h2{font-size:18px;margin-top:28px}h3{font-size:15px}"
    "table{border-collapse:collapse;margin:8px 0}td,th{border:1px solid #c8ccd4;padding:3px 8px;"
    "text-align:right;font-size:13px}th{background:#e8ebf0}td:first-child,th:first-child{text-align:left}"
    ".charts{display:flex;flex-wrap:wrap;gap:16px}svg{background:#fff;border:1px solid #c8ccd4}"
    ".note{color:#5a6170;font-size:13px;max-width:900px}";

// Round numbers for the ticks of an axis from lo to hi: about `count` of them.
std::vector<double> Ticks(double lo, double hi, int count) {
    std::vector<double> ticks;
    // Written as a negation so that a NaN bound also ends here, along with an empty or reversed
    // range.
    if (!(hi > lo)) {
        return ticks;
    }
    // The step is the first of 1, 2, 2.5, 5 or 10 times a power of ten that is no smaller than the
    // raw spacing. For 0 to 93 with a count of 5 the raw spacing is 18.6 and the power is 10, so
    // the step is 20 and the ticks are 0, 20, 40, 60 and 80.
    const double raw = (hi - lo) / count;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (m * magnitude >= raw) {
            step = m * magnitude;
            break;
        }
    }
    // Starts at the first multiple of the step inside the range. The small allowance at the end
    // keeps a last tick that repeated addition has pushed slightly past `hi`.
    for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9; t += step) {
        // Values next to zero become a plain 0. For -10 to 210 the step is 50 and the first tick
        // comes out as negative zero, which would be labelled "-0"; DistributionChart also relies
        // on an exact 0 to find its base line.
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0 : t);
    }
    return ticks;
}

// Decimals enough to tell the ticks of `step` apart.
int TickDigits(const std::vector<double>& ticks) {
    // A single tick, or none, gives no step to measure.
    if (ticks.size() < 2) {
        return 0;
    }
    const double step = ticks[1] - ticks[0];
    // A step of 0.05 needs two decimals and one of 0.2 needs one. The tiny subtraction keeps a
    // step of 0.1, which may come out a hair smaller after the ticks' subtraction, from being
    // given a second decimal.
    return step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
}

// A bar chart of each win size's share of the return, with its axes and their ticks.
std::string DistributionChart(const Json& figures, const std::string& title) {
    const Json& dist = figures.at("distribution");
    const double w = 760, h = 260, left = 58, right = 10, bottom = 48, top = 28;
    double most = 0;
    for (const Json& b : dist) {
        most = std::max(most, b.at("rtp").get<double>() * 100);
    }
    // When no win size returned anything, a scale of 1 % avoids dividing by zero in Y.
    most = most > 0 ? most : 1;
    const std::vector<double> ticks = Ticks(0, most, 5);
    // The axis ends at the tallest bar and not at a round number: with a highest share of 23 % the
    // ticks are 0, 5, 10, 15 and 20, while the scale runs to 23.
    const double axisTop = std::max(most, ticks.empty() ? most : ticks.back());
    // SVG's y grows downwards, so zero maps to h - bottom = 212 and the top of the axis to 28,
    // which leaves 184 pixels for the tallest bar.
    const auto Y = [&](double v) { return h - bottom - (h - bottom - top) * v / axisTop; };
    // The 692 pixels between the margins are shared equally. Ten win sizes get 69.2 each, and a
    // bar is 6 narrower than its slot, so the slot has to stay wider than 6. With no win sizes the
    // value is not used.
    const double slot = (w - left - right) / static_cast<double>(dist.size());
    // The size is spelled out here again and must change together with `w` and `h` above.
    std::string svg =
        "<svg class=\"chart\" width=\"760\" height=\"260\" viewBox=\"0 0 760 260\" "
        "xmlns=\"http://www.w3.org/2000/svg\" role=\"img\">";
    svg += "<text x=\"10\" y=\"18\" font-size=\"13\">" + ParReport::Escape(title) + "</text>";
    const int digits = TickDigits(ticks);
    for (double t : ticks) {
        // The line at zero is drawn dark and doubles as the horizontal axis; the others are pale
        // grid lines.
        svg += "<line x1=\"" + Fixed(left - 4, 0) + "\" x2=\"" + Fixed(w - right, 0) + "\" y1=\"" +
               Fixed(Y(t), 1) + "\" y2=\"" + Fixed(Y(t), 1) + "\" stroke=\"" +
               (t == 0 ? "#1d2330" : "#e1e4ea") + "\"/>";
        svg += "<text x=\"" + Fixed(left - 6, 0) + "\" y=\"" + Fixed(Y(t) + 4, 1) +
               "\" font-size=\"10\" text-anchor=\"end\">" + Fixed(t, digits) + " %</text>";
    }
    svg += "<line x1=\"" + Fixed(left, 0) + "\" y1=\"" + Fixed(top, 0) + "\" x2=\"" + Fixed(left, 0) +
           "\" y2=\"" + Fixed(h - bottom, 0) + "\" stroke=\"#1d2330\"/>";
    for (size_t i = 0; i < dist.size(); ++i) {
        const double v = dist[i].at("rtp").get<double>() * 100;
        // Three pixels are left free on either side of the bar, so neighbouring bars stand 6
        // apart.
        const double x = left + slot * static_cast<double>(i) + 3;
        // SVG places a rectangle by its top edge, so the height is whatever remains from there
        // down to the base line.
        svg += "<rect x=\"" + Fixed(x, 1) + "\" y=\"" + Fixed(Y(v), 1) + "\" width=\"" + Fixed(slot - 6, 1) +
               "\" height=\"" + Fixed(h - bottom - Y(v), 1) + "\" fill=\"#3a78c2\"/>";
        // The tick mark and the label below it both sit at the middle of the bar.
        svg += "<line x1=\"" + Fixed(x + (slot - 6) / 2, 1) + "\" x2=\"" + Fixed(x + (slot - 6) / 2, 1) +
               "\" y1=\"" + Fixed(h - bottom, 0) + "\" y2=\"" + Fixed(h - bottom + 4, 0) +
               "\" stroke=\"#1d2330\"/>";
        svg += "<text x=\"" + Fixed(x + (slot - 6) / 2, 1) + "\" y=\"" + Fixed(h - bottom + 15, 0) +
               "\" font-size=\"9\" text-anchor=\"middle\">" +
               ParReport::Escape(dist[i].at("bets").get<std::string>()) + "</text>";
    }
    svg += "<text x=\"" + Fixed(left + (w - left - right) / 2, 0) + "\" y=\"" + Fixed(h - 8, 0) +
           "\" font-size=\"11\" text-anchor=\"middle\">round win (total bets); bar: share of the return "
           "(RTP %)</text>";
    return svg + "</svg>";
}

// Lines over the session's spins: `series` of (name, colour, values at x positions).
struct Series {
    std::string name;
    // Goes into the SVG attributes without escaping, so it must be a plain colour value such as
    // "#3a78c2".
    std::string colour;
    // In the chart's own units, x being the number of spins played. The points are joined in the
    // order given, so x should ascend.
    std::vector<std::pair<double, double>> points;
    bool dashed = false;
};

// The vertical range is fitted to all the series and the reference together, so the curves share
// one scale and can be compared.
std::string LineChart(const std::string& title, const std::vector<Series>& series, double reference,
                      const std::string& unit) {
    const double w = 520, h = 280, left = 60, right = 14, top = 28, bottom = 52;
    // Starting from `reference` keeps its dashed line inside the chart even when every curve lies
    // to one side of it. Starting `xmax` at 1 keeps X from dividing by zero when there are no
    // points.
    double lo = reference, hi = reference, xmax = 1;
    for (const Series& s : series) {
        for (const auto& [x, y] : s.points) {
            lo = std::min(lo, y);
            hi = std::max(hi, y);
            xmax = std::max(xmax, x);
        }
    }
    // Series that are all flat on the reference would leave a range of zero height, by which Y
    // divides.
    if (hi - lo < 1e-9) {
        hi = lo + 1;
    }
    // Five percent of room at each end keeps the curves off the frame: values from 0 to 200 are
    // drawn on a scale from -10 to 210.
    const double pad = (hi - lo) * 0.05;
    lo -= pad;
    hi += pad;
    const auto X = [&](double x) { return left + (w - left - right) * x / xmax; };
    // Inverted for SVG: `hi` lands at 28 and `lo` at 228, the two ends of the 200-pixel plot.
    const auto Y = [&](double y) { return top + (h - top - bottom) * (hi - y) / (hi - lo); };
    // These dimensions repeat `w` and `h` and must be kept equal to them.
    std::string svg =
        "<svg class=\"chart\" width=\"520\" height=\"280\" viewBox=\"0 0 520 280\" "
        "xmlns=\"http://www.w3.org/2000/svg\" role=\"img\">";
    svg += "<text x=\"10\" y=\"18\" font-size=\"13\">" + ParReport::Escape(title) + "</text>";
    // Uses the padded range, so the outermost ticks need not fall on the edges of the plot.
    const std::vector<double> yTicks = Ticks(lo, hi, 5);
    const int digits = TickDigits(yTicks);
    for (double t : yTicks) {
        svg += "<line x1=\"" + Fixed(left - 4, 0) + "\" x2=\"" + Fixed(w - right, 0) + "\" y1=\"" +
               Fixed(Y(t), 1) + "\" y2=\"" + Fixed(Y(t), 1) + "\" stroke=\"#e1e4ea\"/>";
        svg += "<text x=\"" + Fixed(left - 6, 0) + "\" y=\"" + Fixed(Y(t) + 4, 1) +
               "\" font-size=\"10\" text-anchor=\"end\">" + ParReport::Escape(Fixed(t, digits) + unit) +
               "</text>";
    }
    // Always starts at 0 although the first point is usually spin 1: for 1,000 spins the ticks are
    // 0, 200, 400, 600, 800 and 1000.
    for (double t : Ticks(0, xmax, 5)) {
        svg += "<line x1=\"" + Fixed(X(t), 1) + "\" x2=\"" + Fixed(X(t), 1) + "\" y1=\"" +
               Fixed(h - bottom, 0) + "\" y2=\"" + Fixed(h - bottom + 4, 0) + "\" stroke=\"#1d2330\"/>";
        svg += "<text x=\"" + Fixed(X(t), 1) + "\" y=\"" + Fixed(h - bottom + 15, 0) +
               "\" font-size=\"10\" text-anchor=\"middle\">" + Fixed(t, 0) + "</text>";
    }
    svg += "<line x1=\"" + Fixed(left, 0) + "\" x2=\"" + Fixed(w - right, 0) + "\" y1=\"" +
           Fixed(h - bottom, 0) + "\" y2=\"" + Fixed(h - bottom, 0) + "\" stroke=\"#1d2330\"/>";
    svg += "<line x1=\"" + Fixed(left, 0) + "\" x2=\"" + Fixed(left, 0) + "\" y1=\"" + Fixed(top, 0) +
           "\" y2=\"" + Fixed(h - bottom, 0) + "\" stroke=\"#1d2330\"/>";
    // Drawn before the series, because SVG paints in document order and the curves should lie on
    // top of it.
    svg += "<line x1=\"" + Fixed(left, 0) + "\" x2=\"" + Fixed(w - right, 0) + "\" y1=\"" +
           Fixed(Y(reference), 1) + "\" y2=\"" + Fixed(Y(reference), 1) +
           "\" stroke=\"#999\" stroke-dasharray=\"4 3\"/>";
    svg += "<text x=\"" + Fixed(left + (w - left - right) / 2, 0) + "\" y=\"" + Fixed(h - bottom + 28, 0) +
           "\" font-size=\"11\" text-anchor=\"middle\">spins played</text>";
    // Legend names stand at fixed distances of 130 pixels, at 68, 198 and 328 for three series. A
    // longer name would run into the next one, and a fourth would have little room left before the
    // right edge.
    double legend = left + 8;
    for (const Series& s : series) {
        std::string path;
        for (const auto& [x, y] : s.points) {
            // The first point moves the pen and the later ones draw lines to it. A series without
            // points gives an empty path, which draws nothing.
            path += (path.empty() ? "M" : " L") + Fixed(X(x), 1) + " " + Fixed(Y(y), 1);
        }
        // The dashed variant closes the stroke-width attribute inside its own text and opens
        // stroke-dasharray; the quote in the text that follows closes whichever attribute is open.
        svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + s.colour + "\" stroke-width=\"" +
               (s.dashed ? "1.5\" stroke-dasharray=\"5 3" : "2") + "\"/>";
        svg += "<text x=\"" + Fixed(legend, 0) + "\" y=\"" + Fixed(h - 6, 0) + "\" font-size=\"11\" fill=\"" +
               s.colour + "\">" + ParReport::Escape(s.name) + "</text>";
        legend += 130;
    }
    return svg + "</svg>";
}

}  // namespace

// Both kinds of quote are replaced too, so the result also fits inside an attribute value. Each
// input character is looked at once, so the ampersands it writes are not escaped again. UTF-8
// letters and signs pass through unchanged, because none of their bytes equals one of the five
// characters.
std::string ParReport::Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The ordered JSON type keeps keys in the order they are assigned, so the statements here fix the
// layout of par.json and the order in which Html shows the tables.
nlohmann::ordered_json ParReport::Sheet() const {
    nlohmann::ordered_json j;
    j["game"] = game;
    j["program"] = {{"name", "ninelines-sim"}, {"version", CommandLine::Version()}};
    j["bundle"] = {{"file", game}, {"sha256", bundleSha256}};
    // Without recorded settings the sheet still carries the three values Html insists on; the
    // others it prints come out as "?".
    j["settings"] = settings.is_null()
                        ? nlohmann::ordered_json{{"seed", seed}, {"ci", ci}, {"spinsPerTable", spins}}
                        : settings;
    nlohmann::ordered_json t;
    for (const Table& table : tables) {
        // The table's name is the key, so names have to differ: a second table with the same name
        // would replace the figures of the first.
        t[table.name] = table.stats.Figures();
    }
    j["tables"] = std::move(t);
    // Html looks for this key to decide whether to show the section about a new player's first
    // spins.
    if (hasSession) {
        j["session"] = session.SessionFigures();
    }
    return j;
}

// Holds the figures that depend on how the work was carried out, such as the job count and the
// time taken.
nlohmann::ordered_json ParReport::Run() const {
    nlohmann::ordered_json run;
    run["jobs"] = jobs;
    run["wallSeconds"] = wallSeconds;
    int64_t all = 0;
    for (const Table& table : tables) {
        all += table.stats.Spins();
        run["jobSeconds"][table.name] = table.jobSeconds;
        // Measured against the time of the jobs, not the wall clock: 1,000,000 spins in 4 job
        // seconds give 250,000. A table with no recorded time gets 0 instead of a division by
        // zero.
        run["spinsPerJobSecond"][table.name] =
            table.jobSeconds > 0 ? static_cast<double>(table.stats.Spins()) / table.jobSeconds : 0.0;
    }
    if (hasSession) {
        // The session's spins count towards the total, though they belong to none of the tables.
        all += session.Spins();
    }
    run["spins"] = all;
    return run;
}

// Keys read with `at` are required, and a sheet lacking one makes it throw. Those read with
// `value` or tested with `contains` are optional and fall back to a default or leave their section
// out.
std::string ParReport::Html(const nlohmann::ordered_json& sheet) {
    const std::string game = sheet.value("game", std::string());
    std::string h =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>PAR sheet: " + Escape(game) +
        "</title><style>" + kStyle + "</style></head><body>\n";
    h += "<h1>PAR sheet: " + Escape(game) + "</h1>\n";
    const Json& s = sheet.at("settings");
    const double ci = s.at("ci").get<double>();
    const int64_t spins = s.at("spinsPerTable").get<int64_t>();
    // This text is appended to the page as it stands, so its entities work as markup and only the
    // inserted values are escaped. It has three forms: a fixed count when `ci` is 0, a target
    // precision for every table when only `ci` is set, and a mix when both are, in which the new
    // players' table keeps the fixed count.
    std::string how = ", " + Count(spins) + " spins a table";
    if (ci > 0) {
        how =
            ", every table played until its return is known to &#177;" + Escape(Fixed(ci, 2)) + " % at 90 %";
        if (spins > 0) {
            how = ", the coin buyer's and the later tables played until their return is known to &#177;" +
                  Escape(Fixed(ci, 2)) + " % at 90 %, the new players' table " + Escape(Count(spins)) +
                  " spins";
        }
    }
    // Gives the value as JSON text, whatever its type, so a number needs no conversion; a string
    // would keep its quotes.
    const auto setting = [&](const char* key) {
        return s.contains(key) ? s.at(key).dump() : std::string("?");
    };
    // The seed is read as an unsigned 64-bit integer, so a large one is printed exactly and can be
    // used to repeat the run.
    h += "<p class=\"note\">" + Escape(setting("lines")) + " lines at bet level " +
         Escape(setting("betIndex")) +
         " (the line bet grows with the player's level; the average total bet of a paid spin is in each "
         "table), seed " +
         Escape(std::to_string(s.at("seed").get<uint64_t>())) + how +
         ". A round is a paid spin with the free spins it started. Every figure is played through the game's "
         "own machine.</p>\n";
    // A sheet without these two entries is still drawn, only without the provenance paragraph.
    if (sheet.contains("program") && sheet.contains("bundle")) {
        h += "<p class=\"note\" id=\"provenance\">Played by " +
             Escape(sheet.at("program").at("name").get<std::string>()) + " " +
             Escape(sheet.at("program").at("version").get<std::string>()) + " from " +
             Escape(sheet.at("bundle").at("file").get<std::string>()) + " (SHA-256 " +
             Escape(sheet.at("bundle").at("sha256").get<std::string>()) + "), chunks of " +
             Escape(setting("chunkSpins")) + " spins, " + Escape(setting("sessions")) +
             " sessions of 1,000 spins. <code>ninelines-sim --par --par-from par.json --bundle " +
             Escape(sheet.at("bundle").at("file").get<std::string>()) +
             " --out DIR</code> plays this sheet again.</p>\n";
    }

    const Json& tables = sheet.at("tables");
    static const std::pair<const char*, const char*> kTitles[] = {
        {"new", "New player (first 101 spins)"}, {"buyer", "Coin buyer"}, {"later", "Later spins"}};
    // A table name that is not listed is shown as it is, so a new kind of table appears even
    // before it has a title.
    const auto title = [](const std::string& name) {
        for (const auto& [key, text] : kTitles) {
            if (name == key) {
                return std::string(text);
            }
        }
        return name;
    };
    h += "<h2>Summary</h2><table id=\"summary\">" +
         Head({"Table", "RTP", "90 % interval", "Hit rate (90 %)", "Hit rate without pushes",
               "Free-spin trigger rate (per paid spin)", "Pick bonus trigger rate (per paid spin)",
               "Volatility index (spin)", "Volatility index (round)", "Spins"});
    for (const auto& [name, f] : tables.items()) {
        // The sheet stores triggers as average gaps while Rate wants rates, hence the inversion: a
        // gap of 125 becomes 0.008 and prints as "1 in 125". The volatility index is a fixed
        // multiple of the standard deviation, so the half width of its interval is scaled by the
        // same factor: 0.10 becomes 0.16.
        h += "<tr>" + Cell(title(name)) + Cell(Percent(f.at("rtp").get<double>())) +
             Cell("± " + Percent(f.at("rtpHalfWidth90").get<double>(), 3)) +
             Cell(Percent(f.at("hitRate").get<double>()) + " (" +
                  Percent(f.at("hitRate90").at(0).get<double>()) + " to " +
                  Percent(f.at("hitRate90").at(1).get<double>()) + ")") +
             Cell(Percent(f.at("hitRateWithoutPushes").get<double>())) +
             Cell(Rate(1 / std::max(1e-300, f.at("freeSpinsEvery").get<double>()),
                       f.at("freeSpinTriggerRate90").at(0).get<double>(),
                       f.at("freeSpinTriggerRate90").at(1).get<double>())) +
             Cell(Rate(1 / std::max(1e-300, f.at("bonusEvery").get<double>()),
                       f.at("bonusTriggerRate90").at(0).get<double>(),
                       f.at("bonusTriggerRate90").at(1).get<double>())) +
             Cell(Fixed(f.at("volatilityIndexPerSpin").get<double>(), 2) + " ± " +
                  Fixed(1.6448536269514722 * f.at("sdPerSpinHalfWidth90").get<double>(), 2)) +
             Cell(Fixed(f.at("volatilityIndexPerRound").get<double>(), 2) + " ± " +
                  Fixed(1.6448536269514722 * f.at("sdPerRoundHalfWidth90").get<double>(), 2)) +
             Cell(Count(f.at("spins").get<int64_t>())) + "</tr>";
    }
    h += "</table>\n<p class=\"note\"><b>Hit rate</b>: the share of all spins, paid and free, that paid "
         "anything; a push (two scatters, which hand back the bet and nothing else) counts as a hit, and "
         "the next column leaves pushes out. <b>Trigger rate</b>: series or bonuses started per paid spin, "
         "written as 1 in N with its 90 % interval. <b>Volatility index</b>: 1.645 times the standard "
         "deviation of a spin's (or a round's) win in total bets, with its 90 % interval. <b>RTP</b>: every "
         "coin won, the pool's claims included, per coin bet, with its 90 % interval from the rounds.</p>\n";

    h += "<h2>The jackpot pool</h2><p class=\"note\">A jackpot needs five wilds on a played line, which only "
         "a spin allowed both wilds and a win can show. Every spin, free ones included, puts a tenth of its "
         "total bet into the game's one pool; a claim pays the whole pool and leaves the seed. The pool is "
         "carried across all the spins of a table in the order they were played, as the server keeps it. "
         "<b>Contribution</b>: coins put into the pool per coin bet. <b>Pool paid</b>: coins the claims paid "
         "per coin bet (90 % interval from the rounds). <b>RTP without the pool</b>: the return of every "
         "other win. <b>Outflow</b>: the wins without the pool, the contributions and the seeds the claims "
         "restore, per coin bet: what the table costs the house once every contribution is paid out.</p>"
         "<table id=\"jackpot\">" +
         Head({"Table", "Spins that may show it", "Jackpots", "Jackpot rate per spin (90 %)", "Pool seed",
               "Contribution", "Pool paid", "RTP with the pool", "RTP without the pool", "Outflow"});
    for (const auto& [name, f] : tables.items()) {
        const Json& pool = f.at("pool");
        const Json& rate = f.at("jackpotRate90");
        // The jackpot rate is worked out here from the counts: 3 in 1,000,000 spins print as "1 in
        // 333333". Taking at least one spin gives a table without any a rate of 0 and no division
        // by zero. The seed is already text in the sheet and is shown unchanged.
        h += "<tr>" + Cell(title(name)) + Cell(Percent(f.at("jackpotReachableShare").get<double>())) +
             Cell(Count(f.at("jackpots").get<int64_t>())) +
             Cell(Rate(f.at("jackpots").get<double>() / std::max(1.0, f.at("spins").get<double>()),
                       rate.at(0).get<double>(), rate.at(1).get<double>())) +
             Cell(pool.at("seed").get<std::string>()) +
             Cell(Percent(pool.at("contributionRate").get<double>(), 2)) +
             Cell(Percent(pool.at("paidPerBet").get<double>(), 2) + " ± " +
                  Percent(pool.at("paidPerBetHalfWidth90").get<double>(), 2)) +
             Cell(Percent(f.at("rtp").get<double>())) +
             Cell(Percent(pool.at("rtpWithoutPool").get<double>())) +
             Cell(Percent(pool.at("outflowPerBet").get<double>())) + "</tr>";
    }
    h += "</table>\n";

    if (sheet.contains("session")) {
        const Json& session = sheet.at("session");
        h += "<h2>A new player's first 1,000 spins</h2><p class=\"note\">" +
             Escape(Count(session.at("sessions").get<int64_t>())) +
             " new players, each from their first spin. The return counts every coin won against every coin "
             "bet "
             "up to that spin; the balance is the change since the first spin, in total bets.</p>\n<div "
             "class=\"charts\">";
        Series rtp{"cumulative RTP", "#3a78c2", {}};
        const Json& curve = session.at("cumulativeRtp");
        for (size_t i = 0; i < curve.size(); ++i) {
            // The curve's first entry belongs to spin 1, hence the shift by one. The entries are
            // fractions and the chart's axis is in percent.
            rtp.points.emplace_back(static_cast<double>(i + 1), curve[i].get<double>() * 100);
        }
        // The reference at 100 % marks the return at which players get back exactly what they bet.
        h += LineChart("Cumulative return (%)", {rtp}, 100, "%");
        // The trailing `true` makes the two quartiles dashed, which sets them apart from the solid
        // median.
        Series median{"median", "#c2553a", {}}, q25{"25 % quartile", "#2e8b57", {}, true},
            q75{"75 % quartile", "#7a4fb0", {}, true};
        for (const Json& p : session.at("balanceInBets")) {
            const double x = p.at("spin").get<double>();
            median.points.emplace_back(x, p.at("median").get<double>());
            q25.points.emplace_back(x, p.at("q25").get<double>());
            q75.points.emplace_back(x, p.at("q75").get<double>());
        }
        // The reference at 0 is the balance a player started with.
        h += LineChart("Balance change (total bets)", {median, q25, q75}, 0, "");
        h += "</div>\n<table>" +
             Head({"Spin", "Cumulative RTP", "90 % interval", "Median balance (bets)", "Players ahead"});
        for (const Json& p : session.at("balanceInBets")) {
            const int spin = p.at("spin").get<int>();
            // The charts take every recorded point; the table keeps only spins 10 and 50 and the
            // multiples of 100.
            if (spin % 100 != 0 && spin != 10 && spin != 50) {
                continue;
            }
            // Spins count from 1 and the curve from 0, so spin 100 reads entry 99. A spin beyond
            // the end of the curve shows a return of 0.
            const double r = static_cast<size_t>(spin) <= curve.size()
                                 ? curve[static_cast<size_t>(spin - 1)].get<double>()
                                 : 0;
            h += "<tr>" + Cell(std::to_string(spin)) + Cell(Percent(r)) +
                 Cell("± " + Percent(p.value("rtpHalfWidth90", 0.0), 2)) +
                 Cell(Fixed(p.at("median").get<double>(), 1)) +
                 Cell(Percent(p.at("aheadShare").get<double>(), 1)) + "</tr>";
        }
        h += "</table>\n";
    }
    // One full section for each table. Most blocks below begin by closing the table that the block
    // before them left open, so moving or removing one means checking the closing tags around it.
    for (const auto& [name, f] : tables.items()) {
        h += "<h2>" + Escape(title(name)) + "</h2>\n";
        // Only the new players' table can run on into later spins, and the note appears only if
        // some did. A missing share counts as none.
        if (name == "new" && f.value("laterTableSpinShare", 0.0) > 0) {
            h += "<p class=\"note\">A player is followed to the end of a free-spin series won in the first "
                 "101 "
                 "spins: " +
                 Escape(Percent(f.at("laterTableSpinShare").get<double>(), 2)) +
                 " of this table's spins came after the 101st and were drawn from the later table.</p>\n";
        }
        h += "<p class=\"note\">Average total bet of a paid spin: " +
             Escape(Count(static_cast<int64_t>(std::llround(f.value("averageTotalBet", 0.0))))) + ".</p>\n";
        h += "<h3>Where the return comes from</h3><table>" + Head({"Part", "RTP"});
        // Sets the order and wording of the rows. Each key must be present in `returnSplit`, and a
        // part added there is not shown until it is listed here as well.
        static const std::pair<const char*, const char*> kParts[] = {
            {"lines", "Line wins (paid spins)"},
            {"scatters", "Two scatters (the bet back)"},
            {"freeSpins", "Free spins"},
            {"pickBonus", "Pick bonus"},
            {"jackpot", "Jackpot"}};
        for (const auto& [key, text] : kParts) {
            h += "<tr>" + Cell(text) + Cell(Percent(f.at("returnSplit").at(key).get<double>(), 3)) + "</tr>";
        }
        h += "</table>\n<h3>Line wins of paid spins by symbol</h3><p class=\"note\">Lines won: every winning "
             "line counts, so a spin that wins a symbol on two lines counts twice; per paid spin with the "
             "line's share of the return.</p><table>" +
             Head({"Symbol", "Count", "Lines won", "Hit frequency (per paid spin)", "RTP"});
        for (const Json& line : f.at("lineReturn")) {
            // The sheet stores lines per spin, and the inverse is the gap to print: 0.04 gives "1
            // in 25.0". A symbol without a frequency shows "never".
            const double per = line.value("linesPerPaidSpin", 0.0);
            h += "<tr>" + Cell(line.at("symbol").get<std::string>()) +
                 Cell(std::to_string(line.at("count").get<int>())) +
                 Cell(Count(line.value("lines", int64_t{0}))) + Cell(per > 0 ? OneIn(1 / per) : "never") +
                 Cell(Percent(line.at("rtp").get<double>(), 3)) + "</tr>";
        }
        h += "</table>\n<h3>Free spins by their series symbol</h3><p class=\"note\">A series averages " +
             Escape(Fixed(f.value("freeSpinSeriesAverageBets", 0.0), 2)) +
             " total bets of the spin that won it (retriggered spins included).</p><table>" +
             Head({"Series symbol", "Free spins", "RTP"});
        // A sheet without these rows still gets the table with its headings, just empty.
        for (const Json& row : f.value("freeSpinReturnBySymbol", Json::array())) {
            h += "<tr>" + Cell(row.at("symbol").get<std::string>()) +
                 Cell(Count(row.at("freeSpins").get<int64_t>())) +
                 Cell(Percent(row.at("rtp").get<double>(), 3)) + "</tr>";
        }
        h += "</table>\n<h3>Pick bonus prizes</h3><p class=\"note\">A pick bonus averages " +
             Escape(Fixed(f.value("pickBonusAverageBets", 0.0), 2)) +
             " total bets of the spin that opened it; each prize as won, in those total bets.</p><table>" +
             Head({"Prize (total bets)", "Bonuses", "Share"});
        for (const Json& row : f.value("pickBonusPrizes", Json::array())) {
            h += "<tr>" + Cell(Fixed(row.at("bets").get<double>(), 2)) +
                 Cell(Count(row.at("bonuses").get<int64_t>())) +
                 Cell(Percent(row.at("share").get<double>(), 2)) + "</tr>";
        }
        // The block starts by closing the prize table and leaves its own open. The Features text
        // after it closes whichever of the two is open, so the markup balances with or without
        // this block.
        if (f.contains("riskGame")) {
            const Json& risk = f.at("riskGame");
            h +=
                "</table>\n<h3>The risk game</h3><p class=\"note\">After a paid spin that wins and starts no "
                "free spins the player may gamble the win on a colour: a right colour adds twice the win, a "
                "wrong one takes the win back, so with as many red cards as black each gamble is worth half "
                "the win on average. Worked out from the wins played, not played itself.</p><table>" +
                Head({"Player", "RTP"}) + "<tr>" + Cell("Never gambles") +
                Cell(Percent(risk.at("rtpNeverGambling").get<double>())) + "</tr><tr>" +
                Cell("Gambles every such win once on a colour") +
                Cell(Percent(risk.at("rtpGamblingOnceOnAColour").get<double>())) + "</tr>";
        }
        h += "</table>\n<h3>Features</h3><table>" + Head({"Feature", "Value"}) + "<tr>" +
             Cell("Free-spin series") +
             Cell(OneIn(f.at("freeSpinsEvery").get<double>()) + " paid spins (" +
                  Count(f.at("freeSpinTriggers").get<int64_t>()) + ", " +
                  Count(f.at("freeSpinRetriggers").get<int64_t>()) + " retriggered)") +
             "</tr><tr>" + Cell("Pick bonus") +
             Cell(OneIn(f.at("bonusEvery").get<double>()) + " paid spins") + "</tr><tr>" +
             Cell("Standard deviation per spin / round (bets)") +
             Cell(Fixed(f.at("sdPerSpin").get<double>(), 3) + " / " +
                  Fixed(f.at("sdPerRound").get<double>(), 3)) +
             "</tr></table>\n";
        // The title goes in unescaped because DistributionChart escapes it. The returned SVG is
        // appended raw, since escaping it would show its source instead of the picture.
        h += "<div class=\"charts\">" + DistributionChart(f, title(name) + ": win distribution") + "<table>" +
             Head({"Round win (bets)", "Rounds", "Share", "RTP"});
        // Reads the same entries in the same order as the chart, so the rows match the bars from
        // left to right.
        for (const Json& b : f.at("distribution")) {
            h += "<tr>" + Cell(b.at("bets").get<std::string>()) + Cell(Count(b.at("rounds").get<int64_t>())) +
                 Cell(Percent(b.at("share").get<double>(), 3)) + Cell(Percent(b.at("rtp").get<double>(), 3)) +
                 "</tr>";
        }
        // Closes the distribution table and the box that sets it beside the chart, so the top wins
        // start below both.
        h += "</table></div>\n<h3>Top wins</h3><table>" + Head({"Round win (bets)", "Chunk", "Round"});
        for (const Json& t : f.at("topWins")) {
            h += "<tr>" + Cell(Fixed(t.at("bets").get<double>(), 1)) +
                 Cell(std::to_string(t.at("chunk").get<int64_t>())) +
                 Cell(std::to_string(t.at("round").get<int64_t>())) + "</tr>";
        }
        h += "</table>\n";
    }

    h += "</body></html>\n";
    return h;
}

// Adds one row for each table of each sheet. Tables appear under their short names from the sheet,
// not the titles the page uses.
std::string ParReport::MarkdownTable(const std::vector<nlohmann::ordered_json>& sheets) {
    std::string t =
        "| Game | Table | RTP (90 %) | Pool's part | Hit rate (90 %) | Free-spin trigger rate (90 %) | "
        "Volatility index, spin / round (90 %) | Spins |\n"
        "|---|---|---:|---:|---:|---:|---:|---:|\n";
    // Scales a standard deviation and its half width by the factor the page uses, with one
    // decimal: 6.0 and 0.2 give "9.9 ± 0.3".
    const auto vi = [](const nlohmann::ordered_json& f, const char* sd, const char* half) {
        return Fixed(1.6448536269514722 * f.at(sd).get<double>(), 1) + " ± " +
               Fixed(1.6448536269514722 * f.at(half).get<double>(), 1);
    };
    for (const nlohmann::ordered_json& sheet : sheets) {
        std::string game = sheet.value("game", std::string());
        for (const auto& [name, f] : sheet.at("tables").items()) {
            const auto& hit = f.at("hitRate90");
            const auto& trigger = f.at("freeSpinTriggerRate90");
            const auto& pool = f.at("pool");
            // The cells must follow the eight columns of the heading above in number and order; a
            // column added in one place has to be added in the other.
            t += "| " + game + " | " + name + " | " + Percent(f.at("rtp").get<double>()) + " ± " +
                 Percent(f.at("rtpHalfWidth90").get<double>(), 2) + " | " +
                 Percent(pool.at("paidPerBet").get<double>(), 2) + " ± " +
                 Percent(pool.at("paidPerBetHalfWidth90").get<double>(), 2) + " | " +
                 Percent(f.at("hitRate").get<double>(), 1) + " (" + Percent(hit.at(0).get<double>(), 1) +
                 "–" + Percent(hit.at(1).get<double>(), 1) + ") | " +
                 Rate(1 / std::max(1e-300, f.at("freeSpinsEvery").get<double>()), trigger.at(0).get<double>(),
                      trigger.at(1).get<double>()) +
                 " | " + vi(f, "sdPerSpin", "sdPerSpinHalfWidth90") + " / " +
                 vi(f, "sdPerRound", "sdPerRoundHalfWidth90") + " | " + Count(f.at("spins").get<int64_t>()) +
                 " |\n";
        }
    }
    return t;
}

// The sheet is built once, so par.json and par.html show the same figures.
bool ParReport::Write(const std::string& dir, std::string* error) const {
    const nlohmann::ordered_json sheet = Sheet();
    const std::filesystem::path folder(dir);
    std::error_code ec;
    // The error code is not examined here: if the folder cannot be made, opening the first
    // temporary file fails and that is what gets reported.
    std::filesystem::create_directories(folder, ec);
    const auto write = [&](const std::string& name, const std::string& text) {
        const std::filesystem::path path = folder / name;
        // The text is written beside its target and then renamed over it, so a write that fails
        // halfway leaves an earlier report as it was. Keeping both in one folder also keeps the
        // rename within one file system.
        const std::filesystem::path temp = folder / (name + ".tmp");
        {
            // Binary mode stops line ends from being translated, so the bytes are the same on
            // every platform. The inner block closes the file before it is renamed.
            std::ofstream out(temp, std::ios::binary);
            out << text;
            // A stream that failed to open or to write stays in its failed state, so this one test
            // covers opening, writing and flushing.
            if (!out.flush()) {
                *error = "cannot write " + temp.string();
                return false;
            }
        }
        std::filesystem::rename(temp, path, ec);
        if (ec) {
            *error = "cannot write " + path.string() + ": " + ec.message();
            return false;
        }
        return true;
    };
    // Stops at the first failure, and `error` then names that file. Files already written stay in
    // place, so after a failure the folder may hold a new par.json beside an older page.
    return write("par.json", sheet.dump(2) + "\n") && write("par.html", Html(sheet)) &&
           write("par-run.json", Run().dump(2) + "\n");
}

}  // namespace nl
