#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/HttpRequest.h"

namespace nl {

// The fields of a form post, every one kept as sent: the query's fields, then those of a
// URL-encoded body ("a=1&b=2"), or the parts of a multipart body. Nothing is merged or
// dropped, so a field sent twice (even with the same value) is there twice and the caller
// can refuse it. In a URL-encoded pair the name ends at the first "=": "name=foo=bar" is
// the field "name" with the value "foo=bar".
class FormFields {
public:
    struct Field {
        std::string name;
        std::string value;
        std::string fileName;     // multipart only; empty for a plain part
        std::string contentType;  // multipart only
    };

    // Nothing, with the reason, when a multipart body is malformed.
    static std::optional<FormFields> FromRequest(const HttpRequest& request, std::string* why);
    // The fields of "a=1&b=2" text, appended.
    static void ParseUrlEncoded(std::string_view text, std::vector<Field>* fields);
    // The parts of a multipart body with this boundary; false when it does not read.
    static bool ParseMultipart(std::string_view body, std::string_view boundary, std::vector<Field>* fields);

    // The one value of `name`: false with the reason ("missing field", "given more than
    // once") otherwise. `what` names the kind in the reason: "field" or "part".
    bool One(std::string_view name, const Field** field, std::string* why, const char* what = "field") const;
    bool Has(std::string_view name) const;
    bool IsMultipart() const { return multipart_; }
    const std::vector<Field>& All() const { return fields_; }

    static constexpr size_t kMaxParts = 32;

private:
    std::vector<Field> fields_;
    bool multipart_ = false;
};

}  // namespace nl
