// DRU Info: the board's diagnostics, read afresh every second.
#pragma once
#include <QDialog>

#include "dru/dru_info.h"

class QPlainTextEdit;
class QTimer;

namespace dru {

class CDRUInfoDlg : public QDialog {
  Q_OBJECT

public:
  CDRUInfoDlg(CZorUsbControl &usb, QWidget *parent = nullptr);
  QPlainTextEdit *Text() const { return text_; }
  // One tick of the timer, also run once at opening.
  void Tick();

private:
  CDruInfo info_;
  QPlainTextEdit *text_;
  QTimer *timer_;
};

}  // namespace dru
