#pragma once

#include <string>
#include <vector>

#include "content/PayTableLoader.h"
#include "platform/assets/ContentBundle.h"

namespace nl {

// The rules a game bundle must meet, written once: the game opens a game only when its bundle
// has no blocking problem (the pay table can fill the reels and pay), and the content tool's
// lint reports every problem, blocking or not. Both read the bundle through this class, so a
// bundle lint passes always opens, and one the game refuses always fails lint.
class GameBundleCheck {
public:
    // Lint asks for at least this many normal symbols, so the reels can vary around the specials.
    static constexpr int kMinNormals = 4;

    enum class Severity {
        Blocking,  // the game does not open
        Warning,   // the game opens, but something will not look or sound as meant
    };
    struct Problem {
        Severity severity = Severity::Warning;
        std::string text;  // in the game maker's words: what is wrong and where
    };

    // What the player is told about a game that does not open.
    enum class Reason {
        None,     // the game opens
        Missing,  // the bundle holds no data file the game can read
        Damaged,  // the data file is there but gives no pay table the game can play
    };

    enum class Depth {
        Playable,  // only the blocking rules: what the game needs before it opens
        Full,      // every rule, also the pictures, sounds and names (lint)
    };

    struct Report {
        PayTableLoader::Result table;   // the pay table as the game reads it
        std::vector<Problem> problems;  // blocking ones first
        Reason reason = Reason::None;

        bool Usable() const { return reason == Reason::None; }
        // The first blocking problem in the game maker's words; empty when usable.
        std::string BlockingText() const;
        // The reason in the player's words ("GAME DATA MISSING"); empty when usable.
        std::string PlayerText() const;
    };

    static Report Check(ContentBundle& bundle, Depth depth);
    // Files that say they are sounds or pictures and do not decode as such, or the game stays
    // silent or blank where their maker expects them; part of the full check, and what lint
    // also asks of the interface bundle.
    static std::vector<Problem> MediaProblems(ContentBundle& bundle);
    // A reason in the player's words; empty for None.
    static std::string ReasonText(Reason reason);
};

}  // namespace nl
