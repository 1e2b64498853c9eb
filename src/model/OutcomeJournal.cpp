// The outcome journal: its open entries (with the next id) as one JSON value in the store and its
// latest settled entries as another, read and written inside the transaction of each phase. The
// open entries are few and read at every phase, so their parse is kept until the stored text
// changes; the settled list is read only by a settlement.
#include "model/OutcomeJournal.h"

#include <cstdio>

#include "platform/system/Prefs.h"

namespace nl {

namespace {

using Json = nlohmann::json;

struct Book {
    int64_t next = 1;
    std::vector<OutcomeJournal::Entry> open;
};

std::optional<Coins> Amount(const Json& j, const char* key) {
    if (!j.contains(key) || !j[key].is_string()) {
        return std::nullopt;
    }
    return Coins::Parse(j[key].get<std::string>());
}

bool HasIdAndKind(const Json& e) {
    return e.is_object() && e.contains("id") && e["id"].is_number_integer() && e.contains("kind") &&
           e["kind"].is_string();
}

std::optional<Book> ParseOpen(const std::string& text) {
    const Json j = Json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("next") || !j["next"].is_number_integer() ||
        (j.contains("open") && !j["open"].is_array())) {
        return std::nullopt;
    }
    Book book;
    book.next = j["next"].get<int64_t>();
    for (const Json& e : j.value("open", Json::array())) {
        const std::optional<Coins> cost = Amount(e, "cost");
        const std::optional<Coins> owed = Amount(e, "owed");
        if (!HasIdAndKind(e) || !cost || !owed || !e.contains("record") || !e["record"].is_object()) {
            return std::nullopt;
        }
        book.open.push_back(
            {e["id"].get<int64_t>(), e["kind"].get<std::string>(), *cost, *owed, e["record"]});
    }
    return book;
}

std::optional<std::vector<OutcomeJournal::Settled>> ParseDone(const std::string& text) {
    const Json j = Json::parse(text, nullptr, false);
    if (!j.is_array()) {
        return std::nullopt;
    }
    std::vector<OutcomeJournal::Settled> done;
    for (const Json& e : j) {
        const std::optional<Coins> paid = Amount(e, "paid");
        if (!HasIdAndKind(e) || !paid) {
            return std::nullopt;
        }
        const Json record = e.value("record", Json::object());
        done.push_back({e["id"].get<int64_t>(), e["kind"].get<std::string>(), *paid,
                        record.is_object() ? record : Json::object()});
    }
    return done;
}

// A stored value that cannot be read is kept for a person to look at, and reads as empty.
void SetAside(const char* key, const std::string& text) {
    const std::string aside = std::string(key) + ".unreadable";
    std::fprintf(stderr, "journal: \"%s\" cannot be read; kept as \"%s\"\n", key, aside.c_str());
    Prefs::Batch move;
    Prefs::SetString(aside, text);
    Prefs::DeleteKey(key);
}

// The parse of the open entries, with the stored text it was read from or written as: it is used
// only while the store holds that very text, so a write rolled back is read again.
struct OpenCache {
    std::string text;
    Book book;
};

OpenCache& Cache() {
    static OpenCache cache;
    return cache;
}

Book ReadOpen() {
    std::string& cachedText = Cache().text;
    Book& cached = Cache().book;
    if (!Prefs::HasKey(OutcomeJournal::kKey)) {
        return {};
    }
    const std::string text = Prefs::GetString(OutcomeJournal::kKey, "");
    if (text == cachedText) {
        return cached;
    }
    if (std::optional<Book> book = ParseOpen(text)) {
        cachedText = text;
        cached = *book;
        return cached;
    }
    SetAside(OutcomeJournal::kKey, text);
    return {};
}

std::vector<OutcomeJournal::Settled> ReadDone() {
    if (!Prefs::HasKey(OutcomeJournal::kDoneKey)) {
        return {};
    }
    const std::string text = Prefs::GetString(OutcomeJournal::kDoneKey, "");
    if (std::optional<std::vector<OutcomeJournal::Settled>> done = ParseDone(text)) {
        return *done;
    }
    SetAside(OutcomeJournal::kDoneKey, text);
    return {};
}

void Write(Book book) {
    Json open = Json::array();
    for (const OutcomeJournal::Entry& e : book.open) {
        open.push_back({{"id", e.id},
                        {"kind", e.kind},
                        {"cost", e.cost.ToString()},
                        {"owed", e.owed.ToString()},
                        {"record", e.record}});
    }
    std::string text = Json{{"next", book.next}, {"open", open}}.dump();
    Prefs::SetString(OutcomeJournal::kKey, text);
    Cache() = {std::move(text), std::move(book)};
}

// Adds a settled entry to the list of the latest ones.
void Remember(OutcomeJournal::Settled settled) {
    std::vector<OutcomeJournal::Settled> done = ReadDone();
    done.push_back(std::move(settled));
    if (done.size() > OutcomeJournal::kRemembered) {
        done.erase(done.begin(), done.end() - OutcomeJournal::kRemembered);
    }
    Json list = Json::array();
    for (const OutcomeJournal::Settled& s : done) {
        list.push_back({{"id", s.id}, {"kind", s.kind}, {"paid", s.paid.ToString()}, {"record", s.record}});
    }
    Prefs::SetString(OutcomeJournal::kDoneKey, list.dump());
}

OutcomeJournal::Entry* OpenEntry(Book& book, int64_t id) {
    for (OutcomeJournal::Entry& e : book.open) {
        if (e.id == id) {
            return &e;
        }
    }
    return nullptr;
}

}  // namespace

void OutcomeJournal::Tell(const char* phase) const {
    if (onPhase) {
        onPhase(kind_ + "-" + phase);
    }
}

void OutcomeJournal::TellCommitted(const char* phase) const {
    if (onPhase) {
        Prefs::AfterCommit([phase = kind_ + "-" + phase] {
            if (onPhase) {
                onPhase(phase);
            }
        });
    }
}

OutcomeJournal::Entry OutcomeJournal::Draw(nlohmann::json record, Coins owed, Coins cost,
                                           const std::function<void()>& writes) const {
    Entry entry;
    {
        Prefs::Batch step;
        Book book = ReadOpen();
        entry.id = book.next++;
        entry.kind = kind_;
        entry.cost = cost;
        entry.owed = owed;
        entry.record = record.is_object() ? std::move(record) : Json::object();
        book.open.push_back(entry);
        Write(std::move(book));
        if (writes) {
            writes();
        }
        Prefs::Save();
        Tell("draw");
    }
    TellCommitted("drawn");
    return entry;
}

bool OutcomeJournal::Update(int64_t id, nlohmann::json record, Coins owed,
                            const std::function<void()>& writes) const {
    {
        Prefs::Batch step;
        Book book = ReadOpen();
        Entry* entry = OpenEntry(book, id);
        if (!entry) {
            return false;
        }
        entry->record = record.is_object() ? std::move(record) : Json::object();
        entry->owed = owed;
        Write(std::move(book));
        if (writes) {
            writes();
        }
        Prefs::Save();
        Tell("update");
    }
    TellCommitted("updated");
    return true;
}

void OutcomeJournal::Show(int64_t /*id*/) const {
    Tell("show");
}

std::optional<Coins> OutcomeJournal::Settle(int64_t id, const std::function<void(Coins owed)>& pay,
                                            bool remembered) const {
    Coins paid;
    {
        Prefs::Batch step;
        Book book = ReadOpen();
        Entry* entry = OpenEntry(book, id);
        if (!entry) {
            return std::nullopt;
        }
        paid = entry->owed;
        if (remembered) {
            Remember({id, entry->kind, paid, entry->record});
        }
        book.open.erase(book.open.begin() + (entry - book.open.data()));
        Write(std::move(book));
        if (pay && !paid.IsZero()) {
            pay(paid);
        }
        Prefs::Save();
        Tell("pay");
    }
    TellCommitted("paid");
    return paid;
}

OutcomeJournal::Settled OutcomeJournal::Grant(nlohmann::json record, Coins amount,
                                              const std::function<void()>& mark,
                                              const std::function<void(Coins amount)>& pay) const {
    Settled settled;
    {
        Prefs::Batch step;
        Book book = ReadOpen();
        settled = {book.next++, kind_, amount, record.is_object() ? std::move(record) : Json::object()};
        Remember(settled);
        Write(std::move(book));
        if (mark) {
            mark();
        }
        if (pay && !amount.IsZero()) {
            pay(amount);
        }
        Prefs::Save();
        Tell("draw");
    }
    TellCommitted("paid");
    return settled;
}

std::vector<OutcomeJournal::Entry> OutcomeJournal::Pending() const {
    std::vector<Entry> out;
    for (Entry& e : ReadOpen().open) {
        if (e.kind == kind_) {
            out.push_back(std::move(e));
        }
    }
    return out;
}

std::optional<OutcomeJournal::Entry> OutcomeJournal::Find(int64_t id) {
    Book book = ReadOpen();
    if (Entry* e = OpenEntry(book, id)) {
        return *e;
    }
    return std::nullopt;
}

std::vector<OutcomeJournal::Settled> OutcomeJournal::History() {
    return ReadDone();
}

}  // namespace nl
