// DRUUpdater's main dialog: the register panel, the board buttons and the update commands.
//
// A thin window over CModuleTool: start-up runs in the constructor, each command is forwarded with
// the fields as typed. Enter does nothing but run the default button (DRU Update...); the close box
// keeps the panel's fields in the ini file, Escape leaves without keeping them. While a setting
// file is sent the message popup covers the dialog, and neither Escape nor the close box ends it;
// Escape on the popup stops the send.
#pragma once
#include <QDialog>
#include <QIcon>

#include "dru/module_tool.h"

class CMsgDialog;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace dru {

class CZORctlDlg : public QDialog {
  Q_OBJECT

public:
  CZORctlDlg(CModuleTool &tool, CBoardChooser &chooser, CGetUSBVersion &probe, QWidget *parent = nullptr);
  ~CZORctlDlg() override;

  PanelFields Fields() const;
  const MainDialogState &State() const { return state_; }
  CMsgDialog *Popup() const { return popup_; }
  // Where DRU Info looks for the outside library: the program's own folder.
  void SetPluginFolder(std::string folder) { pluginFolder_ = std::move(folder); }

  // Enter outside the default button does nothing.
  void accept() override {}
  // Escape leaves without keeping the fields, except during a send.
  void reject() override;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void ApplyState();
  void OnRead();
  void OnSend();
  void OnRestart();
  void OnUpdate();
  void OnCrossLink();
  void OnInfo();

  CModuleTool &tool_;
  MainDialogState state_;
  QLineEdit *slave_;
  QLineEdit *subAddress_;
  QLineEdit *value_;
  QLineEdit *counts_;
  QPlainTextEdit *readValue_;
  QCheckBox *wordAddress_;
  QCheckBox *restart_;
  QCheckBox *cameraPower_;
  QCheckBox *cameraReset_;
  QCheckBox *debug_;
  QPushButton *write_;
  QPushButton *read_;
  QPushButton *send_;
  QPushButton *clear_;
  QPushButton *info_;
  QPushButton *restartBoard_;
  QPushButton *update_;
  QPushButton *test_;
  QPushButton *crossLink_;
  QPushButton *adv_;
  CMsgDialog *popup_;
  std::string pluginFolder_;
};

// The program's icon, drawn so that it needs no file beside the program.
QIcon DruUpdaterIcon();

}  // namespace dru
