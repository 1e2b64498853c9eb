/*
 * Both ways out take the callback before using it, so the OnDestroy that follows an answer finds
 * none and cannot answer twice.
 */
#include "scenes/SandboxDialog.h"

#include <utility>

#include "platform/core/Engine.h"

namespace nl {

void SandboxDialog::Answer(bool buy) {
    std::function<void(bool)> call = std::move(answer);
    answer = nullptr;
    if (!call) {
        return;
    }
    Destroy(GetObject());
    call(buy);
}

void SandboxDialog::OnDestroy() {
    if (std::function<void(bool)> call = std::move(answer)) {
        answer = nullptr;
        call(false);
    }
}

}  // namespace nl
