// The tool bar's pictures, painted in code so that they look the same on every desktop, each with a
// faded disabled form.
#pragma once
#include <QIcon>

// The picture of a command of the tool bar (MainFrameCommand); an empty icon for any other.
QIcon ToolBarIcon(int command);
