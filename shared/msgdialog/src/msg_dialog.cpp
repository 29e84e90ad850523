// Message popup: a caption-only window of 151 x 76 dialog units around one static text.
#include "msgdialog/msg_dialog.h"

#include <QFontMetrics>
#include <QLabel>

namespace {

// Dialog units of the popup's font, as a dialog template measures them: a quarter of the average
// character width across, an eighth of the character height down.
struct DialogUnits {
  explicit DialogUnits(const QFont &font) {
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    baseX = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    baseY = metrics.height();
  }
  int X(int units) const { return units * baseX / 4; }
  int Y(int units) const { return units * baseY / 8; }
  int baseX;
  int baseY;
};

}  // namespace

CMsgDialog::CMsgDialog(StringTable strings, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      strings_(std::move(strings)),
      text_(new QLabel(QStringLiteral("Static"), this)) {
  QFont font(QStringLiteral("ＭＳ Ｐゴシック"), 9);
  font.setFamilies(
      {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("Noto Sans CJK JP")});
  setFont(font);
  setWindowTitle(QString());

  const DialogUnits du(font);
  setFixedSize(du.X(151), du.Y(76));
  text_->setObjectName(QStringLiteral("text1011"));
  text_->setGeometry(du.X(7), du.Y(7), du.X(137), du.Y(62));
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_->setWordWrap(true);
}

void CMsgDialog::DoModal(unsigned id) {
  text_->setText(QString::fromStdString(strings_(id)));
  if (closePending_) {
    closePending_ = false;
    // Ends like a shown run would: through the event loop, after this call has returned.
    QMetaObject::invokeMethod(
        this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
    return;
  }
  open();
}

bool CMsgDialog::SetMessage(unsigned id) {
  text_->setText(QString::fromStdString(strings_(id)));
  return true;
}

void CMsgDialog::PostClose() {
  QMetaObject::invokeMethod(
      this, [this] { CloseRequested(); }, Qt::QueuedConnection);
}

void CMsgDialog::reject() {
  if (cancel_ && isVisible() && isModal()) cancel_();
}

QString CMsgDialog::Text() const { return text_->text(); }

void CMsgDialog::CloseRequested() {
  if (isVisible()) {
    done(QDialog::Rejected);
  } else {
    closePending_ = true;
  }
}
