// The Lanelens option dialog.
#include "lanelens_option.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>

namespace lanelens {
namespace {

// Lets the user edit the frequency and the visible rows, and converts between the stored list of
// row ids and one flag per check box. The constructor fills the boxes through ChecksOfRows; accept
// goes the other way through RowsOfChecks and saves. Both directions rely on the order of RowBox,
// whose first four values are the channels 0 to 3.
constexpr std::size_t Index(RowBox box) { return static_cast<std::size_t>(box); }

// The box that shows a row id, or kCount.
RowBox BoxOfRow(int id) {
  // Three ids belong to each channel, so 18053 gives (18053 - 18046) / 3 = 2, the box of channel
  // 2.
  if (id >= kRowVs0 && id <= kRowVs0 + 11) return static_cast<RowBox>((id - kRowVs0) / 3);
  switch (id) {
    case kRowVcid: return RowBox::kVcid;
    case kRowDataType: return RowBox::kDataType;
    case kRowData0: return RowBox::kData0;
    case kRowData1: return RowBox::kData1;
    case kRowData2: return RowBox::kData2;
    case kRowData3: return RowBox::kData3;
    default: return RowBox::kCount;
  }
}

}  // namespace

RowChecks ChecksOfRows(const std::vector<int> &rows) {
  RowChecks checks{};
  for (int id : rows) {
    if (const RowBox box = BoxOfRow(id); box != RowBox::kCount) checks[Index(box)] = true;
  }
  return checks;
}

std::vector<int> RowsOfChecks(const RowChecks &checks) {
  // The clock has no box and is always in the list, even when nothing is ticked.
  std::vector<int> rows{kRowClock, kRowClock};
  const std::pair<RowBox, int> single[] = {{RowBox::kData3, kRowData3}, {RowBox::kData2, kRowData2},
                                           {RowBox::kData1, kRowData1}, {RowBox::kData0, kRowData0},
                                           {RowBox::kDataType, kRowDataType}, {RowBox::kVcid, kRowVcid}};
  for (const auto &[box, id] : single) {
    if (checks[Index(box)]) rows.push_back(id);
  }
  for (int channel = 0; channel < 4; ++channel) {
    if (!checks[static_cast<std::size_t>(channel)]) continue;
    // A ticked channel adds its VS, HS and DE rows together; channel 1 adds 18049, 18050 and
    // 18051.
    for (int k = 0; k < 3; ++k) rows.push_back(kRowVs0 + 3 * channel + k);
  }
  return rows;
}

CEdgelensOptionDlg::CEdgelensOptionDlg(lens::EdgelensOption settings, QWidget *parent)
    : QDialog(parent), settings_(std::move(settings)) {
  setWindowTitle("Lanelens Option");
  setFixedSize(300, 218);

  auto *frequencyLabel = new QLabel("Frequency", this);
  frequencyLabel->setGeometry(12, 14, 70, 20);
  frequency_ = new QLineEdit(this);
  frequency_->setGeometry(86, 12, 140, 22);
  auto *unit = new QLabel("KHz", this);
  unit->setGeometry(232, 14, 40, 20);

  const char *texts[] = {"VCID-0", "VCID-1", "VCID-2", "VCID-3", "Data[31:24]", "Data[23:16]", "Data[15:8]",
                         "Data[7:0]", "DT ", "VCID"};
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    boxes_[i] = new QCheckBox(texts[i], this);
    // Two columns: the channels and DT / VCID on the left, the data bytes on the right.
    const bool right = i >= Index(RowBox::kData3) && i <= Index(RowBox::kData0);
    // Data[31:24] to Data[7:0] (4 to 7) take rows 0 to 3 on the right. DT (8) and VCID (9) take
    // rows 4 and 5 on the left, below the channels.
    const int row = right ? static_cast<int>(i - Index(RowBox::kData3))
                          : (i < 4 ? static_cast<int>(i) : static_cast<int>(i) - 4);
    boxes_[i]->setGeometry(right ? 156 : 16, 46 + 22 * row, 130, 20);
  }

  auto *set = new QPushButton("Set", this);
  set->setGeometry(110, 184, 84, 24);
  set->setDefault(true);
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setGeometry(204, 184, 84, 24);
  connect(set, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  char text[64];
  std::snprintf(text, sizeof text, "%.4f", settings_.Frequency());
  frequency_->setText(text);
  const RowChecks checks = ChecksOfRows(settings_.Rows());
  for (std::size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setChecked(checks[i]);
}

void CEdgelensOptionDlg::accept() {
  // Reads the file again first, so that settings changed while the dialog was open are not
  // overwritten with old values.
  settings_.Load();
  // atof gives 0 for text that is not a number.
  settings_.SetFrequency(std::atof(frequency_->text().toStdString().c_str()));
  RowChecks checks{};
  for (std::size_t i = 0; i < boxes_.size(); ++i) checks[i] = boxes_[i]->isChecked();
  settings_.SetRows(RowsOfChecks(checks));
  settings_.Save();
  // Must come last: it emits accepted, on which the main dialog reads the saved settings.
  QDialog::accept();
}

}  // namespace lanelens
