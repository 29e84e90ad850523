// The Recording dialog.
#include "recording_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "zor_options.h"

namespace zormon {

// Lets the user limit a recording by frames or by megabytes. The constructor fills both edits from
// the settings and marks the stored choice, and the radio buttons then decide which edit is
// enabled. Accepting checks both texts, warns about the first bad one and writes the settings only
// when both are good, so a cancelled dialog leaves them as they were.
CRecordingDialog::CRecordingDialog(CZOROptions &options, QWidget *parent, Warn warn)
    : QDialog(parent), options_(options), warn_(std::move(warn)) {
  if (!warn_)
    warn_ = [](QWidget *owner, const QString &text) {
      QMessageBox::warning(owner, QStringLiteral("ZORMon"), text);
    };
  setWindowTitle(QStringLiteral("Recording"));
  const RecordingLimits limits = RecordingLimits::FromOptions(options);

  framesRadio_ = new QRadioButton(QStringLiteral("Frames"), this);
  mbyteRadio_ = new QRadioButton(QStringLiteral("MByte"), this);
  auto *group = new QButtonGroup(this);
  group->addButton(framesRadio_);
  group->addButton(mbyteRadio_);
  framesEdit_ = new QLineEdit(QString::number(limits.frames), this);
  mbyteEdit_ = new QLineEdit(QString::number(limits.megabytes), this);
  (limits.isFrames ? framesRadio_ : mbyteRadio_)->setChecked(true);

  auto *grid = new QGridLayout;
  grid->addWidget(framesRadio_, 0, 0);
  grid->addWidget(framesEdit_, 0, 1);
  grid->addWidget(mbyteRadio_, 1, 0);
  grid->addWidget(mbyteEdit_, 1, 1);
  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CRecordingDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CRecordingDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);

  // Watching one button is enough: the two share an exclusive group, so a change of choice toggles
  // this one as well.
  connect(framesRadio_, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  // The stored choice was checked before the connection existed, so the first state is set by
  // hand.
  UpdateEnabled();
}

void CRecordingDialog::UpdateEnabled() {
  framesEdit_->setEnabled(framesRadio_->isChecked());
  mbyteEdit_->setEnabled(!framesRadio_->isChecked());
}

void CRecordingDialog::accept() {
  RecordingLimits limits;
  std::string error;
  const auto refuse = [&](QLineEdit *edit) {
    warn_(this, QString::fromStdString(error));
    edit->setFocus();
    edit->selectAll();
  };
  const auto frames = ParseIntegerInRange(framesEdit_->text().toStdString(), RecordingLimits::kMinFrames,
                                          RecordingLimits::kMaxFrames, &error);
  if (!frames) return refuse(framesEdit_);
  // Both numbers are stored, so this one is checked even while Frames is chosen: 300 is refused
  // either way.
  const auto megabytes = ParseIntegerInRange(mbyteEdit_->text().toStdString(), RecordingLimits::kMinMByte,
                                             RecordingLimits::kMaxMByte, &error);
  if (!megabytes) return refuse(mbyteEdit_);
  limits.isFrames = framesRadio_->isChecked();
  limits.frames = *frames;
  limits.megabytes = *megabytes;
  // Stored before the dialog closes, so the new limits are in place when the caller sees OK.
  limits.StoreInto(options_);
  QDialog::accept();
}

}  // namespace zormon
