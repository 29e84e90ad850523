// Menu commands as actions of a main window that carry their command id, and finding them again by it.
#pragma once
#include <QKeySequence>

class QAction;
class QMenu;
class QWidget;

// An action of `owner` for `command`, added to `menu` (when not null) and to `owner` so that its
// shortcut works while the menu is closed. `text` is a menu resource text: what follows a tab is the
// accelerator, which `key` stands for; every '&' shows as itself ("&&" too).
QAction *AddCommandAction(QWidget &owner, QMenu *menu, int command, const char *text, const QKeySequence &key = {});

// The action of `owner` carrying `command`, or null.
QAction *CommandAction(const QWidget &owner, int command);

// Lets the keys of `owner`'s commands work while `window`, a window it owns (a modeless dialog),
// is the active one, as they work in `owner` itself.
void ShareCommandKeys(const QWidget &owner, QWidget &window);
