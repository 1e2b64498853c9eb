/*
 * Carries one HTTP transfer from set-up to result, on top of a curl easy handle. Configure puts
 * the shared limits and the write callback on the handle, and the two POST builders add a body and
 * headers before passing the request to Start. While WebClient::Poll drives curl, OnWrite gathers
 * the reply in body_; when the transfer ends, Poll takes the handle off the multi handle and calls
 * Finish, which settles status and error and frees the curl objects. The builders test done_ after
 * Create, because a request can come back already ended.
 */
#include "platform/net/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <new>

#include "platform/net/WebClient.h"

namespace nl {

WebRequest::WebRequest(std::string url) : url_(std::move(url)), easy_(curl_easy_init()) {}

WebRequest::~WebRequest() {
    ReleaseHandles();
}

// Each pointer is cleared once freed, so the destructor can run this again after Finish has done
// so.
void WebRequest::ReleaseHandles() {
    if (easy_ != nullptr) {
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
    }
    // The form data and headers must outlive the easy handle that sends them.
    if (mime_ != nullptr) {
        curl_mime_free(mime_);
        mime_ = nullptr;
    }
    if (headers_ != nullptr) {
        curl_slist_free_all(headers_);
        headers_ = nullptr;
    }
}

// The settings are read here once, so changing them later does not affect a request already
// configured. The first option that fails turns ok false and skips the remaining calls.
bool WebRequest::Configure() {
    // Construct the client first: it performs curl's global initialisation.
    const WebClient::Settings& s = WebClient::Instance().settings;
    if (easy_ == nullptr) {
        return false;
    }
    maxBody_ = s.maxBodyBytes;
    CURL* e = easy_;
    bool ok = curl_easy_setopt(e, CURLOPT_URL, url_.c_str()) == CURLE_OK;
    // Only web and local files; a redirect may never lead to a local file.
    ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file") == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, s.connectTimeoutMs) == CURLE_OK;
    // Kept so that Finish can quote the limits this transfer really ran with.
    lowSpeedBytesPerSec_ = s.lowSpeedBytesPerSec;
    lowSpeedSeconds_ = s.lowSpeedSeconds;
    ok = ok && curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, s.lowSpeedBytesPerSec) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, s.lowSpeedSeconds) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, s.totalTimeoutMs) == CURLE_OK;
    // A declared length over the cap fails before any byte is stored.
    ok = ok && curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody_)) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_USERAGENT, s.userAgent.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WebRequest::OnWrite) == CURLE_OK;
    // curl holds this as a bare pointer. The shared_ptr in WebClient's pending_ map keeps the
    // request alive while its transfer is there.
    ok = ok && curl_easy_setopt(e, CURLOPT_WRITEDATA, this) == CURLE_OK;
    return ok;
}

std::shared_ptr<WebRequest> WebRequest::PostForm(std::string url,
                                                 std::vector<std::pair<std::string, std::string>> fields) {
    std::shared_ptr<WebRequest> r = Create(std::move(url));
    if (r->done_) {
        return r;
    }
    r->postBody_ = FormBody(fields);
    // Without "Expect:" curl would wait for a 100 reply before sending a larger body.
    r->headers_ = curl_slist_append(nullptr, "Expect:");
    CURL* e = r->easy_;
    // The explicit size lets the body contain zero bytes; otherwise curl would measure it with
    // strlen.
    bool ok = curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(r->postBody_.size())) == CURLE_OK;
    // curl does not copy this buffer, so postBody_ must stay unchanged until the transfer is over.
    ok = ok && curl_easy_setopt(e, CURLOPT_POSTFIELDS, r->postBody_.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_HTTPHEADER, r->headers_) == CURLE_OK;
    // A failed curl_slist_append gives null, which curl accepts as "no custom headers", so it
    // needs its own test.
    if (!ok || r->headers_ == nullptr) {
        r->Fail("could not set up the request");
        return r;
    }
    return Start(std::move(r));
}

std::shared_ptr<WebRequest> WebRequest::PostMultipart(std::string url,
                                                      std::vector<std::pair<std::string, std::string>> fields,
                                                      FilePart file) {
    std::shared_ptr<WebRequest> r = Create(std::move(url));
    if (r->done_) {
        return r;
    }
    // curl escapes quotes and line breaks in names, but a content type is copied into the
    // part's headers as it is, so a line break there could add headers of its own.
    if (HasLineBreak(file.contentType)) {
        r->Fail("bad content type");
        return r;
    }
    r->mime_ = curl_mime_init(r->easy_);
    bool ok = r->mime_ != nullptr;
    // Once a step fails, ok stays false: later rounds get a null part and do nothing.
    // curl_mime_data copies its input, so fields and file need not outlive this call.
    for (const auto& [name, value] : fields) {
        curl_mimepart* part = ok ? curl_mime_addpart(r->mime_) : nullptr;
        ok = part != nullptr && curl_mime_name(part, name.c_str()) == CURLE_OK &&
             curl_mime_data(part, value.data(), value.size()) == CURLE_OK;
    }
    curl_mimepart* part = ok ? curl_mime_addpart(r->mime_) : nullptr;
    ok =
        part != nullptr && curl_mime_name(part, file.fieldName.c_str()) == CURLE_OK &&
        curl_mime_filename(part, file.fileName.c_str()) == CURLE_OK &&
        curl_mime_data(part, reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()) == CURLE_OK;
    if (ok && !file.contentType.empty()) {
        ok = curl_mime_type(part, file.contentType.c_str()) == CURLE_OK;
    }
    r->headers_ = ok ? curl_slist_append(nullptr, "Expect:") : nullptr;
    ok = ok && r->headers_ != nullptr && curl_easy_setopt(r->easy_, CURLOPT_MIMEPOST, r->mime_) == CURLE_OK &&
         curl_easy_setopt(r->easy_, CURLOPT_HTTPHEADER, r->headers_) == CURLE_OK;
    if (!ok) {
        r->Fail("could not set up the request");
        return r;
    }
    return Start(std::move(r));
}

// Reads 1 once the request has ended, even by failure, and 0 while the length is unknown. With 512
// of 2048 bytes stored it gives 0.25.
float WebRequest::Progress() const {
    if (done_) {
        return 1.0f;
    }
    if (expectedBytes_ <= 0) {
        return 0.0f;
    }
    double p = static_cast<double>(body_.size()) / static_cast<double>(expectedBytes_);
    return static_cast<float>(std::clamp(p, 0.0, 1.0));
}

void WebRequest::Finish(int curlCode) {
    auto code = static_cast<CURLcode>(curlCode);
    long status = 0;
    if (easy_ != nullptr && curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
        status_ = status;
    }
    // Tested first because curl reports a refused write only as a general write error, while
    // writeError_ holds the actual reason.
    if (!writeError_.empty()) {
        error_ = writeError_;
    } else if (code == CURLE_FILESIZE_EXCEEDED) {
        error_ = "response too large";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        stalled_ = true;
        curl_off_t received = 0;
        curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &received);
        // Received bytes or a status show that the server had answered; without either, curl's own
        // time-out text is used.
        error_ = received > 0 || status_ > 0 ? "stalled: less than " + std::to_string(lowSpeedBytesPerSec_) +
                                                   " bytes a second for " + std::to_string(lowSpeedSeconds_) +
                                                   " seconds (" + std::to_string(received) + " bytes came)"
                                             : std::string(curl_easy_strerror(code));
    } else if (code != CURLE_OK) {
        // Without CURLOPT_FAILONERROR curl counts a 404 as a success, so the next branch turns
        // statuses from 400 up into errors.
        error_ = curl_easy_strerror(code);
    } else if (status_ >= 400) {
        error_ = "HTTP " + std::to_string(status_);
    }
    done_ = true;
    // Must come last, since the queries above need the easy handle.
    ReleaseHandles();
}

size_t WebRequest::OnWrite(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<WebRequest*>(self);
    size_t bytes = size * count;
    // A body without a declared length (or longer than declared) is stopped here. Returning
    // less than given makes curl end the transfer with a write error.
    if (bytes > r->maxBody_ - r->body_.size()) {
        r->writeError_ = "response too large";
        return 0;
    }
    // Zero means the length has not been looked up yet; -1 records that none was declared, so
    // later chunks skip the query.
    if (r->expectedBytes_ == 0) {
        curl_off_t length = -1;
        curl_easy_getinfo(r->easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        r->expectedBytes_ = length > 0 ? length : -1;
    }
    try {
        r->body_.insert(r->body_.end(), data, data + bytes);
    } catch (const std::bad_alloc&) {
        r->writeError_ = "out of memory";
        return 0;
    }
    return bytes;
}

}  // namespace nl
