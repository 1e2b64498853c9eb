/*
 * Runs the golden eggs from grant to payout. Grants raise the stored count and, with a lobby open,
 * the count on its panel; StartEGG brings up one egg and EggClick moves it through its stages. The
 * last tap draws the prize into the journal, Break shows it, and CollectPrize pays it after a
 * delay. At start the panel resumes from the store, and an unpaid entry goes straight to Break.
 * running_ spans an egg from its start to its payment, while broken_ marks the part after the
 * prize is drawn.
 */
#include "bonus/GoldenEggs.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/audio/AudioSource.h"
#include "platform/base/Format.h"
#include "platform/base/Random.h"
#include "platform/core/SceneObject.h"
#include "platform/system/Prefs.h"
#include "progress/MenuManager.h"

namespace nl {

GoldenEggs* GoldenEggs::Instance = nullptr;

namespace {

constexpr double kPaySeconds = 2;
constexpr double kHideSeconds = 1;

void Fire(const Ref<Animator>& animator, const char* trigger) {
    if (Animator* a = animator.Get()) {
        a->SetTrigger(trigger);
    }
}

}  // namespace

GoldenEggs::Kept GoldenEggs::ReadKept() {
    Kept kept;
    const std::string text = Prefs::GetString(kEggsKey, "");
    // A count alone gives one match and leaves the prize at 0; text with no leading number reads
    // as no eggs.
    if (std::sscanf(text.c_str(), "%d %d", &kept.eggs, &kept.prizeMillions) < 1) {
        return {};
    }
    kept.eggs = std::max(kept.eggs, 0);
    kept.prizeMillions = kept.eggs > 0 ? std::clamp(kept.prizeMillions, 0, 299) : 0;
    return kept;
}

void GoldenEggs::WriteKept(Kept kept) {
    // A prize is written only by tests of the older form; the game keeps it in the journal.
    std::string text = std::to_string(kept.eggs);
    if (kept.prizeMillions > 0) {
        text += " " + std::to_string(kept.prizeMillions);
    }
    Prefs::SetString(kEggsKey, text);
}

void GoldenEggs::TakeOverOldPrize() {
    const Kept kept = ReadKept();
    if (kept.prizeMillions <= 0) {
        return;
    }
    // The old count still includes the broken egg, so "3 120" becomes an entry owing 120,000,000
    // and a stored count of 2.
    OutcomeJournal(kKind).Draw({{"millions", kept.prizeMillions}},
                               Coins::Whole(kept.prizeMillions) * 1'000'000, Coins(), [kept] {
                                   WriteKept({std::max(kept.eggs - 1, 0), 0});
                               });
}

int GoldenEggs::StoredEggs() {
    return ReadKept().eggs;
}

void GoldenEggs::AddEggs(int count) {
    if (count <= 0) {
        return;
    }
    if (GoldenEggs* open = Instance) {
        // The open lobby raises both its own count and the stored one, so going on to write the
        // store here would count the eggs twice.
        open->OpenEGG(count);
        return;
    }
    Kept kept = ReadKept();
    kept.eggs += count;
    WriteKept(kept);
}

void GoldenEggs::OnCreate() {
    Instance = this;
}

void GoldenEggs::OnDestroy() {
    if (Instance == this) {
        Instance = nullptr;
    }
}

void GoldenEggs::OnFirstActive() {
    if (Image* own = backdrop.Get()) {
        own->SetEnabled(false);
    }
    // Done before the read, so that the count below no longer includes the old broken egg and its
    // entry is among the pending ones.
    TakeOverOldPrize();
    const Kept kept = ReadKept();
    const std::vector<OutcomeJournal::Entry> broken = journal_.Pending();
    if (kept.eggs <= 0 && broken.empty()) {
        return;
    }
    eggCount = kept.eggs;
    ShowPanel();
    if (!broken.empty()) {
        // An egg was broken and not paid when the game ended: it shows broken and pays now.
        const OutcomeJournal::Entry& open = broken.front();
        entryId_ = open.id;
        running_ = true;
        Fire(animEGG, "Open");
        currentSP = LastStage();
        ChangeSprite(currentSP);
        SetInteractable(false);
        // Break takes millions: an entry owing 120,000,000 is passed as 120.
        Break(static_cast<int>(open.owed.WholeCoins() / 1'000'000));
    }
}

void GoldenEggs::OpenEGG(int count) {
    if (count <= 0) {
        return;
    }
    Kept kept = ReadKept();
    kept.eggs += count;
    WriteKept(kept);
    eggCount += count;
    ShowPanel();
}

void GoldenEggs::ShowPanel() {
    if (Image* own = backdrop.Get()) {
        own->SetEnabled(true);
    }
    ShowCount();
    Fire(panel, "Open");
}

void GoldenEggs::ShowCount() {
    if (Text* count = textCount.Get()) {
        count->SetText(Format::Grouped(eggCount));
        if (SceneObject* badge = count->Obj().Parent()) {
            badge->SetActive(eggCount > 0);
        }
    }
}

void GoldenEggs::SetInteractable(bool on) {
    if (Image* e = egg.Get()) {
        if (Button* button = e->Obj().GetComponent<Button>()) {
            button->interactable = on;
        }
    }
}

int GoldenEggs::LastStage() const {
    // With no sprites this is 0 rather than -1, and the first tap then breaks the egg.
    return std::max(static_cast<int>(sprites.size()) - 1, 0);
}

void GoldenEggs::StartEGG() {
    if (running_ || eggCount <= 0) {
        return;
    }
    running_ = true;
    broken_ = false;
    SetInteractable(true);
    currentSP = 0;
    ChangeSprite(0);
    Fire(animEGG, "Open");
    // The stored count stays as it is until the prize is drawn, so an egg left half cracked is
    // back after a restart: of 3 stored, 2 show here and the store still says 3.
    eggCount -= 1;
    ShowCount();
}

void GoldenEggs::ChangeSprite(int index) {
    index = std::clamp(index, 0, LastStage());
    if (Image* e = egg.Get(); e && static_cast<size_t>(index) < sprites.size()) {
        e->sprite = sprites[static_cast<size_t>(index)];
    }
    if (static_cast<size_t>(index) < audioClips.size() && audioClips[static_cast<size_t>(index)]) {
        AudioSource::PlayClipAtPoint(audioClips[static_cast<size_t>(index)], {0, 0, -10}, 1);
    }
}

void GoldenEggs::Step() {
    currentSP = std::min(currentSP + 1, LastStage());
    ChangeSprite(currentSP);
}

void GoldenEggs::EggClick() {
    Image* e = egg.Get();
    Button* button = e ? e->Obj().GetComponent<Button>() : nullptr;
    if (!running_ || broken_ || (button && !button->interactable)) {
        return;
    }
    // The button stays off until the delayed step turns it on again, so quick taps cannot pile up
    // steps.
    SetInteractable(false);
    // With four sprites the last stage is 3, so a tap at stage 2 breaks the egg.
    if (currentSP >= LastStage() - 1) {
        Step();
        const int millions = Random::Range(50, 300);
        // The prize is committed with the egg it uses up before it shows: a restart pays this
        // one, it never draws again.
        entryId_ = journal_
                       .Draw({{"millions", millions}}, Coins::Whole(millions) * 1'000'000, Coins(),
                             [] {
                                 Kept kept = ReadKept();
                                 WriteKept({std::max(kept.eggs - 1, 0), 0});
                             })
                       .id;
        Break(millions);
        return;
    }
    const float v = Random::Value();
    const float first = Random::Range(0.25f, 0.5f);
    // With four sprites, stage 0 goes to 1 or, about half the time, to 2, while stage 1 moves by
    // one; a double step from 1 would show the last stage with no prize drawn.
    if (v <= 0.5f || currentSP == 1) {
        Invoke("Stage", first, [this] {
            SetInteractable(true);
            Step();
        });
    } else {
        const float second = Random::Range(0.5f, 0.75f);
        Invoke("Stage", first, [this] { Step(); });
        // Both delays count from this tap, so the second includes the first: draws of 0.4 and 0.6
        // seconds put the steps at 0.4 and 1.0.
        Invoke("Stage", static_cast<double>(first) + static_cast<double>(second), [this] {
            SetInteractable(true);
            Step();
        });
    }
}

void GoldenEggs::Break(int prizeMillions) {
    broken_ = true;
    prize_ = prizeMillions * 1'000'000;
    journal_.Show(entryId_);
    if (Image* e = egg.Get()) {
        if (SceneObject* label = e->Obj().Child(0)) {
            if (Text* text = label->GetComponent<Text>()) {
                text->SetText(Format::Grouped(prize_));
            }
            if (Animator* a = label->GetComponent<Animator>()) {
                a->SetTrigger("Open");
            }
        }
    }
    Invoke("Collect", kPaySeconds, [this] { CollectPrize(); });
}

void GoldenEggs::CollectPrize() {
    Fire(animEGG, "Close");
    if (Image* e = egg.Get()) {
        if (SceneObject* label = e->Obj().Child(0)) {
            if (Animator* a = label->GetComponent<Animator>()) {
                a->SetTrigger("Close");
            }
        }
    }
    // Paid and cleared in one commit.
    const int64_t entry = entryId_;
    entryId_ = 0;
    journal_.Settle(entry, MenuManager::Pay);
    running_ = false;
    broken_ = false;
    if (eggCount > 0) {
        return;
    }
    Fire(panel, "Close");
    Invoke("Hide", kHideSeconds, [this] {
        if (Image* own = backdrop.Get()) {
            // Eggs granted during the closing second have opened the panel again, so the count is
            // checked afresh before the backdrop goes.
            own->SetEnabled(eggCount > 0 || running_);
        }
    });
}

}  // namespace nl
