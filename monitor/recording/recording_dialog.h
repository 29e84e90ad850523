// The Recording dialog: a limit in frames or in megabytes for the next recording.
#pragma once
#include <QDialog>
#include <functional>

#include "recording_limits.h"

class QLineEdit;
class QRadioButton;
class CZOROptions;

namespace zormon {

class CRecordingDialog : public QDialog {
  Q_OBJECT
public:
  // Shows a refused input; the default is a warning box titled "ZORMon".
  using Warn = std::function<void(QWidget *parent, const QString &text)>;

  CRecordingDialog(CZOROptions &options, QWidget *parent = nullptr, Warn warn = {});

  QRadioButton *FramesRadio() const { return framesRadio_; }
  QRadioButton *MByteRadio() const { return mbyteRadio_; }
  QLineEdit *FramesEdit() const { return framesEdit_; }
  QLineEdit *MByteEdit() const { return mbyteEdit_; }

  // Checks both edits; a refused one keeps the dialog open with that edit focused. Stores the
  // limits into the settings only when both pass.
  void accept() override;

private:
  void UpdateEnabled();

  CZOROptions &options_;
  Warn warn_;
  QRadioButton *framesRadio_;
  QRadioButton *mbyteRadio_;
  QLineEdit *framesEdit_;
  QLineEdit *mbyteEdit_;
};

}  // namespace zormon
