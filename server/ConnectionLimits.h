#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace nl {

// The connections a server holds open at once, in all and per client address; a connection
// past either cap is closed as soon as it is accepted.
class ConnectionLimits {
public:
    ConnectionLimits(size_t total, size_t perAddress) : total_(total), perAddress_(perAddress) {}

    // Takes a slot for a connection from `address`; false when a cap is reached.
    bool Acquire(const std::string& address);
    void Release(const std::string& address);
    size_t Open() const;

private:
    size_t total_;
    size_t perAddress_;
    mutable std::mutex mutex_;
    size_t open_ = 0;
    std::unordered_map<std::string, size_t> byAddress_;
};

}  // namespace nl
