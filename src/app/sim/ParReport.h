#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/sim/ParStats.h"

namespace nl {

// A PAR sheet as the game maker gets it: par.json with every figure, and par.html, one page with
// nothing to fetch (styles and the charts' SVG inline) showing the same figures.
class ParReport {
public:
    struct Table {
        std::string name;  // new, buyer, later
        ParStats stats;
        double jobSeconds = 0;  // worker time spent on it
    };

    std::string game;
    nlohmann::ordered_json settings;  // the run's own (ParRunner::SettingsJson)
    std::string bundleSha256;
    uint64_t seed = 1;
    double ci = 0;
    int64_t spins = 0;
    int jobs = 1;
    double wallSeconds = 0;
    std::vector<Table> tables;
    ParStats session;
    bool hasSession = false;

    // Every figure, and the settings, program and bundle that made them: the same settings on
    // the same bundle make the same sheet, byte for byte.
    nlohmann::ordered_json Sheet() const;
    // What depends on the machine: the workers and the time the run took.
    nlohmann::ordered_json Run() const;
    // The page for `sheet` (a Sheet() result). Every text from the sheet is escaped.
    static std::string Html(const nlohmann::ordered_json& sheet);
    // The summary of several sheets as one Markdown table: a row per game and table.
    static std::string MarkdownTable(const std::vector<nlohmann::ordered_json>& sheets);
    // Writes dir/par.json, dir/par.html and dir/par-run.json (Run); false with the reason.
    bool Write(const std::string& dir, std::string* error) const;

    // Text made safe inside HTML elements and quoted attributes.
    static std::string Escape(const std::string& text);
};

}  // namespace nl
