#include "bonus/WheelController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "bonus/FairyController.h"
#include "platform/base/Random.h"
#include "platform/core/Tween.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Text.h"

namespace nl {

namespace {

constexpr int kLargeReward = 1'000'000;
constexpr int kMediumReward = 500'000;
// Redraws before a draw with no allowed reward in reach settles on the smallest one.
constexpr int kMaxRedraws = 1000;
const Color kYellow{1.0f, 0.92f, 0.016f, 1};

int Step(size_t count) {
    return count > 0 ? 360 / static_cast<int>(count) : 0;
}

}  // namespace

WheelController::State WheelController::ReadState() {
    State s;
    const std::string text = Prefs::GetString(kStateKey, "");
    if (std::sscanf(text.c_str(), "%d %d %d", &s.spins, &s.index, &s.coins) < 1) {
        return {};
    }
    s.spins = std::max(s.spins, 0);
    if (s.index < 0 || s.coins < 0) {
        s.index = -1;
        s.coins = 0;
    }
    return s;
}

void WheelController::WriteSpins(int spins) {
    // In the form older versions read: no draw pending.
    Prefs::SetString(kStateKey, std::to_string(std::max(spins, 0)) + " -1 0");
}

void WheelController::TakeOverOldDraw() {
    const State s = ReadState();
    if (s.index < 0) {
        return;
    }
    OutcomeJournal(kKind).Draw({{"index", s.index}}, Coins::Whole(s.coins), Coins(),
                               [spins = s.spins] { WriteSpins(spins); });
}

std::optional<OutcomeJournal::Entry> WheelController::Open() const {
    const std::vector<OutcomeJournal::Entry> open = journal_.Pending();
    if (open.empty()) {
        return std::nullopt;
    }
    return open.front();
}

std::optional<int> WheelController::Drawn() const {
    const std::optional<OutcomeJournal::Entry> e = Open();
    return e ? std::optional<int>(e->record.value("index", -1)) : std::nullopt;
}

int WheelController::DrawReward(const std::vector<WheelReward>& rewards) {
    const int n = static_cast<int>(rewards.size());
    if (n == 0) {
        return -1;
    }
    int k = Random::Range(0, n);
    const float v = Random::Value();
    int cap = 0;
    if (v <= 0.05f) {
        return k;
    }
    cap = v <= 0.25f ? kLargeReward : kMediumReward;
    const bool reachable =
        std::any_of(rewards.begin(), rewards.end(), [cap](const WheelReward& r) { return r.Reward <= cap; });
    for (int tries = 0; reachable && tries < kMaxRedraws; ++tries) {
        if (rewards[static_cast<size_t>(k)].Reward <= cap) {
            return k;
        }
        k = Random::Range(0, n);
    }
    if (reachable && rewards[static_cast<size_t>(k)].Reward <= cap) {
        return k;
    }
    // No reward within the cap (or none found in reach): the smallest one.
    return static_cast<int>(
        std::min_element(rewards.begin(), rewards.end(),
                         [](const WheelReward& a, const WheelReward& b) { return a.Reward < b.Reward; }) -
        rewards.begin());
}

float WheelController::TargetAngle(int k, int count) {
    const float step = static_cast<float>(Step(static_cast<size_t>(count)));
    const float j = Random::Range(-10.0f, 10.0f);
    const int t = Random::Range(4, 7);
    return j + (-(static_cast<float>(k) * step)) + static_cast<float>(t) * 360.0f;
}

void WheelController::OnCreate() {
    BuildLabels();
}

void WheelController::BuildLabels() {
    SceneObject* first = itemReward.Get();
    if (first == nullptr) {
        return;
    }
    const int step = Step(wheelRewards.size());
    for (size_t i = 0; i < wheelRewards.size(); ++i) {
        SceneObject* label = i == 0 ? first : itemRewardRecipe.Instantiate(first->Parent());
        if (label == nullptr) {
            continue;
        }
        if (SceneObject* child = label->Child(0)) {
            if (Text* text = child->GetComponent<Text>()) {
                text->SetText(wheelRewards[i].Name);
                if (wheelRewards[i].Reward > kLargeReward) {
                    text->color = kYellow;
                }
            }
        }
        if (labelRadius > 0) {
            // Segment i sits i steps from the pointer (at the top) in the direction of
            // increasing angle.
            const float degrees = static_cast<float>(static_cast<int>(i) * step);
            const float radians = degrees * 3.14159265f / 180.0f;
            label->localPosition = {-std::sin(radians) * labelRadius, std::cos(radians) * labelRadius, 0};
            label->localEulerAngles = {0, 0, degrees};
        }
        label->SetActive(true);
        labels_.push_back(label);
    }
}

void WheelController::OnFirstActive() {
    TakeOverOldDraw();
    const std::optional<OutcomeJournal::Entry> e = Open();
    const int index = e ? e->record.value("index", -1) : -1;
    if (e && (index < 0 || static_cast<size_t>(index) >= wheelRewards.size())) {
        // Drawn on a wheel this scene does not have: paid as drawn.
        entryId_ = e->id;
        Show(1);
        Pay(static_cast<int>(e->owed.WholeCoins()));
        return;
    }
    // A spin drawn before the game ended turns again onto the same reward and pays; a spin
    // granted and not yet spun waits on the open panel.
    ShowGranted(1);
}

void WheelController::OpenWheel(int st) {
    GrantSpin();
    Show(st);
}

void WheelController::GrantSpin() {
    TakeOverOldDraw();
    WriteSpins(ReadState().spins + 1);
}

void WheelController::ShowGranted(int st) {
    const std::optional<OutcomeJournal::Entry> e = Open();
    if (spinning_ || (ReadState().spins <= 0 && !e)) {
        return;
    }
    Show(st);
    const int index = e ? e->record.value("index", -1) : -1;
    if (e && index >= 0 && static_cast<size_t>(index) < wheelRewards.size()) {
        entryId_ = e->id;
        Turn(index, static_cast<int>(e->owed.WholeCoins()));
    }
}

void WheelController::Show(int st) {
    if (onOpened) {
        onOpened();
    }
    if (Animator* a = animator.Get()) {
        a->SetEnabled(true);
        if (st == 2) {
            if (AudioSource* music = audioSource.Get()) {
                music->Play();
            }
        }
        a->SetTrigger("Open-Step" + std::to_string(st));
    }
    if (Button* button = spinBut.Get()) {
        button->interactable = !spinning_;
    }
}

void WheelController::Wheel() {
    Button* button = spinBut.Get();
    if (spinning_ || (button != nullptr && !button->interactable)) {
        return;
    }
    TakeOverOldDraw();
    const State s = ReadState();
    if (Open() || s.spins <= 0 || wheelRewards.empty()) {
        return;  // a drawn spin is still to be paid, or no spin was granted
    }
    const int k = DrawReward(wheelRewards);
    const int coins = wheelRewards[static_cast<size_t>(k)].Reward;
    // Committed with the spin it uses before the wheel turns: a quit during the spin neither
    // loses nor redraws it.
    entryId_ =
        journal_.Draw({{"index", k}}, Coins::Whole(coins), Coins(), [s] { WriteSpins(s.spins - 1); }).id;
    Turn(k, coins);
}

void WheelController::Turn(int k, int coins) {
    spinning_ = true;
    if (Animator* a = animator.Get()) {
        a->SetEnabled(false);
    }
    if (AudioSource* fx = fxSouce.Get()) {
        fx->Play();
    }
    if (Button* button = spinBut.Get()) {
        button->interactable = false;
    }
    journal_.Show(entryId_);
    const float z = TargetAngle(k, static_cast<int>(wheelRewards.size()));
    const double duration = static_cast<double>(Random::Range(3.0f, 5.0f));
    SceneObject* wheel = wheelObj.Get();
    if (wheel == nullptr) {
        Pay(coins);
        return;
    }
    // From where the last spin rested, within one turn, so every spin turns forwards.
    wheel->localEulerAngles.z = std::fmod(wheel->localEulerAngles.z, 360.0f);
    Tween::RotateTo(wheel, {0, 0, z}, duration, RotateMode::KeepTurns).OnComplete([this, coins] {
        Pay(coins);
    });
}

void WheelController::Pay(int /*coins*/) {
    // What the entry owes, paid and cleared in one commit: a kill neither loses the reward nor
    // pays it twice, and a second call pays nothing.
    const int64_t entry = entryId_;
    entryId_ = 0;
    journal_.Settle(entry, [this](Coins owed) {
        if (payReward) {
            payReward(owed);
        }
    });
    if (AudioSource* fx = fxSouce.Get()) {
        fx->Stop();
    }
    Invoke("Close", 2.0, [this] { Close(); });
}

void WheelController::Close() {
    spinning_ = false;
    // The spin is over: the scene's wizard, if it has one, leaves with it.
    if (FairyController* fairy = FairyController::Instance) {
        fairy->WirzadMoveOut(true);
    }
    if (Animator* a = animator.Get()) {
        a->SetEnabled(true);
        a->SetTrigger("Hide");
    }
    if (onClosed) {
        onClosed();
    }
    if (AudioSource* music = audioSource.Get()) {
        volume_ = music->volume;
        Tween::Value(this, volume_, 0, 2.0,
                     [this](double v) {
                         volume_ = static_cast<float>(v);
                         if (AudioSource* m = audioSource.Get()) {
                             m->volume = volume_;
                         }
                     })
            .SetDelay(1.0)
            .OnComplete([this] {
                if (AudioSource* m = audioSource.Get()) {
                    m->Stop();
                    m->volume = 1;
                }
                volume_ = 1;
            });
    }
    // A spin granted meanwhile (a second collection) keeps the wheel for it.
    if (ReadState().spins > 0 || Open()) {
        Show(1);
    }
}

}  // namespace nl
