// The Edgelens option dialog: sync polarity, clock phase, bus width and sample frequency.
#pragma once
#include <QDialog>
#include <array>

#include "lens/lens_settings.h"

class QButtonGroup;
class QLineEdit;
class QRadioButton;

namespace edgelens {

class CEdgelensOptionDlg final : public QDialog {
  Q_OBJECT

public:
  CEdgelensOptionDlg(lens::EdgelensOption settings, QWidget *parent);

  QRadioButton *LowActive() const { return lowActive_; }    // SyncMode 0
  QRadioButton *HighActive() const { return highActive_; }  // SyncMode 1
  QRadioButton *LowEdge() const { return lowEdge_; }        // PixelPola 1
  QRadioButton *HighEdge() const { return highEdge_; }      // PixelPola 0
  QRadioButton *Width(int index) const { return widths_[static_cast<std::size_t>(index)]; }
  QLineEdit *FrequencyEdit() const { return frequency_; }

  // "Set": the choices are saved and the dialog ends accepted.
  void accept() override;

private:
  lens::EdgelensOption settings_;
  QRadioButton *lowActive_, *highActive_, *lowEdge_, *highEdge_;
  std::array<QRadioButton *, 4> widths_{};
  QLineEdit *frequency_;
};

}  // namespace edgelens
