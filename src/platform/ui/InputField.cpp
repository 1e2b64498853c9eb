/*
 * Keeps a one-line text entry valid UTF-8 and within its limit while code or the player changes
 * it. Set and typed text both pass through Clean, which repairs malformed bytes, and with a limit
 * are then cut by PrefixBytes, which relies on that repair. Listeners run after the new text is
 * stored. Typing takes focus first, submitting gives it up before onEndEdit runs, and disabling
 * drops it without an event.
 */
#include "platform/ui/InputField.h"

#include <cstdint>

namespace nl {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at the start of `s` (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when it is not one.
size_t SequenceLength(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    // Reads the first byte unchecked, so `s` must not be empty; the loops in Clean and PrefixBytes
    // test for that.
    const uint8_t lead = b(0);
    if (lead < 0x80) {
        return 1;
    }
    // C0 and C1 are left out because they could only encode values that already have a one-byte
    // form.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return cont(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!cont(1) || !cont(2)) {
            return 0;
        }
        if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) > 0x9F)) {
            return 0;
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) {
            return 0;
        }
        if ((lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) > 0x8F)) {
            return 0;
        }
        return 4;
    }
    return 0;
}

// `s` with malformed bytes replaced, and, when asked, control characters left out.
std::string Clean(std::string_view s, bool dropControls) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const size_t n = SequenceLength(s.substr(i));
        if (n == 0) {
            out += kReplacement;
            // Skips a single byte, so decoding resumes at the very next one: E2 82 41 becomes two
            // replacement marks and then "A".
            ++i;
            continue;
        }
        const auto c = static_cast<uint8_t>(s[i]);
        if (!(dropControls && n == 1 && (c < 0x20 || c == 0x7F))) {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    return out;
}

// Byte length of the first `count` code points of valid UTF-8 `s`.
size_t PrefixBytes(std::string_view s, size_t count) {
    size_t i = 0;
    for (size_t k = 0; k < count && i < s.size(); ++k) {
        // Needs cleaned input: at a malformed byte the length is 0 and the loop would stop
        // advancing.
        i += SequenceLength(s.substr(i));
    }
    return i;
}

}  // namespace

size_t InputField::CodePointCount(std::string_view s) {
    size_t n = 0;
    for (char c : s) {
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

std::string InputField::Limited(std::string_view value) const {
    std::string clean = Clean(value, false);
    if (characterLimit > 0) {
        clean.resize(PrefixBytes(clean, static_cast<size_t>(characterLimit)));
    }
    return clean;
}

void InputField::SetText(std::string value) {
    std::string next = Limited(value);
    // Compared after the cut, so with a limit of 3, setting "abcd" over "abc" notifies nobody.
    if (next == text) {
        return;
    }
    text = std::move(next);
    onValueChanged.Invoke(text);
}

void InputField::SetTextWithoutNotify(std::string value) {
    text = Limited(value);
}

bool InputField::Focus() {
    if (!Accepts()) {
        return false;
    }
    focused = true;
    return true;
}

bool InputField::TypeText(std::string_view typed) {
    if (!Focus()) {
        return false;
    }
    std::string add = Clean(typed, true);
    if (characterLimit > 0) {
        const size_t used = CodePointCount(text);
        // The text may already be over the limit, since both fields are public; the test keeps the
        // unsigned subtraction from wrapping.
        const size_t room =
            used >= static_cast<size_t>(characterLimit) ? 0 : static_cast<size_t>(characterLimit) - used;
        add.resize(PrefixBytes(add, room));
    }
    if (add.empty()) {
        // The field keeps the focus it just took even though nothing was added.
        return false;
    }
    text += add;
    onValueChanged.Invoke(text);
    return true;
}

bool InputField::Backspace() {
    if (!Accepts() || text.empty()) {
        return false;
    }
    // Walks back over continuation bytes to the lead byte, so a three-byte character goes as a
    // whole.
    size_t end = text.size() - 1;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    onValueChanged.Invoke(text);
    return true;
}

bool InputField::Submit() {
    if (!Accepts()) {
        return false;
    }
    focused = false;
    onEndEdit.Invoke(text);
    return true;
}

void InputField::OnDisable() {
    focused = false;
}

}  // namespace nl
