// The Lanelens option dialog: the frequency and which rows the waveform shows.
#pragma once
#include <QDialog>
#include <array>
#include <vector>

#include "lens/lens_settings.h"

class QCheckBox;
class QLineEdit;

namespace lanelens {

// The row label ids of the main dialog.
using enum lens::LanelensRowId;

// The check boxes of the option dialog, in their order on the dialog.
enum class RowBox : int { kVcid0, kVcid1, kVcid2, kVcid3, kData3, kData2, kData1, kData0, kDataType, kVcid, kCount };
using RowChecks = std::array<bool, static_cast<std::size_t>(RowBox::kCount)>;

// The boxes that the stored rows tick (ids outside the rows tick nothing).
RowChecks ChecksOfRows(const std::vector<int> &rows);
// The row list that "Set" stores: the clock row twice, then the ticked rows in display order.
std::vector<int> RowsOfChecks(const RowChecks &checks);

class CEdgelensOptionDlg final : public QDialog {
  Q_OBJECT

public:
  CEdgelensOptionDlg(lens::EdgelensOption settings, QWidget *parent);

  QLineEdit *FrequencyEdit() const { return frequency_; }
  QCheckBox *Box(RowBox box) const { return boxes_[static_cast<std::size_t>(box)]; }

  // "Set": the frequency and rows are saved and the dialog ends accepted.
  void accept() override;

private:
  lens::EdgelensOption settings_;
  QLineEdit *frequency_;
  std::array<QCheckBox *, static_cast<std::size_t>(RowBox::kCount)> boxes_{};
};

}  // namespace lanelens
