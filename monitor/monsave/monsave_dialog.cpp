// The Monitoring & Save dialog.
#include "monsave_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <charconv>
#include <filesystem>

#include "monsave_messages.h"
#include "recording_messages.h"

namespace zormon {

namespace {

constexpr int kSecondPeriodMs = 1000;
// The preview control: 128 x 96 dialog units.
constexpr QSize kPreviewSize{192, 156};

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A caption as a window shows it: "&&" is one ampersand.
QString Caption(int id) { return Text(MonSaveMessageText(id)).replace("&&", "&"); }

}  // namespace

// Gives "12abc" as 12, "+5" as 5, and both "abc" and "99999999999" as 0.
int DialogInteger(const QString &text) {
  const std::string s = text.trimmed().toStdString();
  const char *begin = s.c_str();
  // from_chars takes a minus sign but no plus, so a plus is stepped over by hand.
  if (*begin == '+') ++begin;
  int value = 0;
  const auto [end, error] = std::from_chars(begin, s.c_str() + s.size(), value);
  return (error == std::errc() && end != begin) ? value : 0;
}

CMonSavePreviewView::CMonSavePreviewView(QWidget *parent) : QWidget(parent) {
  setFixedSize(kPreviewSize);
  // paintEvent fills the whole control in both of its branches, as this attribute requires.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMonSavePreviewView::SetPicture(const PreviewPicture &picture) {
  // A QImage built on foreign memory only borrows it. The copy gives image_ its own pixels, since
  // the picture passed in lives no longer than the queued call that brings it.
  image_ = QImage(picture.bgr.data(), picture.width, picture.height, static_cast<qsizetype>(picture.stride),
                  QImage::Format_BGR888)
               .copy();
  update();
}

void CMonSavePreviewView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // No picture has come yet; the control still has to be filled, because Qt does not erase it.
  if (image_.isNull()) {
    painter.fillRect(rect(), palette().color(QPalette::Window));
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), image_);
}

// The settings are read once here and fill the controls. Edits then live in the controls alone
// until OnExecute collects them, so leaving the dialog without a run changes no option.
CMonSaveDlg::CMonSaveDlg(CZOROptions &options, CZorUsb20Port &library, QWidget *parent,
                         MonSaveDialogPorts ports)
    : QDialog(parent),
      options_(options),
      library_(library),
      ports_(std::move(ports)),
      settings_(MonSaveSettings::FromOptions(options)) {
  setWindowTitle(Caption(kMsgMonSaveSettingCaption));

  framesRadio_ = new QRadioButton(QStringLiteral("Frames"), this);
  secondsRadio_ = new QRadioButton(QStringLiteral("Sec"), this);
  // Radio buttons with the same parent exclude each other by default. Separate groups for limit
  // and format keep a choice in one from clearing the other.
  auto *limitGroup = new QButtonGroup(this);
  limitGroup->addButton(framesRadio_);
  limitGroup->addButton(secondsRadio_);
  framesEdit_ = new QLineEdit(QString::number(settings_.frameCount), this);
  secondsEdit_ = new QLineEdit(QString::number(settings_.seconds), this);
  (settings_.bySeconds ? secondsRadio_ : framesRadio_)->setChecked(true);

  previewCheck_ = new QCheckBox(QStringLiteral("Preview"), this);
  previewCheck_->setChecked(settings_.preview);
  previewEdit_ = new QLineEdit(QString::number(settings_.previewSeconds), this);
  fileEdit_ = new QLineEdit(QString::fromStdString(settings_.fileName), this);
  fileEdit_->setMinimumWidth(fileEdit_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 36);
  chooseButton_ = new QPushButton(QStringLiteral("..."), this);
  chooseButton_->setFixedWidth(chooseButton_->fontMetrics().horizontalAdvance("....") + 16);
  interlaceCheck_ = new QCheckBox(QStringLiteral("Interlase"), this);
  interlaceCheck_->setChecked(settings_.interlace);

  auto *formatGroup = new QButtonGroup(this);
  const char *formats[3] = {"FRM", "AVI1.0", "AVI2.0"};
  for (int i = 0; i < 3; ++i) {
    formatRadios_[i] = new QRadioButton(QString::fromLatin1(formats[i]), this);
    formatGroup->addButton(formatRadios_[i]);
    formatRadios_[i]->setEnabled(i == 0);  // only frame files are written
  }
  // The stored format is used as an index here and has to be 0, 1 or 2.
  formatRadios_[settings_.format]->setChecked(true);

  previewView_ = new CMonSavePreviewView(this);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progressText_ = new QLabel(QStringLiteral("0 %"), this);
  // Room for the longest text is reserved, so the progress bar beside it does not change length as
  // the number grows.
  progressText_->setMinimumWidth(progressText_->fontMetrics().horizontalAdvance("100 %") + 4);
  executeButton_ = new QPushButton(QStringLiteral("Execute"), this);
  executeButton_->setDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);

  // Layout: the settings on the left, the preview picture on the right, progress and buttons below.
  auto *limits = new QGridLayout;
  limits->addWidget(framesRadio_, 0, 0);
  limits->addWidget(framesEdit_, 0, 1);
  limits->addWidget(secondsRadio_, 1, 0);
  limits->addWidget(secondsEdit_, 1, 1);
  limits->addWidget(previewCheck_, 2, 0);
  limits->addWidget(previewEdit_, 2, 1);
  limits->addWidget(new QLabel(QStringLiteral("sec interval"), this), 2, 2);
  auto *fileRow = new QHBoxLayout;
  fileRow->addWidget(fileEdit_, 1);
  fileRow->addWidget(chooseButton_);
  auto *fileBox = new QGroupBox(QStringLiteral("Save filename"), this);
  fileBox->setLayout(fileRow);
  auto *formatRow = new QHBoxLayout;
  for (QRadioButton *radio : formatRadios_) formatRow->addWidget(radio);
  formatRow->addStretch(1);
  auto *left = new QVBoxLayout;
  left->addLayout(limits);
  left->addWidget(fileBox);
  left->addWidget(interlaceCheck_);
  left->addLayout(formatRow);
  left->addStretch(1);
  auto *previewBox = new QGroupBox(QStringLiteral("Preview picture"), this);
  auto *previewLayout = new QVBoxLayout(previewBox);
  previewLayout->addWidget(previewView_);
  auto *top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addWidget(previewBox);
  auto *progressRow = new QHBoxLayout;
  progressRow->addWidget(progress_, 1);
  progressRow->addWidget(progressText_);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(executeButton_);
  buttons->addWidget(cancelButton_);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(progressRow);
  layout->addLayout(buttons);

  secondTimer_ = new QTimer(this);
  secondTimer_->setInterval(kSecondPeriodMs);
  connect(secondTimer_, &QTimer::timeout, this, [this] {
    // OnSecondTick returns the percentage, which can be shown directly because the timer fires on
    // the dialog's thread.
    if (run_) ShowProgress(run_->OnSecondTick());
  });
  // Its interval depends on the settings of the run and is given in StartTimers.
  previewTimer_ = new QTimer(this);
  connect(previewTimer_, &QTimer::timeout, this, [this] {
    if (run_) run_->OnPreviewTick();
  });

  // One connection is enough: the two limit radios exclude each other, so choosing either one
  // toggles this one.
  connect(framesRadio_, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  connect(chooseButton_, &QPushButton::clicked, this, &CMonSaveDlg::OnChooseFile);
  connect(executeButton_, &QPushButton::clicked, this, &CMonSaveDlg::OnExecute);
  connect(cancelButton_, &QPushButton::clicked, this, &CMonSaveDlg::OnCancelButton);
  UpdateEnabled();
}

CMonSaveDlg::~CMonSaveDlg() {
  // The threads end before the dialog they report to; their reports still queued are dropped.
  if (run_) {
    // Cancel comes first, so that Wait lasts only until the threads stop and not for the rest of
    // the recording.
    run_->Cancel();
    run_->Wait();
  }
}

CMessageBoxPort &CMonSaveDlg::Boxes() const {
  return ports_.boxes != nullptr ? *ports_.boxes : DefaultMessageBoxes();
}

void CMonSaveDlg::UpdateEnabled() {
  // The existence of run_ is what marks a run in progress, so this has to be called again after
  // run_ is set.
  const bool idle = run_ == nullptr;
  framesEdit_->setEnabled(idle && framesRadio_->isChecked());
  secondsEdit_->setEnabled(idle && secondsRadio_->isChecked());
  // The Cancel button is left out because it stops a run, and the second and third format radios
  // because they stay disabled from the constructor on.
  for (QWidget *w :
       std::initializer_list<QWidget *>{framesRadio_, secondsRadio_, previewCheck_, previewEdit_, fileEdit_,
                                        chooseButton_, interlaceCheck_, formatRadios_[0], executeButton_})
    w->setEnabled(idle);
}

void CMonSaveDlg::OnChooseFile() {
  std::optional<std::string> chosen;
  // The port replaces the whole file dialog; an empty result counts as cancelled and leaves the
  // name field as it is.
  if (ports_.saveFileName) {
    chosen = ports_.saveFileName(this);
  } else {
    QFileDialog dialog(this, Text(RecordingMessageText(kMsgSaveAsTitle)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Frame File (*.frm)"));
    dialog.setDefaultSuffix(QStringLiteral("frm"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().front().toStdString();
  }
  if (chosen) fileEdit_->setText(QString::fromStdString(*chosen));
}

void CMonSaveDlg::OnExecute() {
  // Execute can be called directly as well as by its button, and a second run must not replace the
  // one whose threads are working.
  if (run_) return;
  // Work goes on in a copy, which keeps the values that have no control here. It becomes settings_
  // only after the limits and the file question are passed.
  MonSaveSettings s = settings_;
  s.bySeconds = secondsRadio_->isChecked();
  s.frameCount = DialogInteger(framesEdit_->text());
  s.seconds = DialogInteger(secondsEdit_->text());
  s.previewSeconds = DialogInteger(previewEdit_->text());
  s.preview = previewCheck_->isChecked();
  s.interlace = interlaceCheck_->isChecked();
  s.fileName = fileEdit_->text().toStdString();
  // The result is 0 for accepted limits and otherwise the id of the message to show. Both numbers
  // are checked, whichever radio is chosen, and a field without a readable number arrives as 0.
  if (const int refused = CheckMonSaveLimits(s.seconds, s.frameCount); refused != 0) {
    Boxes().ShowExclamation(std::string(MonSaveMessageText(refused)));
    return;
  }
  // Asked before anything is stored: if the user keeps the old files, the options are unchanged
  // and the dialog stays open for another name.
  if (!ReplaceAllowed(s.fileName)) return;
  s.format = 0;
  for (int i = 0; i < 3; ++i)
    if (formatRadios_[i]->isChecked()) s.format = i;
  // Stored before the run starts, so the choices are kept even when the start fails.
  s.StoreInto(options_);
  settings_ = s;

  setWindowTitle(Caption(kMsgMonSaveExecutingCaption));
  // run_ has to be set before UpdateEnabled, which reads it, and before Start, whose reports lead
  // to code that uses it.
  run_ = std::make_unique<CMonSaveRun>(library_, static_cast<CMonSaveHost &>(*this), s, ports_.sizes,
                                       ports_.sleep != nullptr ? *ports_.sleep : SystemSleep());
  UpdateEnabled();
  // A run that ended at once (no memory, no board) has queued its end; the dialog closes then.
  run_->Start();
}

bool CMonSaveDlg::ReplaceAllowed(const std::string &fileName) {
  // A run writes the list and the first frame file before its first frame: an earlier run's files
  // under the same name would be gone without a word.
  const FrameIndexFile names(fileName);
  std::string existing;
  for (const std::string &name : {names.IndexName(), names.DataName(1)}) {
    // With an error code, exists does not throw; a path that cannot be examined counts as not
    // there. The first name found is the one the question shows.
    std::error_code error;
    if (std::filesystem::exists(name, error)) {
      existing = name;
      break;
    }
  }
  if (existing.empty()) return true;
  if (ports_.confirmReplace) return ports_.confirmReplace(this, existing);
  // The question Recording && Save's file dialog asks about its file.
  const QString question =
      QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QString::fromStdString(existing));
  // No is the default button, so a hasty Enter keeps the earlier files.
  return QMessageBox::question(this, QStringLiteral("ZORMon"), question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

// During a run this only asks for the stop and returns. The dialog closes later, when RunEnded
// leads to Finish. Without a run the base class is called by name, as the dialog's own reject
// would come straight back here.
void CMonSaveDlg::OnCancelButton() {
  if (run_)
    run_->Cancel();
  else
    QDialog::reject();
}

// Qt calls reject for the Escape key, which therefore cancels a run like the button does instead
// of closing the dialog over it.
void CMonSaveDlg::reject() { OnCancelButton(); }

void CMonSaveDlg::closeEvent(QCloseEvent *event) {
  // During a run the close is a Cancel; the dialog closes once the run's threads have ended.
  if (run_) {
    run_->Cancel();
    event->ignore();
    return;
  }
  // Qt's handler calls reject in turn, which ends the dialog now that no run exists.
  QDialog::closeEvent(event);
}

// Queues f for the event loop of the dialog's thread and returns without waiting. Calls from one
// thread run in the order they were made. The caller's arguments may be gone by then, so f has to
// capture them by value.
template <class F>
void CMonSaveDlg::OnDialogThread(F f) {
  QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void CMonSaveDlg::ShowMessage(const std::string &text) {
  OnDialogThread([this, text] {
    // A message box can run an event loop of its own, in which a queued RunEnded may arrive. The
    // flag makes that call wait, so the dialog is not finished underneath the open box; the end is
    // then caught up on below.
    showingMessage_ = true;
    Boxes().ShowExclamation(text);
    showingMessage_ = false;
    if (endPending_) Finish();
  });
}

void CMonSaveDlg::SetCaption(const std::string &text) {
  OnDialogThread([this, text] { setWindowTitle(QString::fromStdString(text)); });
}

void CMonSaveDlg::SetProgress(int percent) {
  OnDialogThread([this, percent] { ShowProgress(percent); });
}

void CMonSaveDlg::ShowProgress(int percent) {
  progress_->setValue(percent);
  progressText_->setText(QStringLiteral("%1 %").arg(percent));
}

// A QTimer has to be started and stopped on the thread it belongs to, hence the queueing here and
// in KillTimers.
void CMonSaveDlg::StartTimers() {
  OnDialogThread([this] {
    secondTimer_->start();
    // An interval of 5 gives 5000 ms, and 0 or a negative one gives 1000 ms.
    if (settings_.preview) {
      // An interval below one second would keep the preview thread converting without a pause.
      previewTimer_->start(std::max(settings_.previewSeconds, 1) * kSecondPeriodMs);
    }
  });
}

void CMonSaveDlg::KillTimers() {
  OnDialogThread([this] {
    secondTimer_->stop();
    previewTimer_->stop();
  });
}

void CMonSaveDlg::ShowPreview(const PreviewPicture &picture) {
  // The lambda holds its own PreviewPicture, because the reference need not outlive this call.
  OnDialogThread([this, picture] { previewView_->SetPicture(picture); });
}

void CMonSaveDlg::RunEnded() {
  OnDialogThread([this] {
    if (showingMessage_)
      endPending_ = true;
    else
      Finish();
  });
}

void CMonSaveDlg::Finish() {
  endPending_ = false;
  // An end reported once more finds no run and does nothing.
  if (!run_) return;
  // RunEnded is called from the run's threads, which may still be on their way out. They have to
  // be finished before the results are read and the run is destroyed.
  run_->Wait();
  // Stopped here whether or not KillTimers came first, since their handlers work on the run.
  secondTimer_->stop();
  previewTimer_->stop();
  // Only a run that supplies a cut-out size changes the option; otherwise it keeps its value.
  if (const auto whole = run_->WholePictureCutOut()) options_.CutOutSize = *whole;
  const MonSaveEnd end = run_->EndReason();
  // True for each end other than a failed start or lack of memory, so a run that began and was
  // then stopped also closes the dialog with Accepted.
  const bool ran = end != MonSaveEnd::kStartFailed && end != MonSaveEnd::kNoMemory;
  // The dialog closes with the run: where the list went and the frames it holds stay to be read.
  // The whole path: a name typed without a folder went to the current folder, which the user may not know.
  // Only a run whose frames all reached the files is done; a failed one has shown its failure and
  // names the list only when it holds frames.
  const std::string list = std::filesystem::absolute(run_->IndexName()).string();
  if (ran && run_->FilesComplete())
    Boxes().ShowExclamation(MonSaveDoneText(list, run_->FramesInList()));
  else if (ran && !run_->FilesWritten().empty())
    Boxes().ShowExclamation(MonSaveListText(list, run_->FramesInList()));
  // The message texts above still read the run, so it is dropped only now. Doing so before done
  // means that Running() is already false for whoever receives the result.
  run_.reset();
  done(ran ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace zormon
