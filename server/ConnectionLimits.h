#pragma once

#include <chrono>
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
// A new connection is let in whenever an older pending one can make room for it. At a cap
// (its address's, or the server's), the longest-pending connection of that address (or of the
// address holding the most pending ones) is closed. Over a budget (the address's pending
// connections, or the global share of them), only a slow one is: pending for `slowAfter` or
// longer, so a burst of fresh connections whose requests are still on their way to a busy
// server is not cut short. So slow clients, from one address or many, only ever crowd out
// each other, and a client that sends its request at once is served. A new connection is
// refused only at a cap when every other connection there is busy.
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
        std::chrono::milliseconds slowAfter{250};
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
    // The connection has sent its last reply and only waits (briefly) for the client to close:
    // it no longer counts against its address, only against the server's cap.
    void Closing(uint64_t ticket);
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
    using Clock = std::chrono::steady_clock;
    struct Entry {
        std::string address;
        bool proxy = false;
        uint64_t pendingSince = 0;  // the order it became pending in; 0 while busy
        Clock::time_point pendingAt{};
        std::weak_ptr<Evictable> who;
        bool closing = false;
    };
    struct Address {
        size_t open = 0;
        std::map<uint64_t, uint64_t> pending;  // pendingSince -> ticket, the longest first
    };

    // Takes the longest-pending connection of `address` (or of the address with the most
    // pending, when null) out of the count, with `onlySlow` only one pending for slowAfter or
    // longer; false when there is none.
    bool EvictOldest(const std::string* address, bool onlySlow,
                     std::vector<std::shared_ptr<Evictable>>* evict);
    bool IsSlow(const Address& a, Clock::time_point now) const;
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
