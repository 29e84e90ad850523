// ZORctl's dialog: board list, I2C register panel, real-time read and the startup file sender.
//
// A thin window over CRegisterPanel: it forwards each command with the fields as typed and shows
// what the panel answers. Enter does nothing; the close box keeps the fields in the ini file,
// Escape leaves without keeping them. While a startup file is sent the message popup covers the
// dialog, and neither Escape nor the close box ends it; Escape on the popup stops the send. The
// real-time read waits for the board on a thread of its own, so that every close is at once.
#pragma once
#include <QDialog>
#include <QIcon>
#include <string>

#include "common/message_box.h"
#include "common/profile_file.h"
#include "ctl/register_panel.h"

class CMsgDialog;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class CZORctlDlg : public QDialog, private ctl::CRealTimeSwitch {
  Q_OBJECT

public:
  // `iniDirectory` holds the program's ini file ("ZORctl.ini"); the ports must outlive the dialog.
  CZORctlDlg(CZorUsbControl &board, CMessageBoxPort &messages, ctl::CFileChooser &files,
             startup::Sleeper &sleeper, const std::string &iniDirectory, QWidget *parent = nullptr);
  ~CZORctlDlg() override;

  ctl::PanelFields Fields() const;
  const CProfileFile &Ini() const { return ini_; }
  const std::string &ChosenFile() const { return chosenFile_; }
  bool Sending() const { return panel_.Sending(); }
  CMsgDialog *Popup() const { return popup_; }

  // Enter (the dialog's OK) does nothing.
  void accept() override {}
  // Escape leaves without keeping the fields, except during a send.
  void reject() override;
  // The program ends with the dialog: no real-time read starts after this, and the answer of one
  // still under way is not shown.
  void done(int result) override;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void OnRead();
  void OnWrite();
  void OnRealTimeSwitch();
  void OnRealTimeTick();
  void OnScan();
  void OnSend();
  void OnSendFinished(const startup::SendResult &result);
  void FillBoardList();
  void ShowRead(const std::optional<std::string> &text);

  // The real-time read's timer and check box.
  void StartTimer(std::chrono::milliseconds period) override;
  void StopTimer() override;
  void SetChecked(bool checked) override;

  CProfileFile ini_;
  ctl::CFileChooser &files_;
  std::string chosenFile_;
  QComboBox *boards_;
  QLineEdit *slave_;
  QLineEdit *subAddress_;
  QLineEdit *value_;
  QLineEdit *counts_;
  QPlainTextEdit *readValue_;
  QCheckBox *realTime_;
  QCheckBox *wordAddress_;
  QCheckBox *restart_;
  QTimer *timer_;
  CMsgDialog *popup_;
  ctl::CRegisterPanel panel_;  // last: a send's thread ends before the widgets go
};

// The program's icon, drawn rather than loaded so that it needs no file beside the program.
QIcon ZorCtlIcon();
