#include "app/KillPoints.h"

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/SlotMachine.h"
#include "model/OutcomeJournal.h"
#include "online/WalletClient.h"
#include "platform/system/Device.h"

namespace nl {

bool KillPoints::PinClockFromEnvironment() {
    const char* value = std::getenv("NINELINES_CLOCK");
    if (value == nullptr) {
        return false;
    }
    char* end = nullptr;
    const double utc = std::strtod(value, &end);
    if (end == value || *end != '\0' || !std::isfinite(utc)) {
        std::fprintf(stderr, "ninelines: NINELINES_CLOCK needs Unix seconds, not \"%s\"\n", value);
        return false;
    }
    Device::SetClockOverride(utc);
    return true;
}

namespace {

// "phase:count" of a variable; nothing (with a line on stderr) when it is malformed.
std::optional<std::pair<std::string, long>> StopOf(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::string text = value;
    const size_t colon = text.rfind(':');
    char* end = nullptr;
    const long count = colon == std::string::npos ? 0 : std::strtol(text.c_str() + colon + 1, &end, 10);
    if (colon == std::string::npos || colon == 0 || end == text.c_str() + colon + 1 || *end != '\0' ||
        count < 1) {
        std::fprintf(stderr, "ninelines: %s needs phase:count, not \"%s\"\n", variable, value);
        return std::nullopt;
    }
    return std::make_pair(text.substr(0, colon), count);
}

std::function<void(const std::string&)>& Armed() {
    static std::function<void(const std::string&)> armed;
    return armed;
}

}  // namespace

bool KillPoints::ArmFromEnvironment() {
    // A kill ends the program at once; a termination asks it to end cleanly, as a SIGTERM from
    // outside would, at exactly that moment of the game.
    std::optional<std::pair<std::string, long>> stop = StopOf("NINELINES_KILL_AT");
    int how = SIGKILL;
    if (!stop) {
        stop = StopOf("NINELINES_TERM_AT");
        // The signal of a clean end: SIGTERM, or as NINELINES_TERM_WITH says, INT or HUP.
        const char* with = std::getenv("NINELINES_TERM_WITH");
        const std::string name = with ? with : "TERM";
        how = name == "INT" ? SIGINT : name == "HUP" ? SIGHUP : SIGTERM;
        if (name != "INT" && name != "HUP" && name != "TERM") {
            std::fprintf(stderr, "ninelines: NINELINES_TERM_WITH needs TERM, INT or HUP, not \"%s\"\n",
                         name.c_str());
        }
    }
    if (!stop) {
        return false;
    }
    // The spin's phases, the journal's and the frames share one count: a name is any one's.
    auto seen = std::make_shared<long>(0);
    Armed() = [phase = stop->first, count = stop->second, seen, how](const std::string& passed) {
        if (phase == passed && ++*seen == count) {
            raise(how);
        }
    };
    SlotMachine::onPhase = [](const char* passed) { Armed()(passed); };
    OutcomeJournal::onPhase = [](const std::string& passed) { Armed()(passed); };
    WalletClient::onPhase = [](const char* passed) { Armed()(passed); };
    return true;
}

void KillPoints::Frame() {
    if (Armed()) {
        Armed()("frame");
    }
}

}  // namespace nl
