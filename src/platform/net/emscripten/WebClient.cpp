// WebClient in the browser build. A request goes out through the browser's fetch (the page's
// origin rules apply: another origin must allow it), or is answered in the page when it is
// for the in-page origin, or is read from the module's files for a file:// address. Nothing
// blocks: the browser's answers are set down as they come, between frames, and Poll() hands
// them to their requests, so a request only finishes in the frame loop's HTTP phase.
#include "platform/net/WebClient.h"

#include <emscripten/fetch.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/core/Engine.h"
#include "platform/net/WebRequest.h"
#include "platform/net/emscripten/BrowserTransfer.h"
#include "platform/net/emscripten/InPageRoutes.h"

namespace nl {

namespace {

// The key of a fetch's request; the transfer is looked up by it, never kept as a pointer.
const void* KeyOf(emscripten_fetch_t* fetch) {
    return fetch->userData;
}

void Answered(emscripten_fetch_t* fetch, bool ok) {
    BrowserTransfer* t = BrowserTransfer::Find(KeyOf(fetch));
    if (t == nullptr) {
        return;  // aborted or gone: closing it is what brought us here, or it is closed below
    }
    t->status = fetch->status;
    if (fetch->numBytes > 0 && fetch->data != nullptr) {
        const auto* data = reinterpret_cast<const uint8_t*>(fetch->data);
        t->bytes.assign(data, data + fetch->numBytes);
    }
    if (!ok && fetch->status == 0) {
        t->error = "could not connect";
    }
    t->answered = true;
    t->fetch = nullptr;
    emscripten_fetch_close(fetch);
}

void OnSuccess(emscripten_fetch_t* fetch) {
    Answered(fetch, true);
}

void OnError(emscripten_fetch_t* fetch) {
    Answered(fetch, false);
}

void OnProgress(emscripten_fetch_t* fetch) {
    BrowserTransfer* t = BrowserTransfer::Find(KeyOf(fetch));
    if (t != nullptr) {
        t->received = fetch->dataOffset + fetch->numBytes;
        t->expected = fetch->totalBytes;
    }
}

// A file:// address of the module's own files.
void ReadFile(const std::string& url, BrowserTransfer& t) {
    const std::string path = url.substr(std::strlen("file://"));
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        t.error = "could not read " + path;
    } else {
        t.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    t.answered = true;
}

void AnswerInPage(const std::string& url, const std::string& body, BrowserTransfer& t) {
    InPageRoutes::Request request;
    request.method = t.method;
    request.target = url.substr(std::strlen(InPageRoutes::kOrigin) - 1);
    request.contentType = t.contentType;
    request.body = body;
    InPageRoutes::Reply reply = InPageRoutes::Answer(request);
    if (reply.status == 0) {
        t.error = "could not connect";
    }
    t.status = reply.status;
    t.bytes = std::move(reply.body);
    t.answered = true;
}

}  // namespace

WebClient& WebClient::Instance() {
    static WebClient client;
    return client;
}

WebClient::WebClient() {
    // Every engine polls the client in its HTTP phase; the client outlives every engine.
    Engine::AddServiceHook(Engine::Hook::Http, [this] {
        if (Pending() > 0) {
            Poll();
        }
    });
}

WebClient::~WebClient() {
    for (auto& [key, request] : pending_) {
        BrowserTransfer::Drop(key);
    }
    pending_.clear();
}

bool WebClient::Add(std::shared_ptr<WebRequest> request, std::string* error) {
    void* key = request->easy_;
    BrowserTransfer* t = key != nullptr ? BrowserTransfer::Find(key) : nullptr;
    if (t == nullptr) {
        *error = "HTTP client unavailable";
        return false;
    }
    const std::string& url = request->url_;
    if (InPageRoutes::Handles(url)) {
        t->route = BrowserTransfer::Route::InPage;
    } else if (url.rfind("file://", 0) == 0) {
        t->route = BrowserTransfer::Route::File;
    } else if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) {
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strncpy(attr.requestMethod, t->method.c_str(), sizeof attr.requestMethod - 1);
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.onsuccess = OnSuccess;
        attr.onerror = OnError;
        attr.onprogress = OnProgress;
        attr.userData = key;
        attr.timeoutMSecs = static_cast<unsigned long>(settings.totalTimeoutMs);
        const char* headers[] = {"Content-Type", t->contentType.c_str(), nullptr};
        if (!t->contentType.empty()) {
            attr.requestHeaders = headers;
        }
        if (t->method == "POST") {
            attr.requestData = request->postBody_.data();
            attr.requestDataSize = request->postBody_.size();
        }
        pending_[key] = std::move(request);
        // The fetch copies the headers and the body before it returns.
        t->fetch = emscripten_fetch(&attr, url.c_str());
        if (t->fetch == nullptr && !t->answered) {
            pending_.erase(key);
            *error = "could not start the request";
            return false;
        }
        return true;
    } else {
        *error = "unsupported address " + url;
        return false;
    }
    pending_[key] = std::move(request);
    return true;
}

std::shared_ptr<WebRequest> WebClient::Remove(void* key) {
    auto it = pending_.find(key);
    if (it == pending_.end()) {
        return nullptr;
    }
    std::shared_ptr<WebRequest> request = std::move(it->second);
    pending_.erase(it);
    return request;
}

void WebClient::WaitForActivity(int) {
    // The browser answers between frames; there is nothing to wait on inside one.
}

void WebClient::Poll() {
    // The requests to finish now, first collected: finishing one may start others.
    std::vector<void*> ready;
    for (auto& [key, request] : pending_) {
        BrowserTransfer* t = BrowserTransfer::Find(key);
        if (t == nullptr) {
            ready.push_back(key);
            continue;
        }
        if (!t->answered && t->route == BrowserTransfer::Route::InPage) {
            AnswerInPage(request->url_, request->postBody_, *t);
        } else if (!t->answered && t->route == BrowserTransfer::Route::File) {
            ReadFile(request->url_, *t);
        } else if (!t->answered && t->expected > request->maxBody_) {
            BrowserTransfer::Drop(key);
            BrowserTransfer::Of(key).error = "response too large";
            BrowserTransfer::Of(key).answered = true;
        }
        if (BrowserTransfer::Find(key)->answered) {
            ready.push_back(key);
        }
    }
    for (void* key : ready) {
        std::shared_ptr<WebRequest> request = Remove(key);
        if (request) {
            request->Finish(0);
        }
    }
}

void WebClient::PollUntilIdle(double) {
    Poll();
}

}  // namespace nl
