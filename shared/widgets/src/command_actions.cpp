// Menu commands as actions that carry their command id.
#include "widgets/command_actions.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

QAction *AddCommandAction(QWidget &owner, QMenu *menu, int command, const char *text, const QKeySequence &key) {
  QString label = QString::fromUtf8(text);
  label.replace("&&", "\x01").replace("&", "&&").replace("\x01", "&&");
  auto *action = new QAction(label.section('\t', 0, 0), &owner);
  action->setData(command);
  if (!key.isEmpty()) action->setShortcut(key);
  if (menu != nullptr) menu->addAction(action);
  owner.addAction(action);
  return action;
}

QAction *CommandAction(const QWidget &owner, int command) {
  for (QAction *action : owner.findChildren<QAction *>())
    if (action->data().toInt() == command) return action;
  return nullptr;
}

void ShareCommandKeys(const QWidget &owner, QWidget &window) {
  // A window shortcut of an action works in every window the action was added to.
  for (QAction *action : owner.actions())
    if (!action->shortcuts().isEmpty()) window.addAction(action);
}
