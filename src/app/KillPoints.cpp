#include "app/KillPoints.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/SlotMachine.h"
#include "model/OutcomeJournal.h"

namespace nl {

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
