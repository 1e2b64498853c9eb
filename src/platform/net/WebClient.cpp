#include "platform/net/WebClient.h"

#include <curl/curl.h>

#include <chrono>
#include <thread>

#include "platform/core/Engine.h"
#include "platform/net/WebRequest.h"

namespace nl {

WebClient& WebClient::Instance() {
    static WebClient client;
    return client;
}

WebClient::WebClient() {
    // Function-local static construction makes this the one global initialisation of curl.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    // Every engine polls the client in its HTTP phase; the client outlives every engine.
    Engine::AddServiceHook(Engine::Hook::Http, [this] {
        if (Pending() > 0) {
            Poll();
        }
    });
}

WebClient::~WebClient() {
    for (auto& [easy, request] : pending_) {
        curl_multi_remove_handle(multi_, easy);
    }
    pending_.clear();
    if (multi_ != nullptr) {
        curl_multi_cleanup(multi_);
    }
    // No curl_global_cleanup(): requests that game code still holds may be destroyed after
    // this object at exit and still have easy handles to clean up.
}

bool WebClient::Add(std::shared_ptr<WebRequest> request, std::string* error) {
    if (multi_ == nullptr) {
        *error = "HTTP client unavailable";
        return false;
    }
    void* easy = request->easy_;
    CURLMcode code = curl_multi_add_handle(multi_, easy);
    if (code != CURLM_OK) {
        *error = curl_multi_strerror(code);
        return false;
    }
    pending_[easy] = std::move(request);
    return true;
}

std::shared_ptr<WebRequest> WebClient::Remove(void* easy) {
    auto it = pending_.find(easy);
    if (it == pending_.end()) {
        return nullptr;
    }
    std::shared_ptr<WebRequest> request = std::move(it->second);
    pending_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    return request;
}

void WebClient::WaitForActivity(int timeoutMs) {
    if (multi_ != nullptr && !pending_.empty()) {
        curl_multi_poll(multi_, nullptr, 0, timeoutMs, nullptr);
    }
}

void WebClient::Poll() {
    if (pending_.empty()) {
        return;
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        if (msg->msg != CURLMSG_DONE) {
            continue;
        }
        // The message is freed when its handle leaves the multi handle: copy it first.
        void* easy = msg->easy_handle;
        CURLcode result = msg->data.result;
        std::shared_ptr<WebRequest> request = Remove(easy);
        if (request) {
            request->Finish(result);
        }
    }
}

void WebClient::PollUntilIdle(double maxSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    while (true) {
        Poll();
        if (pending_.empty() || std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace nl
