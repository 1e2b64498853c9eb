#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Input.h"
#include "platform/ui/Text.h"

namespace nl {

// An on-screen log window: the last lines given to Log(), shown in `text` while `window` is
// open; `toggleKey` opens and closes it. The lines are kept for the whole run, across scenes.
class LogWindow : public Component {
public:
    static constexpr size_t kKeptLines = 200;

    Ref<SceneObject> window;
    Ref<Text> text;
    Input::Key toggleKey = Input::Key::Tab;
    size_t shownLines = 12;

    // Adds a line (a newline inside it starts another).
    static void Log(const std::string& line);
    static const std::deque<std::string>& Lines();
    static void Clear();

    void OnUpdate() override;
    void Toggle();

private:
    void Refresh();

    size_t shownRevision_ = static_cast<size_t>(-1);
};

}  // namespace nl
