// The Edgelens main dialog: a parallel camera bus drawn as a logic-analyser picture: VSync, HSync,
// the pixel clock and the data bits, with zoom, a cursor line and jumps to sync edges.
#pragma once
#include <QPointer>
#include <array>

#include "edgelens_option.h"
#include "lensui/lens_dialog.h"
#include "lensui/lens_subdialogs.h"
#include "lensui/wave_drawer.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace edgelens {

// Label ids of the rows.
enum RowId : int { kRowVSync = 17002, kRowHSync = 17003, kRowClock = 17004, kRowBlank = 17005 };
// The label of data bit n (0..31).
int DataBitLabel(int bit);
// The rows for a bus width setting: VSync, HSync, DCK, the blank row, then CD31 (or the highest bit
// of the width) down to CD0: 12, 20, 28 or 36 rows.
std::vector<int> RowsOfDataWidth(int dataWidth);

// The rows of the list: VSync and HSync (flag-unit bits 8 and 9, at sample bit `flagBase` + 8 and
// + 9), the clock, and the data bits, white with red hatches.
void DrawEdgelensRows(lens::CWaveDrawer &drawer, const std::vector<int> &rows, unsigned flagBase, bool clockInverted);

// The four jumps: next or previous start of an active VSync or HSync run.
enum class SyncJumpKind { kNextVSync = 1, kPrevVSync = 2, kNextHSync = 3, kPrevHSync = 4 };

class CEdgelensDlg final : public lens::CLensDialog {
  Q_OBJECT

public:
  CEdgelensDlg();
  ~CEdgelensDlg() override;

  static constexpr double kMinZoom = 1.0 / 512;  // the narrowest view still draws at once

  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  void ZoomDown();
  void ZoomUp();
  void SyncJump(SyncJumpKind kind);
  void OnAdditionalLine();
  void OnOption();
  void LayoutRows();
  void ApplyWindowSize();

  const std::vector<int> &Rows() const { return rows_; }
  QPoint CursorPosition() const { return cursor_; }
  bool CursorLocked() const { return locked_; }
  QCheckBox *AdditionalLine() const { return additionalLine_; }
  QPushButton *ZoomUpButton() const { return zoomUp_; }
  QLabel *TimeText() const { return time_; }
  QLineEdit *ZoomEdit() const { return zoomEdit_; }
  CEdgelensOptionDlg *OptionDialog() const { return option_; }
  lens::AdditionalLineData *AdditionalLineDialog() const { return additional_; }

  void PaintPicture(QPainter &painter, const QSize &size) override;
  void PictureMouseMove(const QPoint &point) override;
  void PictureMouseUp(const QPoint &point) override;

protected:
  // 2, 4 or 8 bytes by data_width; 2 for any other value.
  unsigned SampleSizeFor(const DatHeader &header) const override;
  lens::SyncSignals SignalsFor(int syncMode) const override { return lens::SyncSignals::Parallel(syncMode); }
  double PixelsPerSample() const override { return 4.0 * zoom_; }
  std::int64_t ScrollStep() const override;
  void AfterLoad() override;
  void AfterScroll() override;
  void OnClosing() override;

private:
  void BuildControls();
  // The sample bit of flag-unit bit k for the loaded sample size.
  unsigned FlagBit(unsigned k) const;

  double zoom_ = 1.0;
  double unit_ = 1.0;  // as Lanelens: rows 21 pixels apart
  QPoint cursor_;      // in picture coordinates
  bool locked_ = false;
  std::vector<int> rows_;

  QPushButton *zoomDown_ = nullptr, *zoomUp_ = nullptr;
  QLineEdit *zoomEdit_ = nullptr;
  QLabel *time_ = nullptr;
  QCheckBox *additionalLine_ = nullptr;
  QPushButton *optionButton_ = nullptr;
  QPointer<CEdgelensOptionDlg> option_;
  lens::AdditionalLineData *additional_ = nullptr;
};

}  // namespace edgelens
