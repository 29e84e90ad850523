// The Lanelens main dialog: a MIPI CSI-2 capture drawn as a logic-analyser picture, with zoom,
// cursors, jumps and the Dat Data Info, Memory Dump and option dialogs.
#pragma once
#include <QPointer>
#include <array>

#include "lanelens_option.h"
#include "lens/navigation.h"
#include "lensui/lens_dialog.h"
#include "lensui/lens_subdialogs.h"
#include "lensui/wave_drawer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace lanelens {

// The sample read past the last one: data bytes and data type 0x3F, every error bit set, the channel
// and sync bits 0.
inline constexpr std::uint64_t kPastEndSample = 0x3F3F3F3Full | (std::uint64_t{0x3F} << 48) | (std::uint64_t{7} << 54);

// The search targets of the data-type combo box.
struct SearchTarget {
  const char *item;
  lens::FieldTest test;
};
extern const std::array<SearchTarget, 13> kSearchTargets;

// The rows of the list that the picture shows, each at the position of its id's first entry.
void DrawLanelensRows(lens::CWaveDrawer &drawer, const std::vector<int> &rows, bool clockInverted);

class CEdgelensDlg final : public lens::CLensDialog {
  Q_OBJECT

public:
  CEdgelensDlg();
  ~CEdgelensDlg() override;

  struct Cursor {
    std::int64_t sample = 0;
    int time = 0;  // nanoseconds
  };

  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  void ZoomOut();
  void ZoomIn();
  double Unit() const { return unit_; }

  const Cursor &CursorA() const { return cursors_[0]; }
  const Cursor &CursorB() const { return cursors_[1]; }
  int ActiveCursor() const { return activeCursor_; }
  bool CursorLocked() const { return locked_; }
  void OnAdditionalLineA();
  void OnAdditionalLineB();

  // The jumps; each shows "No matching data was found." when it finds nothing.
  void SyncJump(int code);  // 4 x signal (combo index) + kind (0 "↑ Prev", 1 "Next ↑", 2 "↓ Prev", 3 "Next ↓")
  void LineJump();
  void FindDataValue(bool forward);

  void OnOption();

  // Controls, for tests and the picture.
  CEdgelensOptionDlg *OptionDialog() const { return option_; }
  QPushButton *OptionButton() const { return optionButton_; }
  QPushButton *ZoomInButton() const { return zoomIn_; }
  QPushButton *ZoomOutButton() const { return zoomOut_; }
  QLineEdit *ZoomEdit() const { return zoomEdit_; }
  QLabel *TimeText() const { return time_; }
  QLineEdit *CursorDistance() const { return distance_; }
  QLineEdit *DataTypeText() const { return dataType_; }
  QLineEdit *ChannelText() const { return channel_; }
  QCheckBox *LineA() const { return lineA_; }
  QCheckBox *LineB() const { return lineB_; }
  QComboBox *SyncCombo() const { return syncCombo_; }
  QSpinBox *LineCount() const { return lineCount_; }
  QRadioButton *DataTypeMode() const { return dataTypeMode_; }
  QRadioButton *OtherTypeMode() const { return otherTypeMode_; }
  QComboBox *TargetCombo() const { return targetCombo_; }
  QLineEdit *OtherTypeEdit() const { return otherType_; }

  void PaintPicture(QPainter &painter, const QSize &size) override;
  void PictureMouseMove(const QPoint &point) override;
  void PictureMouseUp(const QPoint &point) override;

  // Rows and window size from the settings.
  void LayoutRows();
  void ApplyWindowSize();

protected:
  unsigned SampleSizeFor(const DatHeader &) const override { return 8; }
  lens::SyncSignals SignalsFor(int syncMode) const override { return lens::SyncSignals::Mipi(syncMode); }
  double PixelsPerSample() const override { return 32.0 * zoom_; }
  std::int64_t ScrollStep() const override;
  void AfterLoad() override;
  void AfterScroll() override;
  void OnClosing() override;

private:
  void BuildControls();
  void SelectCursor(int n);
  void StoreAdditionalLine();
  bool AnyCursorBox() const;
  void UpdateTimeDisplay(double microseconds);
  void ShowSampleInfo(std::uint64_t sample);
  // Puts a found sample 20 pixels right of the left edge; false (and the message) for none.
  bool Found(std::optional<std::size_t> m);
  std::size_t SearchStep() const;

  double zoom_ = 1.0;
  // The row unit u: a twelfth of the height of 8 dialog units measured with the dialog's font line of
  // 12 pixels, so that a row (21 u) holds its 16-pixel level and its text. Taking 8 dialog units as
  // 8 pixels would put rows 14 pixels apart, under the levels of the rows below them.
  double unit_ = 1.0;
  std::array<Cursor, 2> cursors_{};
  int activeCursor_ = 0;
  bool locked_ = false;
  double mouseTime_ = 0;
  std::vector<int> rows_;

  QPushButton *zoomOut_ = nullptr, *zoomIn_ = nullptr;
  QLineEdit *zoomEdit_ = nullptr, *distance_ = nullptr, *dataType_ = nullptr, *channel_ = nullptr;
  QLabel *time_ = nullptr;
  QCheckBox *lineA_ = nullptr, *lineB_ = nullptr;
  QPushButton *optionButton_ = nullptr;
  QComboBox *syncCombo_ = nullptr, *targetCombo_ = nullptr;
  QSpinBox *lineCount_ = nullptr;
  QRadioButton *dataTypeMode_ = nullptr, *otherTypeMode_ = nullptr;
  QLineEdit *otherType_ = nullptr;
  QPointer<CEdgelensOptionDlg> option_;
};

}  // namespace lanelens
