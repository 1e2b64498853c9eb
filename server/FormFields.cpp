/*
 * Turns a request's query and body into one flat list of named fields. FromRequest() appends the
 * query's fields, then picks a body parser by the Content-Type; both parsers append to the same
 * list, so the order of arrival is kept. Small helpers cut media types and parameters out of
 * header values, for the request's own header as well as for those of each part. One() is where a
 * missing or repeated name finally becomes a refusal.
 */
#include "server/FormFields.h"

namespace nl {

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The media type of a Content-Type value, without its parameters.
std::string_view MediaType(std::string_view value) {
    // Without a ';' find() gives npos, and substr() then takes the whole value.
    return Trim(value.substr(0, value.find(';')));
}

// A parameter of a header value ("boundary" of multipart/form-data, "name" of form-data),
// plain or quoted; nothing when absent or when a quote is not closed.
std::optional<std::string> Parameter(std::string_view value, std::string_view name) {
    constexpr size_t npos = std::string_view::npos;
    size_t i = value.find(';');
    // Each round starts at the ';' before a parameter. In form-data; name="a;b"; filename=x the
    // first round reads a;b up to its closing quote and looks for the next ';' only from there, so
    // the one inside the quotes separates nothing.
    while (i != npos) {
        const size_t eq = value.find('=', i + 1);
        if (eq == npos) {
            return std::nullopt;
        }
        const std::string_view key = Trim(value.substr(i + 1, eq - i - 1));
        i = eq + 1;
        while (i < value.size() && value[i] == ' ') {
            ++i;
        }
        std::string text;
        if (i < value.size() && value[i] == '"') {
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                // A backslash makes the next character literal, so an escaped quote does not end
                // the text.
                if (value[i] == '\\' && i + 1 < value.size()) {
                    ++i;
                }
                text += value[i];
            }
            if (i >= value.size()) {
                return std::nullopt;
            }
            i = value.find(';', i);
        } else {
            const size_t end = value.find(';', i);
            text = std::string(Trim(value.substr(i, end == npos ? npos : end - i)));
            i = end;
        }
        if (HttpRequest::SameName(key, name)) {
            return text;
        }
    }
    return std::nullopt;
}

}  // namespace

// "a=1&&b" gives "a" with the value "1", skips the empty pair between the two "&", and gives "b"
// with an empty value.
void FormFields::ParseUrlEncoded(std::string_view text, std::vector<Field>* fields) {
    while (!text.empty()) {
        const size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty()) {
            continue;
        }
        const size_t eq = pair.find('=');
        Field field;
        // The pair is split before it is decoded, so a separator that decoding brings out stays
        // part of the name or value.
        field.name = HttpRequest::Decode(pair.substr(0, eq), true);
        if (eq != std::string_view::npos) {
            field.value = HttpRequest::Decode(pair.substr(eq + 1), true);
        }
        fields->push_back(std::move(field));
    }
}

// at stands just behind a delimiter at the top of each round. With the boundary X, a body starts
// with --X, so at is 3; a line break there opens a part, whose content runs to the next line break
// followed by --X, and at moves behind that. Two dashes there end the form. On failure the parts
// read so far stay in fields, so the caller has to drop them.
bool FormFields::ParseMultipart(std::string_view body, std::string_view boundary,
                                std::vector<Field>* fields) {
    // MIME allows a boundary at most 70 characters.
    if (boundary.empty() || boundary.size() > 70) {
        return false;
    }
    const std::string delimiter = "--" + std::string(boundary);
    if (body.substr(0, delimiter.size()) != delimiter) {
        return false;
    }
    const std::string next = std::string(kCrLf) + delimiter;
    size_t at = delimiter.size();
    for (;;) {
        if (body.substr(at, 2) == "--") {
            return true;  // the closing delimiter; what follows is an epilogue
        }
        // The limit counts what the list already held, so query fields use up room too: with 32
        // entries present, another part is refused.
        if (body.substr(at, 2) != kCrLf || fields->size() >= kMaxParts) {
            return false;
        }
        at += 2;
        const size_t headersEnd = body.find("\r\n\r\n", at);
        if (headersEnd == std::string_view::npos) {
            return false;
        }
        Field field;
        bool named = false;
        std::string_view headers = body.substr(at, headersEnd - at);
        while (!headers.empty()) {
            const size_t eol = headers.find(kCrLf);
            const std::string_view line = headers.substr(0, eol);
            headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                return false;
            }
            const std::string_view name = Trim(line.substr(0, colon));
            const std::string_view value = Trim(line.substr(colon + 1));
            if (HttpRequest::SameName(name, "Content-Disposition")) {
                if (!HttpRequest::SameName(MediaType(value), "form-data")) {
                    return false;
                }
                std::optional<std::string> partName = Parameter(value, "name");
                if (!partName) {
                    return false;
                }
                field.name = std::move(*partName);
                field.fileName = Parameter(value, "filename").value_or("");
                named = true;
            } else if (HttpRequest::SameName(name, "Content-Type")) {
                field.contentType = std::string(value);
            }
        }
        // A part without a Content-Disposition has no name to be asked for, so the whole body is
        // refused.
        if (!named) {
            return false;
        }
        const size_t contentStart = headersEnd + 4;
        // The line break ahead of a delimiter belongs to the delimiter. A value therefore keeps
        // its own line breaks, and an empty one comes out as zero bytes.
        const size_t contentEnd = body.find(next, contentStart);
        if (contentEnd == std::string_view::npos) {
            return false;
        }
        field.value = std::string(body.substr(contentStart, contentEnd - contentStart));
        fields->push_back(std::move(field));
        at = contentEnd + next.size();
    }
}

std::optional<FormFields> FormFields::FromRequest(const HttpRequest& request, std::string* why) {
    FormFields form;
    ParseUrlEncoded(request.query, &form.fields_);
    const std::string type = request.Header("Content-Type");
    // media is a view into type, so type must live as long as media is used.
    const std::string_view media = MediaType(type);
    // With any other media type the body is left unread and the form holds the query's fields
    // alone.
    if (HttpRequest::SameName(media, "application/x-www-form-urlencoded")) {
        ParseUrlEncoded(request.body, &form.fields_);
    } else if (HttpRequest::SameName(media, "multipart/form-data")) {
        form.multipart_ = true;
        std::optional<std::string> boundary = Parameter(type, "boundary");
        if (!boundary || !ParseMultipart(request.body, *boundary, &form.fields_)) {
            *why = "the multipart form is malformed";
            return std::nullopt;
        }
    }
    return form;
}

bool FormFields::Has(std::string_view name) const {
    for (const Field& f : fields_) {
        if (f.name == name) {
            return true;
        }
    }
    return false;
}

// Scans the whole list even after a match, since a second one must be noticed; a name given once
// in the query and once in the body counts as two. On success field points into this form, so it
// is valid only while the form lives; on failure it is left untouched.
bool FormFields::One(std::string_view name, const Field** field, std::string* why, const char* what) const {
    const Field* found = nullptr;
    for (const Field& f : fields_) {
        if (f.name != name) {
            continue;
        }
        if (found != nullptr) {
            *why = std::string(what) + " \"" + std::string(name) + "\" given more than once";
            return false;
        }
        found = &f;
    }
    if (found == nullptr) {
        *why = std::string("missing ") + what + " \"" + std::string(name) + "\"";
        return false;
    }
    *field = found;
    return true;
}

}  // namespace nl
