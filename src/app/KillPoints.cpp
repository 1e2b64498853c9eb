/*
 * Splits a phase:count setting from the environment and, if it is well formed, hangs a counting
 * hook on SlotMachine::onPhase, replacing whatever hook was set there before.
 */
#include "app/KillPoints.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/SlotMachine.h"

namespace nl {

bool KillPoints::ArmFromEnvironment() {
    const char* value = std::getenv("NINELINES_KILL_AT");
    if (value == nullptr) {
        return false;
    }
    const std::string text = value;
    // Splitting at the last colon lets the phase hold colons itself: "a:b:3" means phase "a:b",
    // count 3.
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
    SlotMachine::onPhase = [phase, count, seen = 0L](const char* passed) mutable {
        // SIGKILL cannot be caught, so no destructor or buffer flush runs.
        if (phase == passed && ++seen == count) {
            raise(SIGKILL);
        }
    };
    return true;
}

}  // namespace nl
