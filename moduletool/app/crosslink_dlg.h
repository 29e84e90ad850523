// The CrossLink update dialog: the three areas' status and a write button for each.
#pragma once
#include <QDialog>

#include "dru/crosslink.h"

class QLineEdit;

namespace dru {

class CCLUpdateDlg : public QDialog {
  Q_OBJECT

public:
  CCLUpdateDlg(CModuleTool &tool, QWidget *parent = nullptr);
  QLineEdit *StatusEdit(int area) const { return status_[area]; }

private:
  void ShowStatus();
  void Update(int area);

  CModuleTool &tool_;
  CCrossLink crossLink_;
  QLineEdit *status_[3];
};

}  // namespace dru
