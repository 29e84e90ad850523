// The Monitoring & Save dialog: the run's settings, Execute and Cancel, progress and preview.
#pragma once
#include <QDialog>
#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/message_box.h"
#include "monsave_run.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace zormon {

// Shows the newest preview picture stretched over the whole control.
class CMonSavePreviewView : public QWidget {
public:
  explicit CMonSavePreviewView(QWidget *parent = nullptr);
  void SetPicture(const PreviewPicture &picture);
  const QImage &Picture() const { return image_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QImage image_;
};

// Where the dialog's outside effects go; tests put their own in.
struct MonSaveDialogPorts {
  CMessageBoxPort *boxes = nullptr;  // null: the default message boxes
  // The save-file dialog of "..."; null: Qt's, titled "名前を付けて保存", asking before replacing.
  std::function<std::optional<std::string>(QWidget *parent)> saveFileName;
  MonSaveSizes sizes;
  CSleepPort *sleep = nullptr;
  // Asks whether the files of an earlier run under `existing` may be replaced; null: a Yes/No box.
  std::function<bool(QWidget *parent, const std::string &existing)> confirmReplace;
};

class CMonSaveDlg : public QDialog, private CMonSaveHost {
public:
  // The dialog reads its settings from `options` now, and stores them back at Execute.
  CMonSaveDlg(CZOROptions &options, CZorUsb20Port &library, QWidget *parent = nullptr,
              MonSaveDialogPorts ports = {});
  ~CMonSaveDlg() override;

  // Execute (button 1): checks the limits, stores the settings and starts the run.
  void OnExecute();
  // Cancel (button 1052): ends the dialog before a run, stops a running one.
  void OnCancelButton();
  void OnChooseFile();
  bool Running() const { return run_ != nullptr; }
  const CMonSaveRun *Run() const { return run_.get(); }

  QRadioButton *FramesRadio() const { return framesRadio_; }
  QRadioButton *SecondsRadio() const { return secondsRadio_; }
  QLineEdit *FramesEdit() const { return framesEdit_; }
  QLineEdit *SecondsEdit() const { return secondsEdit_; }
  QCheckBox *PreviewCheck() const { return previewCheck_; }
  QLineEdit *PreviewEdit() const { return previewEdit_; }
  QLineEdit *FileNameEdit() const { return fileEdit_; }
  QCheckBox *InterlaceCheck() const { return interlaceCheck_; }
  QProgressBar *Progress() const { return progress_; }
  QLabel *ProgressText() const { return progressText_; }
  QPushButton *ExecuteButton() const { return executeButton_; }
  QPushButton *CancelButton() const { return cancelButton_; }
  CMonSavePreviewView *PreviewView() const { return previewView_; }

  void reject() override;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  // CMonSaveHost: called on the run's threads, carried over to the dialog's.
  void ShowMessage(const std::string &text) override;
  void SetCaption(const std::string &text) override;
  void SetProgress(int percent) override;
  void StartTimers() override;
  void KillTimers() override;
  void ShowPreview(const PreviewPicture &picture) override;
  void RunEnded() override;

  template <class F>
  void OnDialogThread(F f);
  void ShowProgress(int percent);
  void UpdateEnabled();
  void Finish();
  // False when files of an earlier run would be replaced and the user keeps them.
  bool ReplaceAllowed(const std::string &fileName);
  CMessageBoxPort &Boxes() const;

  CZOROptions &options_;
  CZorUsb20Port &library_;
  MonSaveDialogPorts ports_;
  MonSaveSettings settings_;
  std::unique_ptr<CMonSaveRun> run_;
  bool showingMessage_ = false;
  bool endPending_ = false;

  QRadioButton *framesRadio_;
  QRadioButton *secondsRadio_;
  QLineEdit *framesEdit_;
  QLineEdit *secondsEdit_;
  QCheckBox *previewCheck_;
  QLineEdit *previewEdit_;
  QLineEdit *fileEdit_;
  QPushButton *chooseButton_;
  QCheckBox *interlaceCheck_;
  QRadioButton *formatRadios_[3];
  CMonSavePreviewView *previewView_;
  QProgressBar *progress_;
  QLabel *progressText_;
  QPushButton *executeButton_;
  QPushButton *cancelButton_;
  QTimer *secondTimer_;   // 1001
  QTimer *previewTimer_;  // 1002
};

// The number at the start of a field as the dialog reads it: optional blanks, a sign and decimal
// digits; anything else, or a number past the int range, reads 0.
int DialogInteger(const QString &text);

}  // namespace zormon
