// The parts of WebRequest that both back ends share: creating and starting a request,
// the form body, aborting and failing. Each back end's WebRequest.cpp holds what talks to
// curl or to the browser.
#include <string>
#include <utility>
#include <vector>

#include "platform/base/PercentEncoding.h"
#include "platform/net/WebClient.h"
#include "platform/net/WebRequest.h"

namespace nl {

std::shared_ptr<WebRequest> WebRequest::Create(std::string url) {
    std::shared_ptr<WebRequest> r(new WebRequest(std::move(url)));
    if (!r->Configure()) {
        r->Fail("could not set up the request");
    }
    return r;
}

std::shared_ptr<WebRequest> WebRequest::Start(std::shared_ptr<WebRequest> request) {
    std::string error;
    if (!WebClient::Instance().Add(request, &error)) {
        request->Fail(error);
    }
    return request;
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    std::shared_ptr<WebRequest> r = Create(std::move(url));
    return r->done_ ? r : Start(std::move(r));
}

std::string WebRequest::FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            body += '&';
        }
        body += PercentEncoding::Encode(fields[i].first);
        body += '=';
        body += PercentEncoding::Encode(fields[i].second);
    }
    return body;
}

bool WebRequest::HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

void WebRequest::Abort() {
    if (done_) {
        return;
    }
    // Holding the client's reference keeps this object alive until Fail() returns.
    std::shared_ptr<WebRequest> self = WebClient::Instance().Remove(easy_);
    Fail("aborted");
}

void WebRequest::Fail(std::string error) {
    error_ = std::move(error);
    done_ = true;
    ReleaseHandles();
}

}  // namespace nl
