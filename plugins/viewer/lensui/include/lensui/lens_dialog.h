// What the main dialogs of Lanelens and Edgelens share: the recording copy and its frames, the host
// messages, the picture with its 64-bit scroll position, and the frame kept in step with the host.
#pragma once
#include <QPointer>
#include <QWidget>
#include <array>
#include <map>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "common/message_box.h"
#include "lens/lens_settings.h"
#include "lens/recording_copy.h"
#include "lens/sample_frames.h"
#include "lens/view_scale.h"
#include "lensui/lens_subdialogs.h"
#include "lensui/wide_scroll_bar.h"
#include "plgframe/plugin_dialog.h"

class QPainter;
class QLabel;
class QPushButton;

namespace lens {

class CLensDialog;

// The black frame every drawing of the view goes into.
class CWavePicture final : public QWidget {
public:
  explicit CWavePicture(CLensDialog *owner);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  CLensDialog *owner_;
};

class CLensDialog : public plgframe::CPluginDialog {
  Q_OBJECT

public:
  CLensDialog(LensForm form, QWidget *parent = nullptr);
  ~CLensDialog() override;

  // A settings object of this plug-in, freshly loaded.
  EdgelensOption LoadSettings() const;
  // The file the settings sit beside (with ".ini"): the plug-in's own, unless a test says otherwise.
  void SetSettingsOwner(std::filesystem::path path) { settingsOwner_ = std::move(path); }
  // The same for the dialogs made from now on (their construction reads and writes settings
  // already); empty for the plug-in's own file.
  static void SetSettingsOwnerOfNewDialogs(std::filesystem::path path);
  const std::filesystem::path &SettingsOwner() const { return settingsOwner_; }

  const CRecordingCopy &Recording() const { return recording_; }
  bool Loaded() const { return recording_.Loaded(); }
  // Bytes per sample of the view: Lanelens always 8, Edgelens by the header's data_width.
  unsigned SampleSize() const { return sampleSize_; }
  // The samples of the view: whole words of SampleSize() bytes; none while nothing is loaded.
  SampleWords Samples() const;
  std::int64_t SampleCount() const { return static_cast<std::int64_t>(Samples().size()); }

  // The frame list; one empty record until the first parse.
  const std::vector<FrameRecord> &Frames() const { return frames_; }
  bool FramesOk() const { return framesOk_; }
  // Parses the copy again under the current settings (the parse is kept while copy and SyncMode
  // stay the same); returns whether the list was built.
  bool ParseFrames();

  // The view's zoom and scroll position.
  ViewScale Scale() const;
  std::int64_t ScrollPosition() const { return scrollBar_->WidePosition(); }
  void SetViewPosition(std::int64_t position);
  // Puts sample n at the picture's left edge.
  void ScrollToSample(std::int64_t n) { SetViewPosition(Scale().ScrollOf(n)); }
  void UpdateScrollRange();

  // Tells the host the frame at the left edge (WM_PLG_GOTO_FRAME, sent) and the Memory Dump dialog.
  void SyncFrameToHost();
  // Shows record n - 1 of the frame list and tells the host frame n.
  void GotoFrame(int n);

  int HostFrameWidth() const { return frameWidth_; }
  int HostFrameHeight() const { return frameHeight_; }

  // Where failures are shown (a window-modal box by default); tests pass a recorder.
  void SetMessageBoxes(CMessageBoxPort *boxes) { boxes_ = boxes; }
  CMessageBoxPort &Boxes() const;
  // The same with the caption "Error" (the jumps' "No matching data was found.").
  CMessageBoxPort &ErrorBoxes() const;

  CWavePicture *Picture() const { return picture_; }
  CWideScrollBar *ScrollBar() const { return scrollBar_; }

  // "DataInfo": a new frame list, shown; the button waits until it is closed.
  void OnDataInfo();
  // "MemoryDump": the dialog made at the start, shown.
  void OnMemoryDump();
  // The label of a row id (hidden until a row list shows it); null for an unknown id.
  QLabel *RowLabel(int id) const;
  // The sample clock in kHz for the time axis: the setting, 1 when it is 0.
  double Frequency() const;
  CDatDataInfoDlg *DataInfoDialog() const { return dataInfo_; }
  MemoryDumpDialog *MemoryDump() const { return memoryDump_; }
  QPushButton *DataInfoButton() const { return dataInfoButton_; }
  QPushButton *MemoryDumpButton() const { return memoryDumpButton_; }

  // Drawing and the mouse over the picture: the plug-in's view.
  virtual void PaintPicture(QPainter &painter, const QSize &size);
  virtual void PictureMouseMove(const QPoint &) {}
  virtual void PictureMouseUp(const QPoint &) {}

protected:
  LRESULT OnHostMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // What differs between the plug-ins.
  virtual unsigned SampleSizeFor(const DatHeader &header) const = 0;
  virtual SyncSignals SignalsFor(int syncMode) const = 0;
  virtual double PixelsPerSample() const = 0;
  // The scroll bar's line step at the current zoom.
  virtual std::int64_t ScrollStep() const = 0;
  // After a new copy is in place, parsed and handed to the Memory Dump dialog: the cursor command.
  virtual void AfterLoad() {}
  // The dialog is closing: its sub-dialogs go out of sight.
  void OnClosing() override;
  // After every scroll-bar action, before the frame sync.
  virtual void AfterScroll() {}

  void LoadRecording(const std::string &mapping, bool skipUnchanged);

  // The layout: the picture's place, and the widgets below it, which keep their offset from its
  // bottom edge when the picture grows with a height preset.
  struct PictureGeometry {
    int left, top, width, baseHeight, marginBelow;
  };
  void SetPictureGeometry(const PictureGeometry &geometry);
  // Keeps `widget` `offset` pixels below the picture's bottom edge; answers the widget.
  template <class Widget>
  Widget *Below(Widget *widget, int offset) {
    KeepBelowPicture(widget, offset);
    return widget;
  }
  void PlaceBelowPicture(int pictureHeight);
  // On a screen narrower than the dialog, the picture gives up as much as `pixels` of its width and
  // `rightHand` keep their distance from the dialog's right edge.
  void NarrowOnSmallScreens(int pixels, const std::vector<QWidget *> &rightHand);
  // The four height presets (index DataWidth): the dialog's height now plus `extraRows` rows each.
  void SetHeightPresets(const std::array<int, 4> &extraRows, int rowPixels);
  // The picture grows by the preset's rows; the dialog scrolls where the screen is too short for them.
  void ApplyHeightPreset(int dataWidth);
  // After the layout: the Memory Dump dialog, hidden, and "MemoryDump" hidden under the monitor.
  void CreateMemoryDump();
  // The row labels: made hidden; shown beside the picture for the rows of a list, the label of row
  // k (the first place of its id in the list) with its top at (picture top - 12 u) + (21 k + 45) u.
  void AddRowLabel(int id, const QString &text, int width);
  void LayoutRowLabels(const std::vector<int> &rows, double unit);
  // At every repaint of a loaded recording: the frames are parsed, "DataInfo" is enabled exactly
  // when they were found (while no list of it is open) and an open list follows them.
  void ParseForRepaint();
  // The Memory Dump dialog to frame n (1-based); it may move the view and tell the host itself.
  void MemoryDumpToFrame(int n);

  QPushButton *dataInfoButton_ = nullptr;
  QPushButton *memoryDumpButton_ = nullptr;

  // Where a jump starts: the left-edge sample, or for a forward jump the sample found last while
  // the view still stands where that jump put it, so that a repeated "Next" moves on even where the
  // found sample is not at the left edge (a narrow zoom, the end of the recording).
  std::size_t SearchStart(bool forward) const;
  // After the view was moved to a found sample.
  void RememberFound(std::size_t sample);

  CWavePicture *picture_ = nullptr;
  CWideScrollBar *scrollBar_ = nullptr;

private:
  void KeepBelowPicture(QWidget *widget, int offset);

  PictureGeometry geometry_{0, 0, 0, 0, 0};
  std::vector<std::pair<QWidget *, int>> belowPicture_;
  int narrowable_ = 0;
  std::vector<std::pair<QWidget *, int>> rightHand_;  // each with its x at the full width
  std::array<int, 4> presetHeights_{};
  std::map<int, QLabel *> rowLabels_;
  QPointer<CDatDataInfoDlg> dataInfo_;
  MemoryDumpDialog *memoryDump_ = nullptr;
  LensForm form_;
  std::filesystem::path settingsOwner_;
  CRecordingCopy recording_;
  unsigned sampleSize_ = 2;
  std::vector<FrameRecord> frames_{FrameRecord{}};
  bool framesOk_ = false;
  int parsedSyncMode_ = 0;
  bool parseValid_ = false;
  bool frameSyncGuard_ = false;
  std::optional<std::size_t> lastFound_;
  std::int64_t positionOfFind_ = -1;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  std::unique_ptr<CMessageBoxPort> ownBoxes_;
  std::unique_ptr<CMessageBoxPort> ownErrorBoxes_;
  CMessageBoxPort *boxes_ = nullptr;
};

}  // namespace lens
