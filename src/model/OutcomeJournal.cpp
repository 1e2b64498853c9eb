// The outcome journal: its entries as one JSON value in the store, read and written whole inside
// the transaction of each phase.
#include "model/OutcomeJournal.h"

#include <cstdio>

#include "platform/system/Prefs.h"

namespace nl {

namespace {

using Json = nlohmann::json;

struct Book {
    int64_t next = 1;
    std::vector<OutcomeJournal::Entry> open;
    std::vector<OutcomeJournal::Settled> done;
};

std::optional<Coins> Amount(const Json& j, const char* key) {
    if (!j.contains(key) || !j[key].is_string()) {
        return std::nullopt;
    }
    return Coins::Parse(j[key].get<std::string>());
}

std::optional<Book> Parse(const std::string& text) {
    const Json j = Json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("next") || !j["next"].is_number_integer()) {
        return std::nullopt;
    }
    Book book;
    book.next = j["next"].get<int64_t>();
    for (const char* list : {"open", "done"}) {
        if (j.contains(list) && !j[list].is_array()) {
            return std::nullopt;
        }
    }
    for (const Json& e : j.value("open", Json::array())) {
        OutcomeJournal::Entry entry;
        const std::optional<Coins> cost = Amount(e, "cost");
        const std::optional<Coins> owed = Amount(e, "owed");
        if (!e.is_object() || !e.contains("id") || !e["id"].is_number_integer() || !e.contains("kind") ||
            !e["kind"].is_string() || !cost || !owed || !e.contains("record") || !e["record"].is_object()) {
            return std::nullopt;
        }
        entry.id = e["id"].get<int64_t>();
        entry.kind = e["kind"].get<std::string>();
        entry.cost = *cost;
        entry.owed = *owed;
        entry.record = e["record"];
        book.open.push_back(std::move(entry));
    }
    for (const Json& e : j.value("done", Json::array())) {
        const std::optional<Coins> paid = Amount(e, "paid");
        if (!e.is_object() || !e.contains("id") || !e["id"].is_number_integer() || !e.contains("kind") ||
            !e["kind"].is_string() || !paid) {
            return std::nullopt;
        }
        const Json record = e.value("record", Json::object());
        book.done.push_back({e["id"].get<int64_t>(), e["kind"].get<std::string>(), *paid,
                             record.is_object() ? record : Json::object()});
    }
    return book;
}

Book Read() {
    if (!Prefs::HasKey(OutcomeJournal::kKey)) {
        return {};
    }
    const std::string text = Prefs::GetString(OutcomeJournal::kKey, "");
    if (std::optional<Book> book = Parse(text)) {
        return *book;
    }
    std::fprintf(stderr, "journal: the stored journal cannot be read; kept as \"%s\"\n",
                 OutcomeJournal::kUnreadableKey);
    Prefs::Batch move;
    Prefs::SetString(OutcomeJournal::kUnreadableKey, text);
    Prefs::DeleteKey(OutcomeJournal::kKey);
    return {};
}

void Write(const Book& book) {
    Json open = Json::array();
    for (const OutcomeJournal::Entry& e : book.open) {
        open.push_back({{"id", e.id},
                        {"kind", e.kind},
                        {"cost", e.cost.ToString()},
                        {"owed", e.owed.ToString()},
                        {"record", e.record}});
    }
    Json done = Json::array();
    for (const OutcomeJournal::Settled& s : book.done) {
        done.push_back({{"id", s.id}, {"kind", s.kind}, {"paid", s.paid.ToString()}, {"record", s.record}});
    }
    Prefs::SetString(OutcomeJournal::kKey, Json{{"next", book.next}, {"open", open}, {"done", done}}.dump());
}

void Remember(Book& book, OutcomeJournal::Settled settled) {
    book.done.push_back(std::move(settled));
    if (book.done.size() > OutcomeJournal::kRemembered) {
        book.done.erase(book.done.begin(), book.done.end() - OutcomeJournal::kRemembered);
    }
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

OutcomeJournal::Entry OutcomeJournal::Draw(nlohmann::json record, Coins owed, Coins cost,
                                           const std::function<void()>& writes) const {
    Entry entry;
    {
        Prefs::Batch step;
        Book book = Read();
        entry.id = book.next++;
        entry.kind = kind_;
        entry.cost = cost;
        entry.owed = owed;
        entry.record = record.is_object() ? std::move(record) : Json::object();
        book.open.push_back(entry);
        Write(book);
        if (writes) {
            writes();
        }
        Prefs::Save();
        Tell("draw");
    }
    Tell("drawn");
    return entry;
}

bool OutcomeJournal::Update(int64_t id, nlohmann::json record, Coins owed,
                            const std::function<void()>& writes) const {
    {
        Prefs::Batch step;
        Book book = Read();
        Entry* entry = OpenEntry(book, id);
        if (!entry) {
            return false;
        }
        entry->record = record.is_object() ? std::move(record) : Json::object();
        entry->owed = owed;
        Write(book);
        if (writes) {
            writes();
        }
        Prefs::Save();
        Tell("update");
    }
    Tell("updated");
    return true;
}

void OutcomeJournal::Show(int64_t /*id*/) const {
    Tell("show");
}

std::optional<Coins> OutcomeJournal::Settle(int64_t id, const std::function<void(Coins owed)>& pay) const {
    Coins paid;
    {
        Prefs::Batch step;
        Book book = Read();
        Entry* entry = OpenEntry(book, id);
        if (!entry) {
            return std::nullopt;
        }
        paid = entry->owed;
        Settled settled{id, entry->kind, paid, entry->record};
        book.open.erase(book.open.begin() + (entry - book.open.data()));
        Remember(book, std::move(settled));
        Write(book);
        if (pay && !paid.IsZero()) {
            pay(paid);
        }
        Prefs::Save();
        Tell("pay");
    }
    Tell("paid");
    return paid;
}

OutcomeJournal::Settled OutcomeJournal::Grant(nlohmann::json record, Coins amount,
                                              const std::function<void()>& mark,
                                              const std::function<void(Coins amount)>& pay) const {
    Settled settled;
    {
        Prefs::Batch step;
        Book book = Read();
        settled = {book.next++, kind_, amount, record.is_object() ? std::move(record) : Json::object()};
        Remember(book, settled);
        Write(book);
        if (mark) {
            mark();
        }
        if (pay && !amount.IsZero()) {
            pay(amount);
        }
        Prefs::Save();
        Tell("draw");
    }
    Tell("paid");
    return settled;
}

std::vector<OutcomeJournal::Entry> OutcomeJournal::Pending() const {
    std::vector<Entry> out;
    for (Entry& e : Read().open) {
        if (e.kind == kind_) {
            out.push_back(std::move(e));
        }
    }
    return out;
}

std::optional<OutcomeJournal::Entry> OutcomeJournal::Find(int64_t id) {
    Book book = Read();
    if (Entry* e = OpenEntry(book, id)) {
        return *e;
    }
    return std::nullopt;
}

std::vector<OutcomeJournal::Settled> OutcomeJournal::History() {
    return Read().done;
}

}  // namespace nl
