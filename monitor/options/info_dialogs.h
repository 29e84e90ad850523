// The monitoring information dialogs: dialog 134 for the parallel boards and dialog 104 for the MIPI
// boards (model 6), modeless, refreshed by the main frame while they are open.
#pragma once
#include <QDialog>
#include <functional>
#include <map>
#include <string>

#include "info_texts.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace zormon {

class CMonitoringInfoDialog : public QDialog {
public:
  // Refreshes every field from the settings' status reference; `monitoring` tells whether the sizes
  // of the frames arriving are known.
  virtual void Update(bool monitoring) = 0;
  // The text of a field by its control id (1013 ...), for tests and readers.
  QString FieldText(int id) const;

protected:
  CMonitoringInfoDialog(CZOROptions &settings, QWidget *parent);
  QLineEdit *AddField(int id);
  void ShowFields(const InfoFields &fields);
  QWidget *SizeGroups();

  CZOROptions &settings_;
  std::map<int, QLineEdit *> fields_;
};

class CZOR09MonitoringInfoDialog : public CMonitoringInfoDialog {
public:
  // `pll` gives the PLL state and frequency the main frame read last.
  CZOR09MonitoringInfoDialog(CZOROptions &settings, std::function<PllState()> pll, QWidget *parent = nullptr);
  void Update(bool monitoring) override;

private:
  std::function<PllState()> pll_;
};

class CDRU06MonitoringInfoDialog : public CMonitoringInfoDialog {
public:
  explicit CDRU06MonitoringInfoDialog(CZOROptions &settings, QWidget *parent = nullptr);
  void Update(bool monitoring) override;
  QString MipiText() const;
  QString BoardName() const;

private:
  CDru06InfoState state_;
  QString caption_;
  QLabel *boardName_;
  QPlainTextEdit *mipi_;
};

// The dialog for a board model: 104 for model 6, 134 for any other.
CMonitoringInfoDialog *CreateMonitoringInfoDialog(std::uint32_t boardModel, CZOROptions &settings,
                                                  std::function<PllState()> pll, QWidget *parent);

}  // namespace zormon
