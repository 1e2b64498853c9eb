#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct curl_mime;
struct curl_slist;

namespace nl {

class WebClient;

// One HTTP(S) or file:// request. Game code holds it by shared_ptr and checks IsDone() from a
// routine; it advances only when the frame loop calls WebClient::Poll(). The client keeps
// the request alive until it is done, even if the caller has let go of it.
class WebRequest {
public:
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    static std::shared_ptr<WebRequest> Get(std::string url);
    // URL-encoded form; fields in the given order, names and values percent-encoded.
    static std::shared_ptr<WebRequest> PostForm(std::string url,
                                                std::vector<std::pair<std::string, std::string>> fields);

    // The file of a multipart form.
    struct FilePart {
        std::string fieldName;
        std::string fileName;
        std::string contentType;
        std::vector<uint8_t> bytes;
    };
    // Multipart form: the text fields, then one file part.
    static std::shared_ptr<WebRequest> PostMultipart(std::string url,
                                                     std::vector<std::pair<std::string, std::string>> fields,
                                                     FilePart file);

    bool IsDone() const { return done_; }
    // Empty on success (and while running).
    const std::string& Error() const { return error_; }
    bool Failed() const { return done_ && !error_.empty(); }
    // Failed because data stopped coming (under the client's minimum rate for its time, or past
    // a time-out), as opposed to a refusal or an error reply: worth offering to try again.
    bool Stalled() const { return stalled_; }
    // Download progress 0..1: from the announced length when there is one, else 0 until done; 1 when done.
    float Progress() const;
    // HTTP status of the last reply; 0 for file:// and before a reply.
    long Status() const { return status_; }
    std::string Text() const { return std::string(body_.begin(), body_.end()); }
    const std::vector<uint8_t>& Bytes() const { return body_; }
    // Moves the body out (for large downloads that are handed on without a copy).
    std::vector<uint8_t> TakeBytes() { return std::move(body_); }
    const std::string& Url() const { return url_; }
    // Ends a running request with the error "aborted"; nothing once done.
    void Abort();

private:
    friend class WebClient;
    explicit WebRequest(std::string url);

    bool Configure();
    // A new request with Configure() done; one that could not be set up comes back failed.
    static std::shared_ptr<WebRequest> Create(std::string url);
    static std::shared_ptr<WebRequest> Start(std::shared_ptr<WebRequest> request);
    // Fields percent-encoded as name=value pairs joined by '&', in the given order.
    static std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields);
    static bool HasLineBreak(const std::string& text);
    void Finish(int curlCode);
    void Fail(std::string error);
    void ReleaseHandles();
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);

    std::string url_;
    void* easy_ = nullptr;  // the curl easy handle
    curl_mime* mime_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::string postBody_;
    std::vector<uint8_t> body_;
    std::string error_;
    std::string writeError_;  // set by the write callback when it refuses data
    size_t maxBody_ = 0;
    int64_t expectedBytes_ = 0;  // announced body length; 0 before the first data, -1 when unknown
    long status_ = 0;
    bool done_ = false;
    bool stalled_ = false;
    long lowSpeedBytesPerSec_ = 0;  // the minimum rate this request was started with
    long lowSpeedSeconds_ = 0;
};

using WebRequestPtr = std::shared_ptr<WebRequest>;

}  // namespace nl
