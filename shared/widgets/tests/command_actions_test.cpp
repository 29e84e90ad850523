// Command actions of a main window: labels from menu texts, shortcuts, and finding them by id.
#include "widgets/command_actions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

// Adds actions to a main window with a command id, a menu text and optionally a menu and a
// shortcut, then checks what the action holds and that the id finds it again.
TEST(CommandActions, TakeTheLabelBeforeTheTabAndTheShortcutGiven) {
  QMainWindow window;
  QMenu menu;
  QAction *open = AddCommandAction(window, &menu, 101, "Open\tF2", Qt::Key_F2);
  EXPECT_EQ(open->text(), "Open");
  // The shortcut comes from the key argument; the text after the tab is only cut from the label.
  EXPECT_EQ(open->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(open->data().toInt(), 101);
  ASSERT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(menu.actions().front(), open);
  EXPECT_TRUE(window.actions().contains(open)) << "the shortcut works with the menu closed";
}

TEST(CommandActions, ShowEveryAmpersandAsItself) {
  QMainWindow window;
  EXPECT_EQ(AddCommandAction(window, nullptr, 1, "Monitoring && Save")->text(), "Monitoring && Save");
  // Qt takes a single ampersand as a mnemonic mark, so it is doubled; the pair above stays as it
  // is.
  EXPECT_EQ(AddCommandAction(window, nullptr, 2, "A & B")->text(), "A && B");
}

TEST(CommandActions, AreFoundByTheirCommand) {
  QMainWindow window;
  QMenu *menu = window.menuBar()->addMenu("File");
  QAction *exit = AddCommandAction(window, menu, 57665, "Exit");
  // Without a menu the action is still found through the window.
  QAction *option = AddCommandAction(window, nullptr, 32771, "Option\tF12", Qt::Key_F12);
  EXPECT_EQ(CommandAction(window, 57665), exit);
  EXPECT_EQ(CommandAction(window, 32771), option);
  EXPECT_EQ(CommandAction(window, 4), nullptr);
}

}  // namespace
