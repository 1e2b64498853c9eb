// The machine's scene references and the steps that show its state on them.
#include "engine/MachineHud.h"

#include "engine/Cues.h"
#include "platform/base/Format.h"

namespace nl {

// Switches the button's whole object on or off, so a hidden button is gone from view, not just
// deaf to presses.
void MachineHud::SetShown(const Ref<Button>& button, bool shown) {
    if (Button* b = button.Get()) {
        b->GetObject()->SetActive(shown);
    }
}

void MachineHud::ShowSpinButtons(bool autoPlay) {
    SetShown(butSpin, !autoPlay);
    SetShown(butAutoSpin, autoPlay);
}

void MachineHud::ShowControlsReady(bool ready, bool spinning) {
    // Remembers `ready` alone: during a spin ControlsReady can be true while the disableWhenSpin
    // buttons are off.
    controlsReady_ = ready;
    for (const auto& b : disableWhenSpin) {
        if (Button* button = b.Get()) {
            button->interactable = ready && !spinning;
        }
    }
    // These two ignore `spinning`: with ready and spinning both true they still take presses.
    for (const Ref<Button>& b : {butSpin, butAutoSpin}) {
        if (Button* button = b.Get()) {
            button->interactable = ready;
        }
    }
}

// Leaves the spin buttons and controlsReady_ as they are; the next ShowControlsReady sets these
// same buttons anew.
void MachineHud::LockControls(bool locked) {
    for (const auto& b : disableWhenSpin) {
        if (Button* button = b.Get()) {
            button->interactable = !locked;
        }
    }
}

void MachineHud::Notify(Component& owner, const std::string& message, float seconds) {
    if (Text* label = messageLabel.Get()) {
        label->SetText(message);
        label->GetObject()->SetActive(true);
        // Drops the hide still due for an earlier message. Otherwise a two-second message shown
        // 1.5 seconds after another would vanish after half a second.
        owner.CancelInvoke("HideMessage");
        // The label is looked up again when the delay ends, as it may be gone by then. The call
        // holds `this`, so the hud must live until it has run or been cancelled.
        owner.Invoke("HideMessage", seconds, [this] {
            if (Text* l = messageLabel.Get()) {
                l->GetObject()->SetActive(false);
            }
        });
    }
}

void MachineHud::Refuse(Component& owner, const std::string& message, bool openStore) {
    // Done before the message, so the store opens even without a message label.
    if (openStore) {
        OpenStore();
    }
    Notify(owner, message, 2);
}

void MachineHud::ShowLines(int lanes) {
    Cues::SetLabel(lineLabel, std::to_string(lanes));
}

void MachineHud::ShowBet(Coins lineBet, Coins totalBet) {
    Cues::SetLabel(lineBetLabel, Format::Grouped(lineBet));
    Cues::SetLabel(betLabel, Format::Grouped(totalBet));
}

void MachineHud::ShowFreeSpins(int left) {
    Cues::SetLabel(freeSpinsLabel, std::to_string(left));
}

void MachineHud::ShowFreeSpinPanel(bool shown) {
    // The button is switched before the panel check, so it follows `shown` even in a scene without
    // a panel.
    SetShown(butFreeSpin, shown);
    SceneObject* panel = freeSpinsObject.Get();
    if (!panel) {
        return;
    }
    if (shown) {
        Cues::Trigger(panel, Cues::kOpen);
    } else {
        // The card is child 1 of cardRandom; it is told to close here but is not triggered on
        // opening.
        Cues::Trigger(Cues::ChildOf(cardRandom, 1), Cues::kClose);
        Cues::Trigger(panel, Cues::kClose);
    }
}

void MachineHud::ShowJackpotPool(Coins pool) {
    // The tag colours the word only; the amount keeps the label's own colour.
    Cues::SetLabel(labelJackpot, "<color=yellow>JACKPOT:</color> " + Format::Grouped(pool));
}

// Each source is checked by itself, so a missing one does not leave the other playing.
void MachineHud::StopRollSounds() {
    if (AudioSource* s = spinSound.Get()) {
        s->Stop();
    }
    if (AudioSource* s = anticipationSound.Get()) {
        s->Stop();
    }
}

void MachineHud::ShowRiskBackdrop(bool shown) {
    if (SceneObject* backdrop = riskBackground.Get()) {
        backdrop->SetActive(shown);
    }
}

void MachineHud::OpenStore() {
    Cues::Trigger(animIAP.Get(), Cues::kOpen);
}

}  // namespace nl
