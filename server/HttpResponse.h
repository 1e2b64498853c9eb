#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nl {

class FileDescriptor;

// What a handler answers: a status, headers, and a body held whole or produced piece by piece.
class HttpResponse {
public:
    // Appends the bytes that start at `offset` (at least one, ideally about `wanted`) to `out`;
    // false when the body cannot go on, which ends the reply early and closes the connection.
    using Reader = std::function<bool(uint64_t offset, size_t wanted, std::string* out)>;

    int status = 200;
    // The refusal's name in the metrics when it is not its status's own (see HttpServer).
    const char* refusalKey = nullptr;
    std::vector<std::pair<std::string, std::string>> headers;  // besides the framing ones
    std::string contentType;
    std::string body;
    // A streamed body: `streamSize` bytes from `reader`; unset for a body held whole.
    Reader reader;
    uint64_t streamSize = 0;
    // For a streamed body: the open file it is read from, starting at `fileOffset`, which a
    // plain connection sends with sendfile instead of the reader (same bytes, no copies).
    std::shared_ptr<const FileDescriptor> file;
    uint64_t fileOffset = 0;

    void SetContent(std::string bytes, std::string type) {
        body = std::move(bytes);
        contentType = std::move(type);
        reader = nullptr;
        streamSize = 0;
        file = nullptr;
        fileOffset = 0;
    }
    void SetStream(uint64_t size, std::string type, Reader read) {
        body.clear();
        contentType = std::move(type);
        reader = std::move(read);
        streamSize = size;
        file = nullptr;
        fileOffset = 0;
    }
    // Replaces an earlier value of the same header.
    void SetHeader(std::string_view name, std::string value);
    std::string Header(std::string_view name) const;
    bool IsStreamed() const { return static_cast<bool>(reader); }
    uint64_t BodySize() const { return IsStreamed() ? streamSize : body.size(); }

    static std::string_view Reason(int status);
};

}  // namespace nl
