// The browser build's side table of requests in flight.
#include "platform/net/emscripten/BrowserTransfer.h"

#include <emscripten/fetch.h>

namespace nl {

std::unordered_map<const void*, BrowserTransfer>& BrowserTransfer::All() {
    static std::unordered_map<const void*, BrowserTransfer> all;
    return all;
}

// Creates a default GET entry when the key is new, so the fetch callbacks use Find(), which cannot
// bring a dropped transfer back.
BrowserTransfer& BrowserTransfer::Of(const void* key) {
    return All()[key];
}

BrowserTransfer* BrowserTransfer::Find(const void* key) {
    auto it = All().find(key);
    return it == All().end() ? nullptr : &it->second;
}

void BrowserTransfer::Drop(const void* key) {
    auto it = All().find(key);
    if (it == All().end()) {
        return;
    }
    // Copied out because the erase destroys the entry. The erase comes before the close: closing a
    // running fetch can call OnError, whose lookup must find nothing or it would close the fetch a
    // second time.
    emscripten_fetch_t* fetch = it->second.fetch;
    All().erase(it);
    if (fetch != nullptr) {
        emscripten_fetch_close(fetch);
    }
}

}  // namespace nl
