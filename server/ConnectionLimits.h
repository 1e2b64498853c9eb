#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace nl {

// The connections a server holds open at once, in all and per client address, and the
// budget of slow ones. A connection is "pending" while it waits for a request or reads one
// (a slow client is one that stays pending), and "busy" while its request is answered.
//
// A new connection is always let in while an older pending one can make room for it: when
// its address is at its cap or its budget of pending connections, that address's longest
// pending connection is closed; when the server is at its cap, or pending connections fill
// their global share, the longest pending connection of the address holding the most pending
// ones is closed. So slow clients, from one address or many, only ever crowd out each other,
// and a client that sends its request at once is served. Only when every connection is busy
// is a new one refused.
//
// Connections from a trusted proxy are counted in the server's cap only: their clients'
// addresses come with each request, and AcquireForwarded() caps those instead.
class ConnectionLimits {
public:
    struct Settings {
        size_t total = 1024;      // open at once
        size_t perAddress = 128;  // open at once from one address
        size_t pendingPerAddress = 32;
        size_t pendingShare = 512;  // pending at once in all
    };

    // What the limits can close to make room; called from any thread, it must only post the
    // close to the connection's own thread and ignore it if the connection is busy by then.
    class Evictable {
    public:
        virtual ~Evictable() = default;
        virtual void Evict() = 0;
    };

    explicit ConnectionLimits(Settings settings) : settings_(settings) {}

    // Admits a new connection, pending, and returns its ticket (0: refused, with `why` set to
    // "connection_cap" or "address_cap"). Connections to close to make room are added to
    // `evict`; call Evict() on them after this returns.
    uint64_t Admit(const std::string& address, bool proxy, std::weak_ptr<Evictable> who,
                   std::vector<std::shared_ptr<Evictable>>* evict, const char** why);
    // The connection waits for or reads a request (true), or is answering one (false).
    void SetPending(uint64_t ticket, bool pending);
    void Release(uint64_t ticket);

    // A request from `address` forwarded by a trusted proxy; false when that address already
    // has `perAddress` requests in progress.
    bool AcquireForwarded(const std::string& address);
    void ReleaseForwarded(const std::string& address);

    size_t Open() const;
    size_t Pending() const;
    // Connections closed to make room since the start.
    uint64_t Evicted() const;

private:
    struct Entry {
        std::string address;
        bool proxy = false;
        uint64_t pendingSince = 0;  // the order it became pending in; 0 while busy
        std::weak_ptr<Evictable> who;
    };
    struct Address {
        size_t open = 0;
        std::map<uint64_t, uint64_t> pending;  // pendingSince -> ticket, the longest first
    };

    // Takes the longest pending connection of `address` (or of the address with the most
    // pending, when empty) out of the count; false when there is none.
    bool EvictOldest(const std::string* address, std::vector<std::shared_ptr<Evictable>>* evict);
    void Forget(std::unordered_map<uint64_t, Entry>::iterator it);

    Settings settings_;
    mutable std::mutex mutex_;
    uint64_t nextTicket_ = 0;
    uint64_t nextOrder_ = 0;
    size_t open_ = 0;
    size_t pending_ = 0;
    uint64_t evicted_ = 0;
    std::unordered_map<uint64_t, Entry> entries_;
    std::unordered_map<std::string, Address> byAddress_;
    std::unordered_map<std::string, size_t> forwarded_;
};

}  // namespace nl
