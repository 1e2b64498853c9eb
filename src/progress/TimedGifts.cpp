/*
 * Runs two timed gifts, a fixed coin gift and a scratch card, and fills a small ranking strip. The
 * store holds the time each gift was last taken; ReadTime turns it into seconds left, which Ticker
 * counts down and ShowTimes displays. A scratch prize is drawn into the journal once its wait is
 * over, presented by GetScrathReward, uncovered by QuickScratch and paid by CollectScratch, which
 * also starts the next wait. The strip loads independently: LoadRank writes the rows and starts
 * LoadAvatar for pictures that must be fetched.
 */
#include "progress/TimedGifts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "model/OutcomeJournal.h"
#include "platform/audio/AudioSource.h"
#include "platform/base/Format.h"
#include "platform/base/Picture.h"
#include "platform/base/Random.h"
#include "platform/core/Bind.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "progress/MenuManager.h"

namespace nl {

namespace {

constexpr size_t kStripSize = 5;

void Show(const Ref<Text>& label, const std::string& text) {
    if (Text* t = label.Get()) {
        t->SetText(text);
    }
}

// A whole-number text within 32 bits (an optional sign, then digits); nothing otherwise.
std::optional<int> WholeNumber(const std::string& text) {
    size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    // Rejects a lone sign. Ten digits cover every 32-bit value and cannot overflow the 64-bit sum;
    // leading zeros count towards the limit.
    if (i >= text.size() || text.size() - i > 10) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    value = text[0] == '-' ? -value : value;
    // Ten digits can still be too large: 2147483648 is refused, while -2147483648 fits.
    if (value > INT32_MAX || value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace

// Seconds until the gift is due, from 0 to `period`; a stored time that does not decode means due
// now. With a period of 3600 and 600 seconds elapsed, 3000 remain.
double TimedGifts::Remaining(const char* key, double period, double nowUtc) {
    const std::optional<double> last = Format::DecodeLocalDateTime(Prefs::GetString(key, ""));
    if (!last) {
        return 0;
    }
    const double elapsed = nowUtc - *last;
    if (elapsed < 0) {
        // The clock was set back past the taking: the wait starts again from now, so it is
        // never longer than one period.
        Prefs::SetString(key, Format::EncodeLocalDateTime(nowUtc));
        return period;
    }
    return std::clamp(period - elapsed, 0.0, period);
}

// The prize is kept only as the pending journal entry; 0 means there is no card to pay.
int TimedGifts::StoredPrize() {
    const std::vector<OutcomeJournal::Entry> open = OutcomeJournal(kScratchKind).Pending();
    return open.empty() ? 0 : static_cast<int>(open.front().owed.WholeCoins());
}

void TimedGifts::OnFirstActive() {
    ReadTime();
    // Stopping the old routine first keeps a single ticker, since OnFocus starts one too; two
    // would take off two seconds per second.
    StopRoutine(checkTime_);
    checkTime_ = StartRoutine(Ticker());
    LoadMenuRank();
}

// Runs on gaining and on losing focus. Recomputing from the clock corrects a countdown that only
// moves when Ticker runs.
void TimedGifts::OnFocus(bool /*focused*/) {
    ReadTime();
    StopRoutine(checkTime_);
    checkTime_ = StartRoutine(Ticker());
}

void TimedGifts::ReadTime() {
    const double now = Device::NowUtc();
    curTimeCoins_ = Remaining(kCoinsKey, kCoinsPeriod, now);
    curTimeScrath_ = Remaining(kScratchKey, kScratchPeriod, now);
    ShowTimes();
}

Routine TimedGifts::Ticker() {
    for (;;) {
        Tick();
        co_await Wait(1.0);
    }
}

// Changes only the displayed countdown. The reward methods check Remaining against the stored time
// again before they act.
void TimedGifts::Tick() {
    curTimeCoins_ = curTimeCoins_ > 0 ? curTimeCoins_ - 1 : 0;
    curTimeScrath_ = curTimeScrath_ > 0 ? curTimeScrath_ - 1 : 0;
    ShowTimes();
}

void TimedGifts::ShowTimes() {
    Show(timeCoins, curTimeCoins_ > 0 ? Format::CountdownText(curTimeCoins_) : "GET NOW");
    Show(timeScrath, curTimeScrath_ > 0 ? Format::CountdownText(curTimeScrath_) : "SCRATCH CARD");
    if (Button* coins = butCoins.Get()) {
        coins->Obj().SetActive(curTimeCoins_ == 0);
    }
    if (curTimeScrath_ == 0) {
        // Refreshing the display also prepares the card. DrawPrize returns early while one is
        // pending, so repeating this every second draws only one.
        DrawPrize();
    }
    if (Button* scratch = butScrath.Get()) {
        // The wait stays at 0 until CollectScratch stores the taking, so cardOpen_ is what keeps
        // an open card from being opened again.
        scratch->interactable = curTimeScrath_ == 0 && !cardOpen_;
    }
}

void TimedGifts::DrawPrize() {
    const OutcomeJournal scratch(kScratchKind);
    if (!scratch.Pending().empty()) {
        return;
    }
    // A card an older version drew is taken over as it was; else one is drawn. Committed before it
    // is ever shown: leaving and coming back shows the same card.
    const int kept = Prefs::GetInt(kPrizeKey, 0);
    // Counted in thousands: 250 owes 250000 coins. Deleting the old key along with the draw lets a
    // kept value feed one card only.
    const int thousands = kept > 0 ? kept : Random::Range(100, 500);
    scratch.Draw({{"prize", thousands * 1000}}, Coins::Whole(int64_t{thousands} * 1000), Coins(),
                 [] { Prefs::DeleteKey(kPrizeKey); });
}

void TimedGifts::PlayClip(size_t index) const {
    // A missing or empty slot plays nothing, so the clip list may be short.
    if (index < audioClips.size() && audioClips[index]) {
        AudioSource::PlayClipAtPoint(audioClips[index], {0, 0, -10});
    }
}

void TimedGifts::GetCoinReward() {
    const double now = Device::NowUtc();
    if (Remaining(kCoinsKey, kCoinsPeriod, now) > 0) {
        return;  // taken already: a second tap before the ticker hid the button
    }
    if (Button* coins = butCoins.Get()) {
        coins->Obj().SetActive(false);
    }
    PlayClip(0);
    // The taking and the coins in one commit: a kill neither loses the gift nor pays it twice.
    OutcomeJournal(kCoinsKind)
        .Grant(
            {{"coins", kCoinsReward}}, Coins::Whole(kCoinsReward),
            [now] { Prefs::SetString(kCoinsKey, Format::EncodeLocalDateTime(now)); }, MenuManager::Pay);
    ReadTime();
}

// Opens the card without paying. The prize stays pending until CollectScratch, so a card left
// uncollected comes back with the same amount.
void TimedGifts::GetScrathReward() {
    if (cardOpen_ || Remaining(kScratchKey, kScratchPeriod, Device::NowUtc()) > 0) {
        return;
    }
    // Usually a no-op after ShowTimes; it makes sure a prize is pending before StoredPrize is
    // displayed below.
    DrawPrize();
    cardOpen_ = true;
    PlayClip(1);
    if (SceneObject* card = cardScratch.Get()) {
        card->SetActive(true);
    }
    if (Button* collect = butCollect.Get()) {
        collect->Obj().SetActive(false);
        // CollectScratch leaves the button disabled, so it is enabled again here while hidden;
        // QuickScratch brings it into view.
        collect->interactable = true;
        // Without clearing, each opened card would add another listener to the same button.
        collect->RemoveAllListeners();
        collect->AddListener(Bind(this, &TimedGifts::CollectScratch));
    }
    Show(scratchReward, Format::Grouped(StoredPrize()));
    const std::vector<OutcomeJournal::Entry> card = OutcomeJournal(kScratchKind).Pending();
    if (!card.empty()) {
        OutcomeJournal(kScratchKind).Show(card.front().id);
    }
    if (Button* quick = butQuickScratch.Get()) {
        quick->Obj().SetActive(true);
        quick->RemoveAllListeners();
        quick->AddListener(Bind(this, &TimedGifts::QuickScratch));
    }
    if (Button* scratch = butScrath.Get()) {
        scratch->interactable = false;
    }
    if (Animator* panel = animScratch.Get()) {
        panel->SetTrigger("Open");
    }
}

void TimedGifts::QuickScratch() {
    if (SceneObject* card = cardScratch.Get()) {
        card->SetActive(false);
    }
    if (Button* quick = butQuickScratch.Get()) {
        quick->Obj().SetActive(false);
    }
    if (Button* collect = butCollect.Get()) {
        collect->Obj().SetActive(true);
    }
}

void TimedGifts::CollectScratch() {
    const double now = Device::NowUtc();
    const int prize = StoredPrize();
    // Pays only for an open card with a pending prize and no wait running. Clearing cardOpen_
    // before settling makes a second press return here.
    if (!cardOpen_ || prize <= 0 || Remaining(kScratchKey, kScratchPeriod, now) > 0) {
        return;
    }
    cardOpen_ = false;
    if (Button* collect = butCollect.Get()) {
        collect->interactable = false;
    }
    // Spent, paid and forgotten in one commit: a kill neither loses the prize nor pays it twice.
    const OutcomeJournal scratch(kScratchKind);
    for (const OutcomeJournal::Entry& card : scratch.Pending()) {
        scratch.Settle(card.id, [now](Coins owed) {
            Prefs::SetString(kScratchKey, Format::EncodeLocalDateTime(now));
            MenuManager::Pay(owed);
        });
    }
    // Must follow the settlement: ReadTime then finds the new taking time, so ShowTimes sees a
    // running wait and does not draw the next card yet.
    ReadTime();
    if (Animator* panel = animScratch.Get()) {
        panel->SetTrigger("Close");
    }
}

void TimedGifts::LoadMenuRank() {
    if (boardRequest && readBoard) {
        StartRoutine(LoadRank());
    }
}

Routine TimedGifts::LoadRank() {
    WebRequestPtr request = boardRequest();
    if (!request) {
        co_return;
    }
    co_await Until(request);
    const std::vector<UserRank> rows = readBoard(*request);
    // The shortest of rows, strip size and sprites decides: 8 rows with 3 sprites fill 3 places.
    // The name list may be shorter still.
    for (size_t i = 0; i < rows.size() && i < kStripSize && i < sprites.size(); ++i) {
        if (Image* image = sprites[i].Get()) {
            image->Obj().SetActive(true);
        }
        if (i < names.size()) {
            if (Text* name = names[i].Get()) {
                name->SetText(rows[i].Name);
                name->Obj().SetActive(true);
            }
        }
        const std::string& avatar = rows[i].Avatar;
        // Whole-number text picks a built-in picture; other text, including a number beyond 32
        // bits, goes to avatarRequest.
        if (const std::optional<int> value = WholeNumber(avatar)) {
            // A number outside the built-in pictures ("-1": none chosen) names none: the image
            // stays as it was.
            if (*value >= 0 && static_cast<size_t>(*value) < avatars.size()) {
                if (Image* image = sprites[i].Get()) {
                    image->sprite = avatars[static_cast<size_t>(*value)];
                }
            }
        } else if (avatarRequest) {
            if (WebRequestPtr picture = avatarRequest(avatar)) {
                // A routine per picture keeps a slow download from holding up the remaining rows.
                StartRoutine(LoadAvatar(std::move(picture), sprites[i], avatar));
            }
        }
    }
}

// Taken by value because the routine can outlast LoadRank's `rows`; a reference to the avatar text
// could dangle after the wait.
Routine TimedGifts::LoadAvatar(WebRequestPtr request, Ref<Image> image, std::string name) {
    co_await Until(request);
    // The image is tested after the wait because it may have gone meanwhile. A failed request or
    // undecodable bytes leave the sprite as it was.
    if (request->Failed() || !image) {
        co_return;
    }
    std::optional<Picture> picture = Picture::Decode(request->Bytes());
    if (picture) {
        image->sprite = Sprite::FromPicture(name, std::make_shared<const Picture>(std::move(*picture)),
                                            Vector2{0.5f, 0.5f}, 100.0f);
    }
}

}  // namespace nl
