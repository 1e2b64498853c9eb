/*
 * Runs the wheel as an outcome fixed first and a show played after it. A click draws the segment
 * and commits it to the journal with the lowered counter, then a routine turns the wheel to that
 * segment and settles the entry, which adds the prize. On the first activation an entry still open
 * joins the same path at the turning step, so no second cost is taken. While the wheel turns,
 * ticks and the selected segment are worked out from its angle. Lights and the count-up are
 * routines in one shared list that is stopped as a whole whenever the light mode changes.
 */
#include "bonus/CoinWheel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bonus/DotForSound.h"
#include "bonus/WheelPart.h"
#include "platform/base/Format.h"
#include "platform/base/Random.h"
#include "platform/core/Engine.h"
#include "platform/system/Prefs.h"

namespace nl {

namespace {

// Sources for overlapping ticks: a tick that comes while all of them are playing is dropped.
constexpr int kSources = 5;
constexpr int kLightGap = 7;
constexpr double kCountUpSeconds = 1.5;

// Cubic ease-out: fast at first, slowing towards 1. Half the time gives 1 - 0.5³ = 0.875 of the
// way. The clamp keeps results within 0 to 1.
float EaseOut(float t) {
    const float u = 1.0f - std::clamp(t, 0.0f, 1.0f);
    return 1.0f - u * u * u;
}

}  // namespace

// Reads "<segment> <counter>", so "3 2700" gives target 3 and charged 2700. When a number is
// missing or negative it returns a fresh Pending, not the half-filled one, so target -1 marks
// every failure.
CoinWheel::Pending CoinWheel::ReadPending() {
    Pending p;
    const std::string text = Prefs::GetString(kSpinKey, "");
    if (std::sscanf(text.c_str(), "%d %d", &p.target, &p.charged) < 2 || p.target < 0 || p.charged < 0) {
        return {};
    }
    return p;
}

void CoinWheel::OnCreate() {
    if (illuminatiDots.size() >= 2) {
        dots_[0] = illuminatiDots[0];
        dots_[1] = illuminatiDots[1];
    }
    // Segments come before the search for pins below, so that pins lying inside the copied
    // segments under the wheel are found too.
    BuildSegments();
    SetCoins(Prefs::GetInt(COINS_COUNT, kStartCoins));
    if (Button* button = spinButton.Get()) {
        button->AddListener([this] { onClickSpinNow(); });
    }
    spinning_ = false;
    PlaceLights();
    for (int i = 0; i < kSources; ++i) {
        SceneObject* o = Obj().CreateChild("Tick" + std::to_string(i + 1));
        AudioSource* source = o->AddComponent<AudioSource>();
        source->loop = false;
        audSource_.push_back(source);
    }
    if (SceneObject* wheel = wheelToRotate.Get()) {
        for (DotForSound* pin : wheel->GetComponentsInChildren<DotForSound>(true)) {
            pin->wheel = this;
            pins_.push_back(pin);
        }
    }
}

// The old note is taken over before the journal is asked, so a spin kept that way is resumed in
// this same call. One open entry is handled here, the first in the list.
void CoinWheel::OnFirstActive() {
    AnimateWheel(true);
    TakeOverOldSpin();
    const std::vector<OutcomeJournal::Entry> open = journal_.Pending();
    if (open.empty()) {
        return;
    }
    const OutcomeJournal::Entry& spin = open.front();
    // A record without a segment reads as -1 and takes the branch that pays without turning.
    const int target = spin.record.value("segment", -1);
    entryId_ = spin.id;
    if (target < 0 || target >= RewardCount()) {
        // Drawn on a wheel this scene does not have: paid as drawn.
        GivePrize(-1);
        return;
    }
    // Drawn and not paid: the same spin again, from the counter after its cost.
    SetCoins(Prefs::GetInt(COINS_COUNT, kStartCoins));
    if (Button* button = spinButton.Get()) {
        button->interactable = false;
    }
    if (onResume) {
        onResume();
    }
    StartSpin(target);
}

// Tells a paid spin from an unpaid one by the counter. With charged 2700 and a prize of 500, a
// counter of 3200 means paid and the note is just deleted; any other value makes a journal entry
// and sets the counter to 2700. A prize of 0 can't be told apart this way, so it becomes an entry,
// which adds nothing when settled.
void CoinWheel::TakeOverOldSpin() {
    if (!Prefs::HasKey(kSpinKey)) {
        return;
    }
    const Pending p = ReadPending();
    const int prize = p.target >= 0 && p.target < RewardCount() ? prizes[static_cast<size_t>(p.target)] : 0;
    if (p.target < 0 || p.target >= RewardCount() ||
        (prize != 0 && Prefs::GetInt(COINS_COUNT, kStartCoins) == p.charged + prize)) {
        // Unreadable, of another wheel, or paid before the game ended: only the note was left.
        Prefs::DeleteKey(kSpinKey);
        return;
    }
    journal_.Draw({{"segment", p.target}}, ::nl::Coins::Whole(prize), ::nl::Coins::Whole(cost), [p] {
        Prefs::SetInt(COINS_COUNT, p.charged);
        Prefs::DeleteKey(kSpinKey);
    });
}

void CoinWheel::BuildSegments() {
    SceneObject* first = wheelPart.Get();
    if (first == nullptr) {
        return;
    }
    // Copies start at 1 because the object already in the scene serves as segment 0.
    for (int i = 1; i < RewardCount(); ++i) {
        if (SceneObject* copy = wheelPartRecipe.Instantiate(first->Parent())) {
            if (WheelPart* part = copy->GetComponent<WheelPart>()) {
                part->UpdateData(i, prizes[static_cast<size_t>(i)]);
            }
            copy->SetActive(true);
        }
    }
    if (WheelPart* part = first->GetComponent<WheelPart>(); part && RewardCount() > 0) {
        part->UpdateData(0, prizes[0]);
    }
    first->SetActive(true);

    // Eight prizes give 45 degrees each. Segment 3 is then placed at -135, and turning the wheel
    // to 135 brings it under the pointer.
    anglePerReward_ = RewardCount() > 0 ? static_cast<float>(360 / RewardCount()) : 0;
    if (SceneObject* parent = wheelPartsParent.Get()) {
        for (size_t c = 0; c < parent->ChildCount(); ++c) {
            if (WheelPart* part = parent->Child(c)->GetComponent<WheelPart>()) {
                part->wheel = this;
                wheelParts_.push_back(part);
            }
        }
    }
    // Segments in the order of their positions, whatever order their objects were made in.
    std::sort(wheelParts_.begin(), wheelParts_.end(),
              [](const Ref<WheelPart>& a, const Ref<WheelPart>& b) { return a->Index() < b->Index(); });
    for (size_t i = 0; i < wheelParts_.size() && static_cast<int>(i) < RewardCount(); ++i) {
        wheelParts_[i]->Obj().localEulerAngles = {0, 0, -anglePerReward_ * static_cast<float>(i)};
    }
}

// Fills two parallel lists: the pictures, whose sprites change, and the holders, which are turned
// into place. Children without a picture are left out of both.
void CoinWheel::PlaceLights() {
    SceneObject* parent = lightsParent.Get();
    if (parent == nullptr) {
        return;
    }
    std::vector<SceneObject*> holders;
    for (size_t c = 0; c < parent->ChildCount(); ++c) {
        // A light is its child's picture, or the first picture under it (a light turned about
        // the ring's centre with its picture out on the ring).
        const std::vector<Image*> images = parent->Child(c)->GetComponentsInChildren<Image>(true);
        if (!images.empty()) {
            lightObjs_.push_back(images.front());
            holders.push_back(parent->Child(c));
        }
    }
    const int lights = static_cast<int>(lightObjs_.size());
    if (lights == 0) {
        return;
    }
    // The ring has seven slots more than lights; slots 7 to 13 stay empty, a gap in the ring.
    const int slots = lights + kLightGap;
    anglePerLight_ = static_cast<float>(360 / slots);
    size_t next = 0;
    for (int s = 0; s < slots && next < lightObjs_.size(); ++s) {
        if (s >= kLightGap && s < 2 * kLightGap) {
            continue;
        }
        holders[next++]->localEulerAngles = {0, 0, -anglePerLight_ * static_cast<float>(s)};
    }
}

void CoinWheel::SetCoins(int value) {
    coins_ = value;
    // Kept at every change: closing the window or a crash loses nothing.
    Prefs::SetInt(COINS_COUNT, coins_);
    if (Text* text = coinsText.Get()) {
        text->SetText(Format::N0(coins_));
    }
}

// The label shows the prize only while spinning_ is set; otherwise the call empties it. Callers
// therefore set or clear spinning_ first, depending on which they want.
void CoinWheel::SetSelectedReward(int value) {
    selectReward_ = std::clamp(value, 0, std::max(RewardCount() - 1, 0));
    if (Text* text = selectedText.Get()) {
        text->SetText(spinning_ && RewardCount() > 0 ? Format::N0(prizes[static_cast<size_t>(selectReward_)])
                                                     : std::string());
    }
}

// Works for angles of several turns and for negative ones. At 45 degrees a segment, 1935 gives 43
// and so segment 3; -30 gives -1, which the second modulo turns into 7, since % keeps the sign in
// C++.
int CoinWheel::SegmentAt(float angle) const {
    const int n = RewardCount();
    if (n == 0 || anglePerReward_ <= 0) {
        return 0;
    }
    // Segment i rests under the pointer at the wheel angle i × anglePerReward and covers
    // half a segment either side of it.
    const long at = std::lround(std::floor(angle / anglePerReward_ + 0.5f));
    return static_cast<int>(((at % n) + n) % n);
}

void CoinWheel::onClickSpinNow() {
    // A counter equal to the cost is enough: 300 coins buy a spin and leave 0.
    if (spinning_ || coins_ - cost < 0 || RewardCount() == 0) {
        return;
    }
    const int target = Random::Range(0, RewardCount());
    const int charged = coins_ - cost;
    // The spin and its cost in one commit, before it turns.
    entryId_ = journal_
                   .Draw({{"segment", target}}, ::nl::Coins::Whole(prizes[static_cast<size_t>(target)]),
                         ::nl::Coins::Whole(cost), [this, charged] { SetCoins(charged); })
                   .id;
    if (Button* button = spinButton.Get()) {
        button->interactable = false;
    }
    StartSpin(target);
}

// Needs entryId_ set by the caller. spinning_ is raised before the routine starts, because
// Rotate's first SetSelectedReward shows a prize only while it is set.
void CoinWheel::StartSpin(int target) {
    if (spinning_) {
        return;
    }
    AnimateWheel(false);
    spinning_ = true;
    journal_.Show(entryId_);
    rotation_ = StartRoutine(Rotate(target));
}

// Turns to the drawn segment plus the whole turns. From 90 degrees to segment 3 of 8 with 5 turns,
// endAngle is 135 + 1800 = 1935 and the wheel travels 1845. The next spin starts from 1935 reduced
// to 135.
Routine CoinWheel::Rotate(int target) {
    SceneObject* wheel = wheelToRotate.Get();
    const double time = std::max(duration, 0);
    const float startAngle = wheel != nullptr ? std::fmod(wheel->localEulerAngles.z, 360.0f) : 0;
    const float endAngle =
        anglePerReward_ * static_cast<float>(target) + static_cast<float>(speedMultiplier) * 360;
    float maxAngle = endAngle - startAngle;
    // Happens when there are no whole turns to add: from 135 to segment 1 at 45 gives -90, which
    // becomes 270.
    if (maxAngle < 0) {
        maxAngle += 360;  // always forwards
    }
    lastBoundary_ = std::lround(std::floor(startAngle / anglePerReward_ + 0.5f));
    SetSelectedReward(SegmentAt(startAngle));
    double timer = 0;
    while (timer < time) {
        const float t = static_cast<float>(timer / time);
        const float f = animationCurve ? animationCurve(t) : EaseOut(t);
        const float angle = maxAngle * f + startAngle;
        if (SceneObject* w = wheelToRotate.Get()) {
            w->localEulerAngles = {0, 0, angle};
        }
        Follow(angle);
        timer += Time::DeltaTime();
        co_await NextFrame();
    }
    // The loop ends before the curve reaches 1, so the exact resting angle is set here. With a
    // duration of 0 the loop is skipped and the wheel jumps straight to it.
    const float rest = maxAngle + startAngle;
    if (SceneObject* w = wheelToRotate.Get()) {
        w->localEulerAngles = {0, 0, rest};
    }
    Follow(rest);
    GivePrize(target);
}

// Acts when the nearest segment number, counted on across turns, has changed since the last call.
// A frame that crosses several boundaries gives one tick, not several.
void CoinWheel::Follow(float angle) {
    const long boundary = std::lround(std::floor(angle / anglePerReward_ + 0.5f));
    if (boundary == lastBoundary_) {
        return;
    }
    lastBoundary_ = boundary;
    // A pin passed the pointer, and a new segment is under it.
    if (!pins_.empty()) {
        const size_t n = pins_.size();
        if (DotForSound* pin =
                pins_[static_cast<size_t>(((boundary % static_cast<long>(n)) + static_cast<long>(n)) %
                                          static_cast<long>(n))]
                    .Get()) {
            pin->PointerTouched();
        }
    } else {
        PlayHitClip();
    }
    const int segment = SegmentAt(angle);
    for (const Ref<WheelPart>& part : wheelParts_) {
        if (part && part->Index() == segment) {
            part->PointerEntered();
            return;
        }
    }
    // Reached when no part carries this index; otherwise the part's PointerEntered is called
    // instead.
    SetSelectedReward(segment);
}

// Ends a spin, or with -1 pays an entry that has no segment here. The amount comes from the entry,
// not from prizes, so both cases are paid alike.
void CoinWheel::GivePrize(int target) {
    const int before = coins_;
    // Must come before the count-up is started: it stops everything in lightRoutines_, the list
    // that the count-up joins at the end.
    AnimateWheel(true);
    // The prize of the segment the wheel rests on: it is the drawn one, and what its entry owes.
    if (target >= 0) {
        SetSelectedReward(target);
    }
    spinning_ = false;
    const int64_t entry = entryId_;
    entryId_ = 0;
    journal_.Settle(entry,
                    [this](::nl::Coins owed) { SetCoins(static_cast<int>(coins_ + owed.WholeCoins())); });
    // Checked with the prize counted: a player left with enough after a win spins again.
    if (Button* button = spinButton.Get()) {
        button->interactable = coins_ >= cost;
    }
    // With spinning_ now false, this empties the label and sets the selection back to segment 0.
    SetSelectedReward(0);
    lightRoutines_.push_back(StartRoutine(CountUp(before, coins_)));
}

// Display only: the counter already holds the final value, so stopping this midway loses no coins.
// From 2700 to 3200 it shows 2950 after 0.75 seconds.
Routine CoinWheel::CountUp(int from, int to) {
    if (Text* text = coinsText.Get()) {
        text->SetText(std::to_string(from));
    }
    double elapsed = 0;
    while (elapsed < kCountUpSeconds) {
        co_await NextFrame();
        elapsed += Time::DeltaTime();
        const double k = std::clamp(elapsed / kCountUpSeconds, 0.0, 1.0);
        const int v = static_cast<int>(from + (to - from) * k);
        if (Text* text = coinsText.Get()) {
            text->SetText(Format::N0(v));
        }
    }
    if (Text* text = coinsText.Get()) {
        text->SetText(Format::N0(to));
    }
}

void CoinWheel::PlayHitClip() {
    for (const Ref<AudioSource>& ref : audSource_) {
        if (AudioSource* source = ref.Get(); source && !source->IsPlaying()) {
            source->clip = tingSound;
            source->Play();
            return;
        }
    }
}

void CoinWheel::SetLight(size_t i, bool on) {
    if (i < lightObjs_.size()) {
        if (Image* light = lightObjs_[i].Get()) {
            light->sprite = dots_[on ? 1 : 0];
        }
    }
}

void CoinWheel::AnimateWheel(bool playAnim) {
    for (RoutineHandle h : lightRoutines_) {
        StopRoutine(h);
    }
    lightRoutines_.clear();
    // The count-up stops with the lights: the label shows the counter as it is now.
    if (Text* text = coinsText.Get()) {
        text->SetText(Format::N0(coins_));
    }
    // A pattern stopped midway can leave lights on, so all are put out before the next one starts.
    for (size_t i = 0; i < lightObjs_.size(); ++i) {
        SetLight(i, false);
    }
    if (playAnim) {
        lightRoutines_.push_back(StartRoutine(Blink(false)));
    } else {
        // Three pairs of lights chase ten apart. On a ring too short for a starting position, that
        // chase goes back to light 0 on its first step.
        for (int from : {0, 10, 20}) {
            lightRoutines_.push_back(StartRoutine(Chase(from)));
        }
    }
}

// Even and odd lights alternate every 0.2 seconds. A new threshold is drawn at each step, so a
// sweep grows likelier as count_ rises. count_ is a member and keeps its value when a spin
// interrupts the blinking.
Routine CoinWheel::Blink(bool flip) {
    for (;;) {
        co_await Wait(0.2);
        count_ += 1;
        for (size_t i = 0; i < lightObjs_.size(); ++i) {
            SetLight(i, (i % 2 == 0) == flip);
        }
        flip = !flip;
        const int r = Random::Range(10, 30);
        if (count_ >= r) {
            co_await Sweep(0);
            count_ = 0;
            flip = false;
        }
    }
}

// Lights two neighbours at a time and moves on by two. With an odd number of lights, starting from
// an even one, the last light stays dark, as it has no partner.
Routine CoinWheel::Chase(int from) {
    const int lights = static_cast<int>(lightObjs_.size());
    int i = from;
    for (;;) {
        co_await Wait(0.05);
        if (i < lights - 1) {
            SetLight(static_cast<size_t>(i), true);
            SetLight(static_cast<size_t>(i + 1), true);
            co_await Wait(0.1);
            SetLight(static_cast<size_t>(i), false);
            SetLight(static_cast<size_t>(i + 1), false);
            i += 2;
        } else {
            i = 0;
        }
    }
}

// Runs one light along the ring. It puts out each light it passes, including those left on by the
// last blink, so a sweep from 0 ends with the ring dark.
Routine CoinWheel::Sweep(int from) {
    const int lights = static_cast<int>(lightObjs_.size());
    for (int i = from; i < lights; ++i) {
        SetLight(static_cast<size_t>(i), true);
        co_await Wait(0.05);
        SetLight(static_cast<size_t>(i), false);
        co_await NextFrame();
    }
}

}  // namespace nl
