/*
 * Keeps a short list of settled spins and rewrites the whole stored list on each change. The
 * records and their JSON texts sit in two vectors that must stay index for index in step, so a
 * change serializes one record only. The constructor fills both from the store; adding a spin or
 * paying its jackpot updates both, then joins the texts into one array.
 */
#include "engine/GameRecall.h"

#include "platform/system/Prefs.h"

namespace nl {

std::vector<SpinRecord> GameRecall::Load() {
    std::vector<SpinRecord> out;
    // With exceptions off, unreadable text parses to a discarded value, which is no array and so
    // gives an empty list.
    const nlohmann::json list = nlohmann::json::parse(Prefs::GetString(kKey, "[]"), nullptr, false);
    if (!list.is_array()) {
        return out;
    }
    for (const auto& entry : list) {
        if (std::optional<SpinRecord> r = SpinRecord::FromJson(entry)) {
            out.push_back(std::move(*r));
        }
    }
    return out;
}

GameRecall::GameRecall() : entries_(Load()) {
    if (entries_.size() > kKept) {
        entries_.resize(kKept);
    }
    for (const SpinRecord& r : entries_) {
        texts_.push_back(r.ToJson());
    }
}

void GameRecall::Add(const SpinRecord& record) {
    entries_.insert(entries_.begin(), record);
    texts_.insert(texts_.begin(), record.ToJson());
    if (entries_.size() > kKept) {
        entries_.resize(kKept);
        texts_.resize(kKept);
    }
    Store();
}

// An id no longer in the list changes and writes nothing.
void GameRecall::PayJackpot(int64_t id, Coins jackpotWin, Coins balanceAfter) {
    for (SpinRecord& r : entries_) {
        if (r.id == id) {
            r.jackpotWin = jackpotWin;
            r.balanceAfter = balanceAfter;
            // The record's offset in entries_ is the index of its text.
            texts_[static_cast<size_t>(&r - entries_.data())] = r.ToJson();
            Store();
            return;
        }
    }
}

void GameRecall::Store() const {
    std::string list = "[";
    for (const std::string& text : texts_) {
        // Two texts a and b give [a,b]; none gives [].
        if (list.size() > 1) {
            list += ',';
        }
        list += text;
    }
    list += ']';
    Prefs::SetString(kKey, list);
}

}  // namespace nl
