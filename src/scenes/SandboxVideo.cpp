/*
 * Polls the clock until the time is up, then reports through a callback that Finish and OnDestroy
 * both take before calling, so only the first reports.
 */
#include "scenes/SandboxVideo.h"

#include <cmath>
#include <string>
#include <utility>

#include "platform/core/Engine.h"

namespace nl {

void SandboxVideo::OnFirstActive() {
    StartRoutine(Play());
}

Routine SandboxVideo::Play() {
    const double start = Time::Now();
    for (;;) {
        // Measured from the start, so late wake-ups do not add up.
        const double left = seconds - (Time::Now() - start);
        if (left <= 0) {
            break;
        }
        if (Text* t = countdown.Get()) {
            // Rounded up: 4.2 seconds left reads 5, and the last value shown is 1.
            t->SetText("REWARD IN " + std::to_string(static_cast<int>(std::ceil(left))));
        }
        if (Image* bar = progress.Get()) {
            bar->fillAmount = static_cast<float>(1.0 - left / seconds);
        }
        co_await Wait(0.1);
    }
    Finish(true);
}

void SandboxVideo::Finish(bool watched) {
    std::function<void(bool)> call = std::move(finished);
    finished = nullptr;
    if (!call) {
        return;
    }
    Destroy(GetObject());
    call(watched);
}

void SandboxVideo::OnDestroy() {
    if (std::function<void(bool)> call = std::move(finished)) {
        finished = nullptr;
        call(false);
    }
}

}  // namespace nl
