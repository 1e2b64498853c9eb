// The outcome journal: its open entries (with the next id) as one JSON value in the store and its
// latest settled entries as another, read and written inside the transaction of each phase. The
// open entries are few and read at every phase, so they are kept between phases, each with its
// own stored text, while the store holds the text last read or written: a phase changes them in
// place and writes the list back by joining those texts, and a record given as text is parsed only
// when it is read. Any other stored text (a step rolled back) is parsed afresh.
#include "model/OutcomeJournal.h"

#include <cstdio>

#include "platform/system/Prefs.h"

namespace nl {

namespace {

using Json = nlohmann::json;

// An open entry as it is kept between phases: its stored text, and its record parsed only when
// someone asks for it (a spin's record goes in as text and is normally settled unread).
struct Open {
    int64_t id = 0;
    std::string kind;
    Coins cost;
    Coins owed;
    std::string recordText;
    std::optional<nlohmann::json> record;
    std::string text;  // the entry as it stands in the stored list

    const nlohmann::json& Record() {
        if (!record) {
            nlohmann::json parsed = nlohmann::json::parse(recordText, nullptr, false);
            record = parsed.is_object() ? std::move(parsed) : nlohmann::json::object();
        }
        return *record;
    }
    // The entry's text, its keys in the order the JSON writer sorts them.
    void Compose() {
        text = "{\"cost\":\"" + cost.ToString() + "\",\"id\":" + std::to_string(id) +
               ",\"kind\":" + nlohmann::json(kind).dump() + ",\"owed\":\"" + owed.ToString() +
               "\",\"record\":" + recordText + "}";
    }
    OutcomeJournal::Entry ToEntry() { return {id, kind, cost, owed, Record()}; }
};

struct Book {
    int64_t next = 1;
    std::vector<Open> open;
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
        Open entry{e["id"].get<int64_t>(),
                   e["kind"].get<std::string>(),
                   *cost,
                   *owed,
                   e["record"].dump(),
                   e["record"],
                   {}};
        entry.Compose();
        book.open.push_back(std::move(entry));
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

// The last text read or written of each list and what it reads as: a list is read several times
// a spin, and parsed again only when its stored text is not the one seen last.
struct OpenCache {
    std::string text;
    Book book;
};
struct DoneCache {
    std::string text;
    std::vector<OutcomeJournal::Settled> done;
};
OpenCache& OpenSeen() {
    static OpenCache cache;
    return cache;
}
DoneCache& DoneSeen() {
    static DoneCache cache;
    return cache;
}

// The open entries as the store holds them now, kept in place: each phase changes them and
// writes them back with Write, in its own transaction.
Book& ReadOpen() {
    OpenCache& seen = OpenSeen();
    if (!Prefs::HasKey(OutcomeJournal::kKey)) {
        seen = {};
        return seen.book;
    }
    const std::string text = Prefs::GetString(OutcomeJournal::kKey, "");
    if (text == seen.text) {
        return seen.book;
    }
    if (std::optional<Book> book = ParseOpen(text)) {
        seen.text = text;
        seen.book = std::move(*book);
        return seen.book;
    }
    SetAside(OutcomeJournal::kKey, text);
    seen = {};
    return seen.book;
}

std::vector<OutcomeJournal::Settled> ReadDone() {
    if (!Prefs::HasKey(OutcomeJournal::kDoneKey)) {
        return {};
    }
    DoneCache& seen = DoneSeen();
    const std::string text = Prefs::GetString(OutcomeJournal::kDoneKey, "");
    if (text == seen.text) {
        return seen.done;
    }
    if (std::optional<std::vector<OutcomeJournal::Settled>> done = ParseDone(text)) {
        seen.text = text;
        seen.done = std::move(*done);
        return seen.done;
    }
    SetAside(OutcomeJournal::kDoneKey, text);
    return {};
}

// Stores the kept entries (changed in place since ReadOpen) from their texts, none of them
// written out again.
void Write() {
    OpenCache& seen = OpenSeen();
    std::string& text = seen.text;
    text = "{\"next\":" + std::to_string(seen.book.next) + ",\"open\":[";
    for (size_t i = 0; i < seen.book.open.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += seen.book.open[i].text;
    }
    text += "]}";
    Prefs::SetString(OutcomeJournal::kKey, text);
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
    DoneCache& seen = DoneSeen();
    seen.text = list.dump();
    seen.done = std::move(done);
    Prefs::SetString(OutcomeJournal::kDoneKey, seen.text);
}

Open* OpenEntry(Book& book, int64_t id) {
    for (Open& e : book.open) {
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
    if (!record.is_object()) {
        record = Json::object();
    }
    Entry entry{0, kind_, cost, owed, record};
    std::string text = record.dump();
    entry.id = Draw(std::move(text), std::move(record), owed, cost, writes);
    return entry;
}

int64_t OutcomeJournal::DrawText(std::string recordJson, Coins owed, Coins cost,
                                 const std::function<void()>& writes) const {
    return Draw(std::move(recordJson), std::nullopt, owed, cost, writes);
}

int64_t OutcomeJournal::Draw(std::string recordText, std::optional<nlohmann::json> record, Coins owed,
                             Coins cost, const std::function<void()>& writes) const {
    int64_t id = 0;
    {
        Prefs::Batch step;
        Book& book = ReadOpen();
        id = book.next++;
        Open entry{id, kind_, cost, owed, std::move(recordText), std::move(record), {}};
        entry.Compose();
        book.open.push_back(std::move(entry));
        Write();
        if (writes) {
            writes();
        }
        Prefs::Save();
        Tell("draw");
    }
    TellCommitted("drawn");
    return id;
}

bool OutcomeJournal::Update(int64_t id, nlohmann::json record, Coins owed,
                            const std::function<void()>& writes) const {
    {
        Prefs::Batch step;
        Open* entry = OpenEntry(ReadOpen(), id);
        if (!entry) {
            return false;
        }
        entry->record = record.is_object() ? std::move(record) : Json::object();
        entry->recordText = entry->record->dump();
        entry->owed = owed;
        entry->Compose();
        Write();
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
        Book& book = ReadOpen();
        Open* entry = OpenEntry(book, id);
        if (!entry) {
            return std::nullopt;
        }
        paid = entry->owed;
        if (remembered) {
            Remember({id, entry->kind, paid, entry->Record()});
        }
        book.open.erase(book.open.begin() + (entry - book.open.data()));
        Write();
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
        Book& book = ReadOpen();
        settled = {book.next++, kind_, amount, record.is_object() ? std::move(record) : Json::object()};
        Remember(settled);
        Write();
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
    for (Open& e : ReadOpen().open) {
        if (e.kind == kind_) {
            out.push_back(e.ToEntry());
        }
    }
    return out;
}

std::vector<int64_t> OutcomeJournal::PendingIds() const {
    std::vector<int64_t> out;
    for (const Open& e : ReadOpen().open) {
        if (e.kind == kind_) {
            out.push_back(e.id);
        }
    }
    return out;
}

std::optional<OutcomeJournal::Entry> OutcomeJournal::Find(int64_t id) {
    if (Open* e = OpenEntry(ReadOpen(), id)) {
        return e->ToEntry();
    }
    return std::nullopt;
}

std::vector<OutcomeJournal::Settled> OutcomeJournal::History() {
    return ReadDone();
}

}  // namespace nl
