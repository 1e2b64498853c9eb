#include "app/KillPoints.h"

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/SlotMachine.h"
#include "model/OutcomeJournal.h"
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

bool KillPoints::ArmFromEnvironment() {
    const char* value = std::getenv("NINELINES_KILL_AT");
    if (value == nullptr) {
        return false;
    }
    const std::string text = value;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        std::fprintf(stderr, "ninelines: NINELINES_KILL_AT needs phase:count, not \"%s\"\n", value);
        return false;
    }
    const std::string phase = text.substr(0, colon);
    char* end = nullptr;
    const long count = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (end == text.c_str() + colon + 1 || *end != '\0' || count < 1) {
        std::fprintf(stderr, "ninelines: NINELINES_KILL_AT needs phase:count, not \"%s\"\n", value);
        return false;
    }
    // The spin's phases and the journal's share one count: a name is either's.
    auto seen = std::make_shared<long>(0);
    auto pass = [phase, count, seen](const std::string& passed) {
        if (phase == passed && ++*seen == count) {
            raise(SIGKILL);
        }
    };
    SlotMachine::onPhase = [pass](const char* passed) { pass(passed); };
    OutcomeJournal::onPhase = pass;
    return true;
}

}  // namespace nl
