#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/ui/UiEvent.h"

namespace nl {

// A one-line text entry. Text is UTF-8; `characterLimit` counts code points (0 = no
// limit) and text is only ever cut between whole code points. Bytes that are not valid
// UTF-8 are stored as U+FFFD, so the text is always valid UTF-8.
class InputField : public Component {
public:
    std::string text;  // read freely; change through SetText so the limit holds
    std::string placeholder;
    int characterLimit = 0;
    bool interactable = true;
    bool focused = false;
    UiEvent<std::string> onValueChanged;
    UiEvent<std::string> onEndEdit;

    // Replaces the text (cut to the limit); listeners hear of a change.
    void SetText(std::string value);
    void SetTextWithoutNotify(std::string value);

    // Gives the field the keyboard when it accepts input; true if it did.
    bool Focus();
    // Player typing: appends what fits under the limit, leaving out control characters
    // (the field has one line). Focuses the field. True if the text changed.
    bool TypeText(std::string_view typed);
    // Removes the last code point; true if there was one.
    bool Backspace();
    // The player confirms (the enter key): the field loses focus and onEndEdit hears the
    // text. False when the field does not accept input.
    bool Submit();

    // Whether the field takes input now: interactable, enabled and active.
    bool Accepts() const { return interactable && IsActiveAndEnabled(); }

    // Number of code points of valid UTF-8 `s`.
    static size_t CodePointCount(std::string_view s);

    void OnDisable() override;

private:
    std::string Limited(std::string_view value) const;
};

}  // namespace nl
