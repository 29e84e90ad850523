// The Lanelens main dialog: a MIPI CSI-2 capture drawn as a logic-analyser picture.
#pragma once
#include <QPointer>

#include "lanelens_option.h"
#include "lensui/lens_dialog.h"

class QPushButton;

namespace lanelens {

class CEdgelensDlg final : public lens::CLensDialog {
  Q_OBJECT

public:
  CEdgelensDlg();
  ~CEdgelensDlg() override;

  double Zoom() const { return zoom_; }
  CEdgelensOptionDlg *OptionDialog() const { return option_; }
  QPushButton *DataInfoButton() const { return dataInfo_; }
  QPushButton *MemoryDumpButton() const { return memoryDump_; }
  QPushButton *OptionButton() const { return optionButton_; }

  // "Option": the option dialog, window-modal; "Set" lays the rows out again.
  void OnOption();

protected:
  unsigned SampleSizeFor(const DatHeader &) const override { return 8; }
  lens::SyncSignals SignalsFor(int syncMode) const override { return lens::SyncSignals::Mipi(syncMode); }
  double PixelsPerSample() const override { return 32.0 * zoom_; }
  std::int64_t ScrollStep() const override;
  void OnClosing() override;

private:
  double zoom_ = 1.0;
  QPushButton *dataInfo_ = nullptr;
  QPushButton *memoryDump_ = nullptr;
  QPushButton *optionButton_ = nullptr;
  QPointer<CEdgelensOptionDlg> option_;
};

}  // namespace lanelens
