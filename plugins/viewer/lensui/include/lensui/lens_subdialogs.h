// The small dialogs of the viewer plug-ins: Dat Data Info (the frame list), Memory Dump (the sample
// bytes frame by frame) and Additional Line Data (values cut out of one sample).
#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

#include "lens/lens_settings.h"
#include "lens/memory_dump.h"
#include "lens/sample_frames.h"

class QLineEdit;
class QPlainTextEdit;
class QScrollBar;
class QSlider;
class QSpinBox;
class QTableView;
class QTableWidget;

namespace lens {

class CFrameListModel;

// Dialog 17001: the frames of the owner's list, one row each. Closing it hides it and calls
// `onClose`; the owner keeps only the newest one.
class CDatDataInfoDlg final : public QDialog {
  Q_OBJECT

public:
  CDatDataInfoDlg(const std::vector<FrameRecord> &frames, QWidget *owner, std::function<void()> onClose);
  void SetOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }
  // The row count follows the owner's list.
  void UpdateCount();
  QTableView *List() const { return list_; }
  int RowCount() const;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  CFrameListModel *model_;
  QTableView *list_;
  std::function<void()> onClose_;
};

// Dialog 17050: ten rows of 16 sample bytes, the frame slider and the dump's scroll bar. A move
// that reaches another frame calls `gotoFrame` with its number.
class MemoryDumpDialog final : public QDialog {
  Q_OBJECT

public:
  MemoryDumpDialog(QWidget *owner, std::function<void(int)> gotoFrame);

  // After every load: the samples (empty and `loaded` false when there is no copy) and the frames.
  void SetData(std::span<const std::uint8_t> samples, bool loaded, const std::vector<FrameRecord> *frames);
  // The view's frame n: as a slider move to n (ignored beyond the frames).
  void SetFrame(int n);
  // A slider or scroll bar action as the user's (QAbstractSlider::SliderAction).
  void SliderAction(int action);
  void ScrollAction(int action);

  const MemoryDumpModel &Model() const { return model_; }
  QString OffsetText() const;
  QString BytesText() const;

private:
  void Show();
  void Goto(std::optional<int> frame);

  MemoryDumpModel model_;
  std::function<void(int)> gotoFrame_;
  QSlider *slider_;
  QSpinBox *number_;
  QLineEdit *header_;
  QPlainTextEdit *offsets_;
  QPlainTextEdit *bytes_;
  QScrollBar *scroll_;
  bool showing_ = false;
};

// Dialog 17051: the settings' values of one 64-bit sample.
class AdditionalLineData final : public QDialog {
  Q_OBJECT

public:
  AdditionalLineData(std::vector<ValueEntry> values, QWidget *owner);
  void SetValue(std::uint64_t sample);
  QString Text(int row, int column) const;
  QTableWidget *List() const { return list_; }

private:
  void Fill();
  std::vector<ValueEntry> values_;
  std::uint64_t sample_ = 0;
  QTableWidget *list_;
};

}  // namespace lens
