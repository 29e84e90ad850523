// The update dialog ("Update Dialog"): USB controller, FPGA and combined-image updates.
#pragma once
#include <QDialog>

#include "dru/flash_updates.h"

class CMsgDialog;
class QLabel;
class QPushButton;

namespace dru {

// The progress popup of an update: modeless over the update dialog, with the wait cursor.
class CQtProgress final : public CProgressPort {
public:
  explicit CQtProgress(QWidget *owner) : owner_(owner) {}
  ~CQtProgress() override;
  void ShowPopup(unsigned stringId) override;
  void ClosePopup() override;
  void EndWait() override;
  CMsgDialog *Popup() const { return popup_; }

private:
  QWidget *owner_;
  CMsgDialog *popup_ = nullptr;
  bool waiting_ = false;
};

class CUpdateDlg : public QDialog {
  Q_OBJECT

public:
  CUpdateDlg(CModuleTool &tool, QWidget *parent = nullptr);

  QPushButton *Button(UpdateButton button) const { return buttons_[static_cast<int>(button)]; }
  const UpdateDialogState &State() const { return state_; }

protected:
  // Enter ends the dialog with OK (the main dialog then shows the wait cursor a moment).
  void keyPressEvent(QKeyEvent *event) override;

private:
  void Run(UpdateButton button);

  CQtProgress progress_;
  CFlashUpdates updates_;
  UpdateDialogState state_;
  QPushButton *buttons_[9];
};

}  // namespace dru
