// The text of a message box, cut so that the box fits on its screen.
#pragma once
#include <QFont>
#include <QSize>
#include <QString>
#include <string>

class QMessageBox;

namespace msgdialog {

// `text` whole when a message box shows it within `available` (the free area of its screen) in
// `font`; else its first lines that fit, the last of them cut short, and a line "..." after them.
// Lines end at LF, CR, CR LF and the Unicode line and paragraph separators, as the box breaks them;
// a line wider than the box counts as the rows it wraps into. A run of characters without a blank
// that is wider than the box gets zero-width spaces where the box may wrap it.
QString TextForScreen(const QString &text, const QFont &font, const QSize &available);

// Sets the text of `box` as plain text (file contents are shown as they are, never as markup),
// cut to fit the screen the box will show on.
void SetMessageText(QMessageBox &box, const std::string &text);

}  // namespace msgdialog
