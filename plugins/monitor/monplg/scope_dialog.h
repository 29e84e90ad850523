// The waveform monitors' dialogs: ScopeV plots one picture column, ScopeH one row, of the pictures the
// host publishes, and can have the host mark that column or row on its picture.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host_picture.h"
#include "monitor_dialog.h"
#include "plgframe/message_boxes.h"
#include "scope_settings.h"
#include "scope_trace.h"

class QCheckBox;
class QImage;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QToolButton;

namespace monplg {

inline constexpr const char *kTextNoPictureYet = "Reservation of a buffer went wrong.";

// What tells ScopeV and ScopeH apart.
struct ScopeKind {
  ScopeAxis axis;
  const char *section;       // settings section and ini file name without ".ini"
  const char *caption;       // "Scope-V V" / "Scope-H V", followed by the version
  const char *cursorText;    // "X Cursor" / "Y Cursor"
  UINT lineMessage;          // the host's overlay line: WM_PLG_LINE0 / WM_PLG_LINE1
  int lineMode;              // 2 vertical (a column), 1 horizontal (a row)

  static ScopeKind ScopeV();
  static ScopeKind ScopeH();
};

class CScopeDialog : public CMonitorPluginDialog {
public:
  explicit CScopeDialog(const ScopeKind &kind);

  // Paints the plot into `image`: 257 x 721 pixels for ScopeV, 1281 x 257 for ScopeH.
  void PaintPlot(QImage &image);

protected:
  LRESULT OnHostMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void closeEvent(QCloseEvent *event) override;
  // Esc, like Enter, stays in the dialog: a stray key must not end a running scope.
  void keyPressEvent(QKeyEvent *event) override;

private:
  void BuildControls();
  void ApplySettings();
  void SetCursorRange(int lower, int upper);
  void UpdateScrollRange(int lower, int upper);
  int ReadClamped() const;
  void SetEditValue(int value);
  void OnCursorBox(bool checked);
  void OnEditChanged();
  void OnEditFinished();
  void OnUpDown(int delta);
  void OnScrolled(int position);
  void OnHalfScale(bool checked);
  void OnRead();
  void StopReading();
  void CopyPicture();
  TraceLayout CurrentTrace() const;
  void InvalidatePlot();
  int Extent() const { return kind_.axis.column ? height_ : width_; }
  int CrossExtent() const { return kind_.axis.column ? width_ : height_; }

  ScopeKind kind_;
  std::string iniPath_;
  ScopeSettings settings_;
  plgframe::CDialogMessageBoxes boxes_;
  CHostPicture host_;

  bool reading_ = false;
  bool drawing_ = false;
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> copy_;  // as large as the picture; only the trace's pixels are copied
  TraceLayout copied_;               // the pixels copy_ holds
  bool present_ = false;
  double scale_ = 1.0;
  int cursorLower_ = 0, cursorUpper_ = kMaxScopeCursor;  // the up-down control's range
  bool updatingEdit_ = false;

  QWidget *plot_ = nullptr;
  std::array<QCheckBox *, kTraceCount> traceBoxes_{};
  QCheckBox *cursorBox_ = nullptr;
  QLineEdit *edit_ = nullptr;
  QToolButton *up_ = nullptr;
  QToolButton *down_ = nullptr;
  QCheckBox *realtimeBox_ = nullptr;
  QPushButton *readButton_ = nullptr;
  QScrollBar *scrollBar_ = nullptr;
  QCheckBox *halfScaleBox_ = nullptr;
};

}  // namespace monplg
