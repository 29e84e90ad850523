// ZORView's main window: the mappings, the plug-in host and overlay, the recording open and hand-over,
// the menus, tool bar and status panes.
#pragma once
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/message_box.h"
#include "formats/local_time.h"
#include "platform/messages.h"
#include "platform/shared_memory.h"
#include "plugin/plugin_control.h"
#include "plugin/plugin_draw.h"
#include "viewer_dialogs.h"
#include "viewer_options.h"
#include "widgets/color_bar_dialog.h"
#include "zorview_view.h"

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QToolBar;

namespace zorview {

// A running ZORView raises its window when a second start posts this to it.
inline constexpr UINT WM_ZORVIEW_ACTIVATE = WM_USER + 0x200;
// Closes the window, as the close box does.
inline constexpr UINT WM_CLOSE = 0x0010;

// The questions the viewer asks; tests answer them without anyone clicking.
class CViewerDialogs {
public:
  virtual ~CViewerDialogs() = default;
  virtual bool AskOkCancel(const std::string &text) = 0;
  // The recording file to open; none when the user cancels.
  virtual std::optional<std::string> OpenFileName() = 0;
  // The bitmap file of View Frame Bitmap Save; none when the user cancels.
  virtual std::optional<std::string> SaveBitmapName() = 0;
  // The folder of All Frame Bmp Save; empty when the user cancels.
  virtual std::string ChooseOutputFolder() = 0;
  // The option dialog on the settings; true when confirmed with OK.
  virtual bool RunOptionDialog(CZOROptions &settings) = 0;
};

// Where the main frame's outside effects go; tests pass their own.
struct ViewerPorts {
  std::string iniPath;       // empty: ZORView.ini beside the program
  std::string pluginFolder;  // empty: "plg" beside the program
  std::string recentFilesPath;  // empty: RecentFilesPath()
  std::string viewOnlyMappingName = "SharedViewOnly";
  std::string viewMappingName = "SharedView";
  std::string monitorRecordingMappingName = "SharedMonr";
  bool reachableByTitle = true;  // other processes find the window by its title "ZORView"
  CMessageBoxPort *boxes = nullptr;
  CViewerDialogs *dialogs = nullptr;
  formats::LocalClock clock = formats::LocalNow;
  unsigned decoderThreads = 0;  // 0: one per processor
};

class CMainFrame : public QMainWindow, public CViewHost, public plat::MessageTarget {
public:
  static constexpr std::uint64_t kMaxFileBytes = 0x1000003C;
  static constexpr std::uint64_t kMaxRecordingBytes = 0x10000000;

  explicit CMainFrame(ViewerPorts ports = {});
  ~CMainFrame() override;

  HWND Handle() const { return hwnd_; }
  CZORViewView *View() const { return view_; }
  CPluginControl &Plugins() { return plugins_; }
  CPluginDraw &OverlayDraw() { return overlay_; }
  QAction *Action(int command) const;
  QString PaneText(int pane) const;
  bool MappingsOk() const { return viewOnlyMapping_.IsOpen() && viewMapping_.IsOpen(); }
  int RecordingKindHeld() const { return recordingKind_; }
  std::uint64_t RecordingBytes() const { return recordingBytes_; }
  std::size_t PublishedBytes() const { return publishedBytes_; }
  const std::string &RecordingPath() const { return recordingPath_; }
  CColorBarDialog *ColorBar() const { return colorBar_; }
  // The newest Jump dialog bound to the decoder shown now, or null.
  CJumpToDialog *LastJumpDialog() const { return jumpDialogs_.empty() ? nullptr : jumpDialogs_.back().data(); }
  CDatInfoDialog *LastDatInfoDialog() const { return datInfoDialog_; }
  // The Run place of the tool bar: true while it shows Run.
  bool RunButtonShowsRun() const;

  // File Open with the chosen path; false when the file was not read.
  bool OpenRecordingFile(const std::string &path);
  // WM_VIEW_RECORDING: a recording of `bytes` bytes in "SharedMonr", of picture type `pictureType`.
  void OnViewRecording(WPARAM bytes, LPARAM pictureType);
  // Decodes what "SharedViewOnly" (or the file, for the kinds read by path) holds and shows it.
  bool AnalyzeSharedData();
  void OnFileOpen();
  void OnOption();
  void OnPluginCommand(int command);
  void SetStatusText(const char *text);

  // CViewHost
  void SetStatusPanes(const std::string &text, double zoom, int width, int height) override;
  void ClearStatusPanes();  // empties panes 0, 1 and 2
  void SetRunButton(int flag) override;
  void EnableStopItem(bool enabled) override;
  void PublishFrame(const CFrameInfo &frame, bool notify, int newFrameFlag, int frameIndex) override;
  void UpdateColorBar(int x, int y, const CRGB &rgb, const CYUV &yuv) override;
  void NotifyPixelOffset(int offset) override;
  void NotifyRightClick(int frameIndex, int clientX, int clientY) override;
  const CPluginDraw *Overlay() const override { return &overlay_; }

  // plat::MessageTarget: the hand-over, the plug-ins' requests and the raise of a second start.
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // WM_PLG_SNAPSHOT: the current frame into "BmpSnapShot"; false when nothing was written.
  bool SaveSnapshot();
  // All Frame Bmp Save and View Frame Bitmap Save; the number of files written.
  int OnAllFrameBmpSave();
  bool OnViewFrameBitmapSave();
  void OnJumpTo();
  void OnDatInformation();
  void OnColorBar();
  void OnAbout();
  // The About box: the program's icon, its version and what it is.
  std::unique_ptr<QDialog> MakeAboutDialog();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  CMessageBoxPort &Boxes() const { return ports_.boxes != nullptr ? *ports_.boxes : DefaultMessageBoxes(); }
  CViewerDialogs &Dialogs() const { return *dialogs_; }
  QAction *AddCommand(QMenu *menu, int command, const char *text, const QKeySequence &key = {});
  void BuildMenusAndToolBar();
  void BuildPluginMenu();
  void RestorePlacement();
  void SavePlacement();
  bool ReadIntoViewOnly(const std::string &path);
  void RunPendingHandOver();
  // Dialogs bound to the decoder that is about to go.
  void CloseDecoderDialogs();
  void AddRecentFile(const std::string &path);

  ViewerPorts ports_;
  std::unique_ptr<CViewerDialogs> ownDialogs_;
  CViewerDialogs *dialogs_ = nullptr;
  CPluginControl plugins_;
  CPluginDraw overlay_;
  std::string recordingPath_;
  std::string iniPath_;
  int recordingKind_ = 1;
  plat::NamedMapping viewOnlyMapping_;
  plat::NamedMapping viewMapping_;
  std::uint64_t recordingBytes_ = 0;
  std::size_t publishedBytes_ = 0;
  HWND hwnd_ = nullptr;

  CZORViewView *view_ = nullptr;
  QToolBar *toolBar_ = nullptr;
  QAction *runPlace_ = nullptr;  // the tool bar's Run / Stop button
  QMenu *pluginMenu_ = nullptr;
  std::array<QLabel *, 3> panes_{};
  bool placementSaved_ = false;
  // The last dialog of each kind; a Jump dialog follows the decoder it was bound to, so every open
  // one is closed before that decoder goes.
  QPointer<CColorBarDialog> colorBar_;
  QPointer<CDatInfoDialog> datInfoDialog_;
  std::vector<QPointer<CJumpToDialog>> jumpDialogs_;  // oldest first

  // A load shows message boxes, whose event loop may deliver another hand-over: it waits its turn.
  bool loading_ = false;
  std::optional<std::pair<WPARAM, LPARAM>> pendingHandOver_;
};

}  // namespace zorview
