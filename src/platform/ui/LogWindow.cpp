/*
 * Keeps one list of log lines for the whole process and copies its tail into a label while a
 * window is open. Logging and clearing raise a shared revision; the update rebuilds the label only
 * when that differs from the revision last shown.
 */
#include "platform/ui/LogWindow.h"

#include <algorithm>

namespace nl {

namespace {

struct LogLines {
    std::deque<std::string> lines;
    size_t revision = 0;
};

LogLines& Store() {
    static LogLines store;
    return store;
}

}  // namespace

void LogWindow::Log(const std::string& line) {
    LogLines& store = Store();
    size_t begin = 0;
    while (begin <= line.size()) {
        // Without a further newline, find gives npos and min turns it into the line's end. "a\n"
        // stores "a" and "", and an empty string stores one empty line.
        const size_t end = std::min(line.find('\n', begin), line.size());
        store.lines.push_back(line.substr(begin, end - begin));
        begin = end + 1;
    }
    while (store.lines.size() > kKeptLines) {
        store.lines.pop_front();
    }
    ++store.revision;
}

const std::deque<std::string>& LogWindow::Lines() {
    return Store().lines;
}

void LogWindow::Clear() {
    Store().lines.clear();
    ++Store().revision;
}

void LogWindow::Toggle() {
    if (SceneObject* w = window.Get()) {
        w->SetActive(!w->ActiveSelf());
        // No real revision reaches this value, so the next Refresh of an open window redraws.
        shownRevision_ = static_cast<size_t>(-1);
    }
}

void LogWindow::OnUpdate() {
    if (Input::GetKeyDown(toggleKey) && !Input::Instance().FocusedField()) {
        Toggle();
    }
    Refresh();
}

void LogWindow::Refresh() {
    SceneObject* w = window.Get();
    Text* t = text.Get();
    if (w == nullptr || t == nullptr || !w->ActiveSelf() || shownRevision_ == Store().revision) {
        return;
    }
    shownRevision_ = Store().revision;
    const std::deque<std::string>& lines = Store().lines;
    // The sizes are unsigned: 5 lines minus 12 would wrap, so short logs start at 0; 200 lines
    // start at 188.
    const size_t first = lines.size() > shownLines ? lines.size() - shownLines : 0;
    std::string shown;
    for (size_t i = first; i < lines.size(); ++i) {
        shown += lines[i];
        if (i + 1 < lines.size()) {
            shown += '\n';
        }
    }
    // Mark-up inside a logged line is shown literally.
    t->richText = false;
    t->SetText(shown);
}

}  // namespace nl
