// The board setting dialog and the dialogs only it opens: advanced settings, clipping and the DIP
// switch assignment; and the list chooser. No command of the main dialog opens them.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "dru/board_setting.h"
#include "dru/flash_updates.h"
#include "dru/module_tool.h"

class QButtonGroup;
class QGridLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;

namespace dru {

class DRUSettingDlg : public QDialog {
  Q_OBJECT

public:
  // The record and the board access may be null: the dialog then shows its defaults.
  DRUSettingDlg(CModuleTool &owner, CDruSetting *setting, CZorUsbControl *usb, QWidget *parent = nullptr);

  SettingControls Controls() const;
  void ShowControls(const SettingControls &controls);
  QLineEdit *ClippingStatusEdit() const { return clippingStatus_; }

  // "Set": the controls into the record, unless a value is out of range; the dialog ends with 1.
  void OnSet();
  void OnDetail();
  void OnAdvanced();
  void reject() override { done(2); }

private:
  QRadioButton *Pair(const char *title, const char *first, const char *second, int firstId, QWidget *parent,
                     QGridLayout *grid, int row);
  void RecordToControls();
  void ShowVersions();
  void RunUpdate(CFlashUpdates::SettingDialogUpdate update);

  CModuleTool &owner_;
  CDruSetting *setting_;
  CZorUsbControl *usb_;
  std::vector<QButtonGroup *> pairs_;  // in the order of SettingControls' radio fields
  QComboBox *decimation_;
  QComboBox *endian_;
  QComboBox *bitShift_;
  QComboBox *color_;
  QComboBox *boardId_;
  QLineEdit *uvcWidth_;
  QLineEdit *uvcHeight_;
  QLineEdit *uvcFps_;
  QLineEdit *clippingStatus_;
  QLabel *versions_[3];
};

class CAdvancedSetting : public QDialog {
  Q_OBJECT

public:
  CAdvancedSetting(CModuleTool &owner, CDruSetting *setting, CZorUsbControl *usb, QWidget *parent = nullptr);
  AdvancedControls Controls() const;
  QComboBox *Combo(int id) const;
  QPlainTextEdit *InitText() const { return initText_; }
  void accept() override;

private:
  CModuleTool &owner_;
  CDruSetting *setting_;
  CZorUsbControl *usb_;
  QPlainTextEdit *initText_;
};

class CClippingSettingDlg : public QDialog {
  Q_OBJECT

public:
  CClippingSettingDlg(CModuleTool &owner, ClippingArea *area, DetectedSize detected,
                      QWidget *parent = nullptr);
  QLineEdit *Edit(int id) const;
  QCheckBox *Enable() const { return enable_; }
  void OnCentering();
  void accept() override;

private:
  void OnClippingEnable();
  std::optional<ClippingValues> Read();
  void Show(const ClippingValues &values);

  CModuleTool &owner_;
  ClippingArea *area_;
  DetectedSize detected_;
  QCheckBox *enable_;
  QLineEdit *edits_[4];  // x0, width, y0, height (1113 to 1116)
};

class CDipSWDlg : public QDialog {
  Q_OBJECT

public:
  explicit CDipSWDlg(int kind, QWidget *parent = nullptr);
};

// Picks one text from a list (caption "Select Board"); the owner fills the items first.
class CSelectDialog : public QDialog {
  Q_OBJECT

public:
  explicit CSelectDialog(std::vector<std::string> items, QWidget *parent = nullptr);
  int Selection() const { return selection_; }
  QListWidget *List() const { return list_; }
  void accept() override;

private:
  QListWidget *list_;
  int selection_ = 0;
};

}  // namespace dru
