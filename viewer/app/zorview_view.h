// ZORView's frame view: the current frame of the recording at the zoom, scrolled, stepped and played.
#pragma once
#include <QAbstractScrollArea>
#include <QRect>
#include <QTimer>
#include <memory>
#include <string>

#include "decoder/recording_data_analyze.h"
#include "pix/pixel.h"
#include "viewer_options.h"

class CPluginDraw;

namespace zorview {

// Command identifiers of the menu, accelerators and tool bar.
enum ViewerCommand : int {
  ID_RESIZE_PREV = 32772,
  ID_PREV = 32774,
  ID_RUN = 32775,
  ID_NEXT = 32776,
  ID_RESIZE_NEXT = 32777,
  ID_ZOOM_UP = 32778,
  ID_ZOOM_DOWN = 32779,
  ID_ALL_FRAME_BMP_SAVE = 32781,
  ID_OPTION = 32782,
  ID_STOP = 32783,
  ID_VIEW_FRAME_BITMAP_SAVE = 32784,
  ID_JUMP_TO = 32785,
  ID_DAT_INFORMATION = 32786,
  ID_HELP_INDEX = 32787,
  ID_COLOR_BAR = 32790,
  ID_PLUGIN_NOT_FOUND = 32793,
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_SAVE = 57603,
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_VIEW_TOOLBAR = 59392,
  ID_VIEW_STATUS_BAR = 59393,
  ID_FIRST_PLUGIN = 35000,  // 35000 + slot index
};

// The main frame as the view sees it.
class CViewHost {
public:
  virtual ~CViewHost() = default;
  // Pane 0 = text, pane 1 = the zoom, pane 2 = the picture size.
  virtual void SetStatusPanes(const std::string &text, double zoom, int width, int height) = 0;
  // 1: the Run place of the tool bar shows Run; otherwise Stop.
  virtual void SetRunButton(int flag) = 0;
  virtual void EnableStopItem(bool enabled) = 0;
  // After a render that drew a frame: the peak search, the picture block and the notifications.
  virtual void PublishFrame(const CFrameInfo &frame, bool notify, int newFrameFlag, int frameIndex) = 0;
  // The pixel under the mouse, for an open Color Bar dialog.
  virtual void UpdateColorBar(int x, int y, const CRGB &rgb, const CYUV &yuv) = 0;
  virtual void NotifyPixelOffset(int offset) = 0;
  virtual void NotifyRightClick(int frameIndex, int clientX, int clientY) = 0;
  virtual const CPluginDraw *Overlay() const = 0;
};

// A window rectangle moved into the work area of its screen (right and bottom edges first, then left
// and top); its size stays, also when it is larger than the work area.
QRect FitIntoWorkArea(const QRect &window, const QRect &workArea);

// "Frame %d / %d", "x%-2.0f " / "x1/%-3.0f " and "%d x %d ": the three status panes.
std::string FrameCounterText(int number, int count);
std::string ZoomPaneText(double zoom);
std::string SizePaneText(int width, int height);

// One scroll-bar move: line steps move 1 pixel, page steps 5, never past 0 or the bar's limit.
int ScrollPosition(int position, int limit, int action, int trackPosition);

class CZORViewView : public QAbstractScrollArea {
public:
  static constexpr int kPlaybackPeriodMs = 100;
  static constexpr double kZoomUpLimit = 16, kZoomDownLimit = 0.125;
  static constexpr int kPageStep = 5;

  CZORViewView(CViewHost &host, std::unique_ptr<CZOROptions> settings, QWidget *parent = nullptr);
  ~CZORViewView() override;

  CZOROptions &Settings() { return *settings_; }
  CRecordingDataAnalyze *Decoder() { return decoder_.get(); }
  // The view drops its decoder before the main frame builds the next, so that nothing ever reaches
  // a decoder that is gone.
  void DropDecoder();
  // After a failed analysis: no picture, so no scroll bars sized for the one shown before.
  void ForgetPicture();
  void SetDecoder(std::unique_ptr<CRecordingDataAnalyze> decoder);

  // Draws the current frame (on the next paint) and publishes it: the frame notifications always,
  // the new-frame and frame-index ones with `notify`.
  void Render(bool notify);
  void UpdateScrollBars();
  void ApplyAutoWindowSize();

  // Commands of the view.
  void OnRun();
  void OnStop();
  void OnTimerTick();
  void OnNext();
  void OnPrev();
  void OnResizeNext();
  void OnResizePrev();
  void OnZoomUp();
  void OnZoomDown();

  bool IsPlaying() const { return playing_; }
  int ZoomedWidth() const { return zoomedWidth_; }
  int ZoomedHeight() const { return zoomedHeight_; }
  // The picture pixel under a client point; false at or beyond the zoomed picture.
  bool ClientToPicture(int x, int y, int &pictureX, int &pictureY) const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void AfterStep();
  void OnScrollAction(class QScrollBar *bar, int action);

  CViewHost &host_;
  std::unique_ptr<CRecordingDataAnalyze> decoder_;
  std::unique_ptr<CZOROptions> settings_;
  int zoomedHeight_ = 0, zoomedWidth_ = 0;
  bool playing_ = false;
  bool rendering_ = false;  // scroll ranges set by a render must not start another
  QTimer playback_;
};

}  // namespace zorview
