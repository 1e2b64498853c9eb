#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct emscripten_fetch_t;

namespace nl {

// What the browser build keeps of one request besides the request itself, under the request's
// key: how it is sent (through the browser's fetch, answered in the page, or read from the
// module's files) and, once the browser has answered, the answer, which the next poll of the
// client hands to the request. The browser's callbacks find a transfer by its key, so an
// answer to a request that was aborted or has gone finds nothing and is dropped.
class BrowserTransfer {
public:
    enum class Route { Fetch, InPage, File };

    std::string method = "GET";
    std::string contentType;
    Route route = Route::Fetch;
    emscripten_fetch_t* fetch = nullptr;  // while the browser's fetch runs
    bool answered = false;
    long status = 0;
    std::string error;
    std::vector<uint8_t> bytes;
    uint64_t received = 0;  // bytes arrived so far, for the progress
    uint64_t expected = 0;  // the announced length; 0 while unknown

    static BrowserTransfer& Of(const void* key);
    static BrowserTransfer* Find(const void* key);
    // Forgets the transfer, closing a fetch that still runs.
    static void Drop(const void* key);

private:
    static std::unordered_map<const void*, BrowserTransfer>& All();
};

}  // namespace nl
