// WebRequest in the browser build: the request's method, type and body are set down for
// the client, which sends it through the browser's fetch or answers it in the page. The
// answer reaches the request only when the frame loop polls the client, as on the desktop.
#include "platform/net/WebRequest.h"

#include <algorithm>

#include "platform/net/WebClient.h"
#include "platform/net/emscripten/BrowserTransfer.h"

namespace nl {

namespace {

// A name or file name inside a part's quoted header value, as browsers write it.
std::string QuotedPart(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"') {
            out += "%22";
        } else if (c == '\r') {
            out += "%0D";
        } else if (c == '\n') {
            out += "%0A";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

WebRequest::WebRequest(std::string url) : url_(std::move(url)), easy_(this) {}

WebRequest::~WebRequest() {
    ReleaseHandles();
}

void WebRequest::ReleaseHandles() {
    if (easy_ != nullptr) {
        BrowserTransfer::Drop(easy_);
        easy_ = nullptr;
    }
}

bool WebRequest::Configure() {
    maxBody_ = WebClient::Instance().settings.maxBodyBytes;
    if (easy_ == nullptr) {
        return false;
    }
    BrowserTransfer::Of(easy_);
    return true;
}

std::shared_ptr<WebRequest> WebRequest::PostForm(std::string url,
                                                 std::vector<std::pair<std::string, std::string>> fields) {
    std::shared_ptr<WebRequest> r = Create(std::move(url));
    if (r->done_) {
        return r;
    }
    r->postBody_ = FormBody(fields);
    BrowserTransfer& t = BrowserTransfer::Of(r->easy_);
    t.method = "POST";
    t.contentType = "application/x-www-form-urlencoded";
    return Start(std::move(r));
}

std::shared_ptr<WebRequest> WebRequest::PostMultipart(std::string url,
                                                      std::vector<std::pair<std::string, std::string>> fields,
                                                      FilePart file) {
    std::shared_ptr<WebRequest> r = Create(std::move(url));
    if (r->done_) {
        return r;
    }
    // A content type is copied into the part's headers as it is, so a line break there could
    // add headers of its own.
    if (HasLineBreak(file.contentType)) {
        r->Fail("bad content type");
        return r;
    }
    // A boundary that none of the parts contains.
    std::string boundary = "ninelines-part-boundary";
    auto contains = [&](const std::string& b) {
        for (const auto& [name, value] : fields) {
            if (value.find(b) != std::string::npos || name.find(b) != std::string::npos) {
                return true;
            }
        }
        return std::search(file.bytes.begin(), file.bytes.end(), b.begin(), b.end()) != file.bytes.end();
    };
    while (contains(boundary)) {
        boundary += "-x";
    }
    std::string& body = r->postBody_;
    for (const auto& [name, value] : fields) {
        body +=
            "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + QuotedPart(name) + "\"\r\n\r\n";
        body += value + "\r\n";
    }
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + QuotedPart(file.fieldName) +
            "\"; filename=\"" + QuotedPart(file.fileName) + "\"\r\n";
    body += "Content-Type: " +
            (file.contentType.empty() ? std::string("application/octet-stream") : file.contentType) +
            "\r\n\r\n";
    body.append(file.bytes.begin(), file.bytes.end());
    body += "\r\n--" + boundary + "--\r\n";
    BrowserTransfer& t = BrowserTransfer::Of(r->easy_);
    t.method = "POST";
    t.contentType = "multipart/form-data; boundary=" + boundary;
    return Start(std::move(r));
}

float WebRequest::Progress() const {
    if (done_) {
        return 1.0f;
    }
    const BrowserTransfer* t = easy_ != nullptr ? BrowserTransfer::Find(easy_) : nullptr;
    if (t == nullptr || t->expected == 0) {
        return 0.0f;
    }
    const double p = static_cast<double>(t->received) / static_cast<double>(t->expected);
    return static_cast<float>(std::clamp(p, 0.0, 1.0));
}

void WebRequest::Finish(int) {
    BrowserTransfer* t = easy_ != nullptr ? BrowserTransfer::Find(easy_) : nullptr;
    if (t == nullptr) {
        Fail("the request was lost");
        return;
    }
    status_ = t->status;
    body_ = std::move(t->bytes);
    if (!t->error.empty()) {
        error_ = t->error;
    } else if (body_.size() > maxBody_) {
        error_ = "response too large";
        body_.clear();
    } else if (status_ >= 400) {
        error_ = "HTTP " + std::to_string(status_);
    }
    done_ = true;
    ReleaseHandles();
}

size_t WebRequest::OnWrite(char*, size_t, size_t, void*) {
    return 0;  // the browser hands the body over whole
}

}  // namespace nl
