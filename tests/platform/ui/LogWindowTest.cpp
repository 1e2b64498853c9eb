/*
 * Checks that the log keeps only its newest lines and that a toggled window writes the last few of
 * them into its text.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/LogWindow.h"
#include "platform/ui/Text.h"

namespace nl {
namespace {

TEST(LogWindowTest, KeepsTheLastLinesAndShowsThemWhenOpened) {
    Engine engine;
    engine.RegisterScene("T", [](Scene&) {});
    ASSERT_TRUE(engine.LoadSceneNow("T"));
    LogWindow::Clear();
    LogWindow::Log("one\ntwo");
    for (size_t i = 0; i < LogWindow::kKeptLines; ++i) {
        LogWindow::Log("line " + std::to_string(i));
    }
    // The loop alone logs kKeptLines lines, so the text logged before it has to drop out.
    EXPECT_EQ(LogWindow::Lines().size(), LogWindow::kKeptLines);
    EXPECT_EQ(LogWindow::Lines().back(), "line " + std::to_string(LogWindow::kKeptLines - 1));
    SceneObject* window = engine.ActiveScene()->CreateObject("Window");
    window->SetActive(false);
    Text* text = window->AddComponent<Text>();
    LogWindow* log = engine.ActiveScene()->CreateObject("LogWindow")->AddComponent<LogWindow>();
    log->window = window;
    log->text = text;
    log->shownLines = 2;
    log->Toggle();
    engine.Step(1);
    // The literal numbers hold only while kKeptLines is 200: the last index is then 199.
    EXPECT_EQ(text->text, "line 198\nline 199");
    LogWindow::Clear();
}

}  // namespace
}  // namespace nl
