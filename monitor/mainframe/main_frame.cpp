// ZORMon's main window: creation and teardown, menus, tool bar, status panes, timers and requests.
#include "main_frame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include "about_dialog.h"
#include "board_select.h"
#include "common/common_helpers.h"
#include "platform/module.h"
#include "plugin_menu.h"
#include "recording_dialog.h"
#include "recording_messages.h"
#include "tool_icons.h"
#include "widgets/color_bar_dialog.h"
#include "widgets/command_actions.h"

namespace {

// Drives the monitor's main window: commands and timers arrive on the user-interface thread and
// are passed to the run, recording, update and plug-in objects that the frame holds. During a run
// the capture thread queues a draw step, the step paints or publishes the newest frame, and
// AfterDraw then lets the next frame be fetched. The flag monitoring_ and the recording state
// decide which commands are enabled or refused. Option and Monitoring & Save stop the run and
// close the information dialog first, and put both back afterwards. Teardown ends the timers and
// threads before the mappings are closed.
constexpr int kDefaultWindowSize = 400;
constexpr int kStatusPeriodMs = 500;
constexpr int kDrawBackupPeriodMs = 50;
constexpr int kSnapshotRetries = 10;
constexpr int kInfoPeriodMs = 300;
// The status panes' least widths, and the room around a pane's text.
constexpr std::array<int, 5> kPaneWidths{0, 100, 100, 50, 50};
constexpr int kPanePadding = 8;

// Falls back to the system's sleep when the ports bring none, so the users of the reference need
// no null test of their own.
CSleepPort &SleepOf(const MainFramePorts &ports) {
  return ports.sleep != nullptr ? *ports.sleep : SystemSleep();
}

zormon::RecordingPorts RecordingPortsOf(const MainFramePorts &ports) {
  zormon::RecordingPorts recording;
  recording.sleep = &SleepOf(ports);
  recording.mappingName = ports.recordingMappingName;
  return recording;
}

// The tool bar's buttons in their order, with the tool tip of each.
struct ToolButton {
  int command;
  const char *tip;
};

// The build loop looks up the action of each command here and uses it at once, so a new row needs
// its command added in BuildMenusAndToolBar before that loop. The array size must match the rows:
// a missing row would be filled with command 0 and a null tip.
constexpr std::array<ToolButton, 19> kToolButtons{{
    {ID_OPTION, "Option"},
    {ID_FIRMWARE_UPDATE, "Fimeware Update"},
    {ID_FPGA_UPDATE, "FPGA Update"},
    {ID_ZOOM_UP, "Zoom Up"},
    {ID_ZOOM_DOWN, "Zoom Down"},
    {ID_MONITORING_INFO, "Monitoring Infomation"},
    {ID_COLOR_BAR, "Color Bar"},
    {ID_MONITORING_START, "Monitoring Start"},
    {ID_MONITORING_STOP, "Monitoring Stop"},
    {ID_RECORDING_VIEW, "Recording && View"},
    {ID_RECORDING_SAVE, "Recording and Save"},
    {ID_FRAME_RECORDING_VIEW, "1Frame Recording and View"},
    {ID_FRAME_RECORDING_SAVE, "1Frame Recording and Save"},
    {ID_BITMAP_SAVE, "Bitmap Save"},
    {ID_PLL_UPDATE, "PLL Update"},
    {ID_PLL_TEMPORARY_UPDATE, "PLL Temporary Update"},
    {ID_APP_ABOUT, "About ZORMon"},
    {ID_APP_EXIT, "Exit"},
    {ID_HELP_INDEX, "Index"},
}};

}  // namespace

// Lists for each pane the texts used to measure it, from which the constructor takes the pane's
// width. The eights fill the number fields with digits, so "8888 x 8888 " makes room for sizes of
// up to four digits a side.
std::array<std::vector<std::string>, 5> StatusPaneSamples() {
  std::vector<std::string> zooms;
  // Follows the same doubling as ZoomUp. Multiplying a double by two adds no rounding error, so
  // the comparison with the greatest zoom stays exact.
  for (double zoom = CZOROptions::kMinZoom; zoom <= CZOROptions::kMaxZoom; zoom *= 2)
    zooms.push_back(ZoomText(zoom));
  return {{{std::string(kTextMonitoring), std::string(zormon::kPaneRecording),
            std::string(zormon::kPaneRecordingCompleted), kTextMonitorErrorStatus},
           {FrameSizeText(8888, 8888)},
           {FrameRateText(888.88, 888.88)},
           zooms,
           {"GDI"}}};
}

// Builds the parts so that each finds what it refers to: settings and board layer, then recording,
// run, requests and updates, then view, menus and timers, and at the end the shared memory and the
// plug-ins. Members are initialised in the order of their declaration, and the later initialisers
// read ports_, settings_ and board_, so these must stay declared ahead of recording_.
CMainFrame::CMainFrame(MainFramePorts ports)
    : ports_(std::move(ports)),
      settings_(ports_.settingsDirectory.empty() ? std::make_unique<CZOROptions>()
                                                 : std::make_unique<CZOROptions>(ports_.settingsDirectory)),
      plugins_(kHostKindMonitor),
      board_(std::make_unique<CZorUsbControl>(*ports_.library, SleepOf(ports_))),
      recording_(*this, *board_, *settings_, recordingData_, RecordingPortsOf(ports_)) {
  CMessageBoxPort &boxes = Boxes();
  CSleepPort &sleep = SleepOf(ports_);
  monitor_ = std::make_unique<CLiveMonitor>(*board_, store_, *settings_, boxes, ports_.clock, sleep);
  requests_ = std::make_unique<CMonitorPluginRequests>(*this, *settings_, plugins_, overlay_, boxes);
  zormon::UpdatePorts updatePorts;
  updatePorts.boxes = &boxes;
  updatePorts.sleep = &sleep;
  // A chooser in the ports takes the place of the file dialog. A cancelled file dialog gives an
  // empty path, which becomes "no value" here.
  updatePorts.chooseFile = [this](const std::string &title, const std::string &filter) -> std::optional<std::string> {
    if (ports_.chooseUpdateFile) return ports_.chooseUpdateFile(title, filter);
    const QString path = QFileDialog::getOpenFileName(this, QString::fromUtf8(title), QString(),
                                                      QString::fromStdString(filter));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
  };
  // Qt keeps override cursors on a stack, so each call with true needs one with false, or the wait
  // cursor stays.
  updatePorts.waitCursor = [](bool on) {
    if (on)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  updates_ = std::make_unique<zormon::CUpdateCommands>(*board_, std::move(updatePorts));
  plugins_.SetMappingName(ports_.pluginMappingName);

  view_ = new CZORMonView(this);
  setCentralWidget(view_);
  // The view works with the addresses of the frame's own members, so these must not be replaced
  // while it draws. The callback reports each shown frame to the run, which computes the measured
  // rate from the intervals between them.
  view_->SetContext({&store_, &plugins_, &overlay_, &pluginMapping_, &settings_->Rgb565ByteSwap,
                     &settings_->Display, [this] { monitor_->RecordFrameShown(); }});
  view_->SetZoom(settings_->Zoom);

  BuildMenusAndToolBar();
  const std::array<std::vector<std::string>, 5> samples = StatusPaneSamples();
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    panes_[i] = new QLabel(this);
    // Each pane is as wide as its longest text, so no text is cut or runs into the next pane.
    int width = 0;
    for (const std::string &text : samples[i])
      width = std::max(width, panes_[i]->fontMetrics().horizontalAdvance(QString::fromStdString(text)));
    // With a least width of 100, a longest text of 90 pixels leaves the pane at 100, since 90 + 8
    // is less, while one of 110 pixels widens it to 118.
    panes_[i]->setMinimumWidth(std::max(kPaneWidths[i], width + kPanePadding));
    // Pane 0 takes the spare width on the left. The others are permanent widgets on the right,
    // which Qt's temporary status messages do not cover.
    if (i == 0)
      statusBar()->addWidget(panes_[i], 1);
    else
      statusBar()->addPermanentWidget(panes_[i]);
  }
  setWindowTitle("ZORMon");
  // Wide enough for the whole tool bar.
  resize(std::max(kDefaultWindowSize, toolBar_->sizeHint().width()), kDefaultWindowSize);

  // The capture thread wakes the draw step for each frame; the timer only backs it up.
  monitor_->SetWake([this] {
    // The wake call comes from the capture thread, while widgets may be touched on the
    // user-interface thread only, so the draw step is posted as a queued call. It is bound to this
    // window, and Qt drops it if the window is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { OnDrawTimer(); }, Qt::QueuedConnection);
  });
  // The draw and status timers are only prepared here; StartTimers sets them going once a run has
  // started.
  drawTimer_ = new QTimer(this);
  drawTimer_->setInterval(kDrawBackupPeriodMs);
  connect(drawTimer_, &QTimer::timeout, this, [this] { OnDrawTimer(); });
  statusTimer_ = new QTimer(this);
  statusTimer_->setInterval(kStatusPeriodMs);
  connect(statusTimer_, &QTimer::timeout, this, [this] { OnStatusTimer(); });

  infoTimer_ = new QTimer(this);
  infoTimer_->setInterval(kInfoPeriodMs);
  connect(infoTimer_, &QTimer::timeout, this, [this] { OnInfoTimer(); });
  // Lends the settings the address of the frame's status copy, which ReadBoardForDialogs
  // refreshes. The destructor sets the pointer back to null before the copy goes.
  settings_->status = &infoStatus_;

  // Must come before the plug-ins are loaded, because they are given this handle.
  hwnd_ = plat::RegisterWindow(this, this, "ZORMon");

  if (!CreateMappings(settings_->DisplayMemorySizeMByte, settings_->SharedMemorySizeMByte)) {
    boxes.ShowExclamation(kTextSharedMemoryFailed);
    // The event loop is not running yet inside the constructor, so the close is put off until it
    // is. No plug-ins are loaded in this case.
    QTimer::singleShot(0, this, &QWidget::close);
  } else {
    if (ports_.pluginFolder.empty())
      plugins_.LoadPlugins("plg", hwnd_);
    else
      plugins_.LoadPluginsFrom(ports_.pluginFolder, hwnd_);
  }
  BuildPluginMenu();
  RestorePlacement();
  UpdateCommandStates();
}

// Detaches callbacks first, then stops the timers, then ends the two threads, and closes the
// mappings last. A change of this order could let a late callback, tick or thread reach a part
// that is already gone.
CMainFrame::~CMainFrame() {
  // The Color Bar goes with the view and must not report back to a frame that is going.
  if (colorBar_ != nullptr) colorBar_->onDestroyed = nullptr;
  infoTimer_->stop();
  // The dialog's destroyed handler still uses the timer, the actions and the board. It is deleted
  // here, while they exist, rather than later as a child of the window.
  if (infoDialog_ != nullptr) delete infoDialog_.data();
  settings_->status = nullptr;
  drawTimer_->stop();
  statusTimer_->stop();
  for (auto &[id, timer] : recordingTimers_) timer->stop();
  // Joins the capture thread, which uses the board and the store. Without a run it returns at
  // once.
  monitor_->Stop();
  // The recording thread uses the board layer; it ends before anything of the board goes.
  recording_.StopRecordingThread();
  if (hwnd_ != nullptr) plat::UnregisterWindow(hwnd_);
  // Serves a window that goes without a close event; once a close has saved the placement, this
  // call changes nothing.
  SavePlacement();
  recordingMapping_.Close();
  pluginMapping_.Close();
}

// Makes an action that Action() can later find by its command number. With a null menu the command
// exists without a menu item, as the update commands do.
QAction *CMainFrame::AddCommand(QMenu *menu, int command, const char *text, const QKeySequence &key,
                                bool enabled) {
  QAction *action = AddCommandAction(*this, menu, command, text, key);
  action->setEnabled(enabled);
  return action;
}

QAction *CMainFrame::Action(int command) const { return CommandAction(*this, command); }

// Creates the commands first and the tool bar after them, because the tool bar takes its actions
// by command number. The enabled flags given here are only starting values; the constructor ends
// with UpdateCommandStates, which sets those that depend on the run.
void CMainFrame::BuildMenusAndToolBar() {
  QMenu *file = menuBar()->addMenu("&File");
  connect(AddCommand(file, ID_OPTION, "Option\tF12", Qt::Key_F12, true), &QAction::triggered, this,
          &CMainFrame::OnOption);
  file->addSeparator();
  connect(AddCommand(file, ID_APP_EXIT, "Exit", {}, true), &QAction::triggered, this, &QWidget::close);

  QMenu *view = menuBar()->addMenu("&View");
  connect(AddCommand(view, ID_ZOOM_UP, "Zoom Up\tF4", Qt::Key_F4, true), &QAction::triggered, this,
          &CMainFrame::OnZoomUp);
  connect(AddCommand(view, ID_ZOOM_DOWN, "Zoom Down\tF5", Qt::Key_F5, true), &QAction::triggered, this,
          &CMainFrame::OnZoomDown);
  QAction *infoItem = AddCommand(view, ID_MONITORING_INFO, "Monitoring Infomation\tF11", Qt::Key_F11, true);
  infoItem->setCheckable(true);
  // Qt flips the mark of a checkable action before it emits triggered. The handler therefore puts
  // the real state back first, so a command refused during a recording leaves the mark right.
  connect(infoItem, &QAction::triggered, this, [this, infoItem] {
    // The item shows whether the dialog is open; the command decides.
    infoItem->setChecked(IsInfoDialogOpen());
    OnMonitoringInfo();
  });
  QAction *colorBar = AddCommand(view, ID_COLOR_BAR, "Color Bar", {}, true);
  colorBar->setCheckable(true);
  connect(colorBar, &QAction::triggered, this, &CMainFrame::OnColorBar);
  view->addSeparator();
  QAction *toolBarItem = AddCommand(view, ID_VIEW_TOOLBAR, "Tool Bar", {}, true);
  QAction *statusItem = AddCommand(view, ID_VIEW_STATUS_BAR, "Status Bar", {}, true);
  toolBarItem->setCheckable(true);
  toolBarItem->setChecked(true);
  statusItem->setCheckable(true);
  statusItem->setChecked(true);
  view->addSeparator();
  connect(AddCommand(view, ID_BOARD_SELECT, "Board Select ...", {}, true), &QAction::triggered, this,
          &CMainFrame::OnBoardSelect);

  QMenu *run = menuBar()->addMenu("&Monitoring");
  connect(AddCommand(run, ID_MONITORING_START, "Monitoring Start\tF2", Qt::Key_F2, true), &QAction::triggered,
          this, &CMainFrame::MonitoringStart);
  connect(AddCommand(run, ID_MONITORING_STOP, "Monitoring Stop\tF3", Qt::Key_F3, false), &QAction::triggered,
          this, &CMainFrame::MonitoringStop);
  run->addSeparator();
  // One handler serves all recording commands. The number is captured by value because the
  // parameter is gone by the time the action is triggered.
  const auto recordingCommand = [&](QMenu *menu, int command, const char *text, const QKeySequence &key,
                                    bool enabled) {
    connect(AddCommand(menu, command, text, key, enabled), &QAction::triggered, this,
            [this, command] { OnRecordingCommand(command); });
  };
  recordingCommand(run, ID_RECORDING_VIEW, "Recording && View\tF6", Qt::Key_F6, true);
  recordingCommand(run, ID_RECORDING_SAVE, "Recording && Save\tF7", Qt::Key_F7, true);
  recordingCommand(run, ID_FRAME_RECORDING_VIEW, "1Frame Recording && View\tF8", Qt::Key_F8, true);
  recordingCommand(run, ID_FRAME_RECORDING_SAVE, "1Frame Recording && Save\tF9", Qt::Key_F9, true);
  // The frame recording has no menu item, key or button, and stays disabled.
  recordingCommand(nullptr, zormon::kCmdFrameRecording, "Frame Recording", {}, false);
  connect(AddCommand(run, ID_MONITORING_SAVE, "Monitoring && Save", {}, true), &QAction::triggered, this,
          &CMainFrame::OnMonitoringSave);
  run->addSeparator();
  connect(AddCommand(run, ID_BITMAP_SAVE, "Bitmap Save\tF10", Qt::Key_F10, true), &QAction::triggered, this,
          &CMainFrame::OnBitmapSave);

  // Stays empty for now; BuildPluginMenu fills it once the plug-ins have been loaded.
  pluginMenu_ = menuBar()->addMenu("PLUGIN (&P)");

  QMenu *help = menuBar()->addMenu("&Help");
  AddCommand(help, ID_HELP_INDEX, "Index\tF1", Qt::Key_F1, false);
  connect(AddCommand(help, ID_APP_ABOUT, "About ZORMon", {}, true), &QAction::triggered, this,
          &CMainFrame::OnAbout);

  // The update commands are on the tool bar only.
  for (int command : {ID_FIRMWARE_UPDATE, ID_FPGA_UPDATE, ID_PLL_UPDATE, ID_PLL_TEMPORARY_UPDATE})
    connect(AddCommand(nullptr, command, zormon::FindUpdateCommand(command)->name, {}, true), &QAction::triggered,
            this, [this, command] { OnUpdateCommand(command); });

  toolBar_ = addToolBar("Tool Bar");
  toolBar_->setObjectName("ToolBar");
  toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolBar_->setIconSize(QSize(24, 24));
  for (const ToolButton &button : kToolButtons) {
    QAction *action = Action(button.command);
    action->setIcon(ToolBarIcon(button.command));
    action->setToolTip(QString::fromUtf8(button.tip));
    // Each place is an action of its own that only triggers the command. Hiding it leaves the menu
    // item and its key alone, but it does not follow the command's enabled state, so
    // UpdateCommandStates has to set both.
    if (button.command == ID_MONITORING_START || button.command == ID_MONITORING_STOP) {
      // Start and Stop share one place on the tool bar; the menu keeps both items.
      QAction *place = toolBar_->addAction(action->icon(), action->toolTip(), action, &QAction::trigger);
      (button.command == ID_MONITORING_START ? toolStart_ : toolStop_) = place;
    } else {
      toolBar_->addAction(action);
    }
  }
  // Connected to toggled rather than triggered, so a mark changed by code moves the bar as well.
  connect(toolBarItem, &QAction::toggled, toolBar_, &QWidget::setVisible);
  connect(statusItem, &QAction::toggled, statusBar(), &QWidget::setVisible);

  // Ctrl+C copies the picture.
  auto *copy = new QAction(this);
  copy->setShortcut(QKeySequence::Copy);
  connect(copy, &QAction::triggered, this, [this] { CopyPictureToClipboard(); });
  // The action is in no menu, and its key works only because the window itself holds it.
  addAction(copy);
}

// Builds the menu anew from the plug-ins. The menu owns the actions it made, so clear() deletes
// the old ones together with their connections.
void CMainFrame::BuildPluginMenu() {
  pluginMenu_->clear();
  for (const PluginMenuItem &item : MonitorPluginMenu(plugins_)) {
    QAction *action = pluginMenu_->addAction(QString::fromStdString(item.text));
    action->setEnabled(item.enabled);
    // Copied out because the item is gone when the action is triggered.
    const int command = item.command;
    connect(action, &QAction::triggered, this, [this, command] { OnPluginCommand(plugins_, command); });
  }
}

// Derives the states from monitoring_ and the recording state, so it must run after a change of
// either. Idle gives Start enabled and Stop disabled, a run gives the reverse, and a recording
// disables both. Which of the two tool bar places is visible depends on monitoring_ alone.
void CMainFrame::UpdateCommandStates() {
  const bool recording = recording_.IsRecording();
  const bool idle = !monitoring_ && !recording;
  // Option and Monitoring Information answer a recording with their message.
  // Start, the updates and Board Select follow the run; the Stop button takes the place of Start.
  Action(ID_MONITORING_START)->setEnabled(idle);
  for (int command : {ID_FIRMWARE_UPDATE, ID_FPGA_UPDATE, ID_PLL_UPDATE, ID_BOARD_SELECT})
    Action(command)->setEnabled(idle);
  // A board of model 6 takes no temporary PLL setting.
  Action(ID_PLL_TEMPORARY_UPDATE)->setEnabled(idle && board_->Status().boardInfo.model != 6);
  Action(ID_MONITORING_STOP)->setEnabled(monitoring_ && !recording);
  // Monitoring & Save opens the board itself, which a recording holds.
  Action(ID_MONITORING_SAVE)->setEnabled(!recording);
  toolStart_->setEnabled(idle);
  toolStop_->setEnabled(monitoring_ && !recording);
  toolStart_->setVisible(!monitoring_);
  toolStop_->setVisible(monitoring_);
}

// A number outside 0 to 4 throws std::out_of_range; a negative one becomes a huge index through
// the cast and throws too.
QString CMainFrame::PaneText(int pane) const { return panes_.at(static_cast<std::size_t>(pane))->text(); }

void CMainFrame::SetStatusPanes(const std::array<std::string, 5> &texts) {
  for (std::size_t i = 0; i < panes_.size(); ++i) panes_[i]->setText(QString::fromStdString(texts[i]));
}

// The last pane is left out and keeps its text until SetStatusPanes writes all five again.
void CMainFrame::ClearStatusPanes() {
  for (std::size_t i = 0; i < 4; ++i) panes_[i]->clear();
}

void CMainFrame::StartTimers() {
  drawTimer_->start();
  statusTimer_->start();
}

void CMainFrame::StopTimers() {
  drawTimer_->stop();
  statusTimer_->stop();
}

// Starts a run, or only repeats the notice to the plug-ins when one is already going. When the
// start fails, the monitor has already shown its message, and the window's state, timers and panes
// stay as they were.
void CMainFrame::MonitoringStart() {
  CMessageBoxPort &boxes = Boxes();
  if (recording_.IsRecording()) {
    boxes.ShowExclamation(kTextRecordingRefusesMonitor);
    return;
  }
  if (monitoring_) {
    plugins_.NotifyMonitoringStarted();
    return;
  }
  // The information dialog keeps the board open for its reads when a start fails or a run stops.
  if (!monitor_->Start(IsInfoDialogOpen())) return;
  // Set before the timers start, because the draw and status steps return at once while it is
  // false.
  monitoring_ = true;
  started_ = true;
  StartTimers();
  UpdateCommandStates();
  plugins_.NotifyMonitoringStarted();
  view_->SetZoom(settings_->Zoom);
  const CutOutRect &cut = monitor_->StartCutOut();
  // The first status tick comes only after 500 ms, so until then the panes show the size of the
  // cut-out and rates of zero.
  SetStatusPanes({std::string(kTextMonitoring), FrameSizeText(cut.width, cut.height), FrameRateText(0, 0),
                  ZoomText(settings_->Zoom), std::string()});
}

// Ends the run unless there is none or a recording is going. The plug-ins get the stop notice in
// each case, even when nothing was stopped.
void CMainFrame::MonitoringStop() {
  if (monitoring_ && !recording_.IsRecording()) {
    if (!pluginDrawMode_) view_->DrawNewestFrame();
    // Cleared before the thread is joined, so a draw step that the capture thread has already
    // queued finds no run and returns.
    monitoring_ = false;
    StopTimers();
    monitor_->Stop(IsInfoDialogOpen());
    ClearStatusPanes();
    UpdateCommandStates();
  }
  plugins_.NotifyMonitoringStopped();
}

// Runs for each wake of the capture thread and each backup tick. AfterDraw has to follow the
// drawing, because it lets the capture thread fetch the next frame. In plug-in draw mode the frame
// is only published, not painted.
void CMainFrame::OnDrawTimer() {
  if (!monitoring_) return;
  if (pluginDrawMode_)
    view_->PublishOnly();
  else
    view_->DrawNewestFrame();
  const DrawTick tick = monitor_->AfterDraw();
  if (tick.stop) MonitoringStop();
  // The notice carries true when either side differs: with 640 x 480 expected, a frame of 640 x
  // 240 gives true. The frame size is still read from the view after the run has been stopped.
  if (tick.requestedFrameShown)
    plugins_.NotifySizeChanged(view_->FrameWidth() != expectedWidth_ ||
                               view_->FrameHeight() != expectedHeight_);
}

void CMainFrame::OnStatusTimer() {
  if (!monitoring_) return;
  const StatusTick tick = monitor_->Status(view_->FrameWidth(), view_->FrameHeight(), view_->Zoom());
  if (tick.stop) {
    MonitoringStop();
    // Shown after the stop, so the run's timers are already at rest while the box is open.
    if (tick.showMessage) Boxes().ShowExclamation(kTextMonitorUnexpected);
  }
  // Written after the stop, which clears the panes, so an error text for pane 0 is not wiped out
  // again.
  SetStatusPanes(tick.panes);
}

// The zoom is kept in the settings, from which MonitoringStart hands it to the view again. The
// pane is written here because no status tick comes without a run. At 64 the command changes
// nothing, as ZoomUp doubles only up to 32.
void CMainFrame::OnZoomUp() {
  settings_->Zoom = ZoomUp(settings_->Zoom);
  view_->SetZoom(settings_->Zoom);
  panes_[3]->setText(QString::fromStdString(ZoomText(settings_->Zoom)));
}

// The mirror of OnZoomUp: 0.125 is still halved to 0.0625, and from there the zoom stays.
void CMainFrame::OnZoomDown() {
  settings_->Zoom = ZoomDown(settings_->Zoom);
  view_->SetZoom(settings_->Zoom);
  panes_[3]->setText(QString::fromStdString(ZoomText(settings_->Zoom)));
}

// Holds a frame, converts it to a bitmap in memory, releases it and only then turns to the
// clipboard. False means that the clipboard was left alone and a message was shown.
bool CMainFrame::CopyPictureToClipboard() {
  CMessageBoxPort &boxes = Boxes();
  CFrameData *frame = store_.HoldForSnapshot();
  // Up to ten more tries, 10 ms apart, and only during a run, since no new frame would come
  // otherwise. The loop keeps the event loop from running, so it does the draw step itself to let
  // the capture thread go on. If that step stops the run, monitoring_ turns false and the tries
  // end.
  for (int retry = 0; frame == nullptr && monitoring_ && retry < kSnapshotRetries; ++retry) {
    QThread::msleep(10);
    OnDrawTimer();
    frame = store_.HoldForSnapshot();
  }
  if (frame == nullptr) {
    boxes.ShowExclamation(kTextNoFrameToSave);
    return false;
  }
  // The clipboard gets a whole bitmap file: "image/bmp" is how Linux programs exchange a DIB.
  QByteArray bmp(static_cast<qsizetype>(frame->DibBytes(true, true)), '\0');
  const bool ok = frame->ConvertToDib(
      std::span(reinterpret_cast<std::uint8_t *>(bmp.data()), static_cast<std::size_t>(bmp.size())), true,
      true);
  // Released before the result is tested, so a failed conversion does not leave the frame held.
  store_.ReleaseHeld();
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (!ok || clipboard == nullptr) {
    boxes.ShowExclamation(kTextNoFrameToSave);
    return false;
  }
  auto *data = new QMimeData;
  data->setData("image/bmp", bmp);
  // The decoded image goes along with the file's bytes, so Qt can offer the picture in other image
  // formats too.
  data->setImageData(QImage::fromData(bmp, "BMP"));
  // The clipboard takes ownership of the data object, so it is not deleted here.
  clipboard->setMimeData(data);
  return true;
}

bool CMainFrame::SaveNewestBitmap(const std::string &path) {
  return recording_.SaveNewestBitmap(store_, path);
}

bool CMainFrame::SaveNewestRawFrame(const std::string &path) {
  return recording_.SaveNewestRawFrame(store_, path);
}

// Writes the frame to a temporary file before asking for a name, so the saved picture is that of
// the moment of the command, however long the dialog stays open.
void CMainFrame::OnBitmapSave() {
  if (!SaveNewestBitmap(kBitmapTempFile)) return;
  StopTimers();
  const QString path =
      QFileDialog::getSaveFileName(this, QString::fromUtf8(kTextSaveAs), QString(), "Bitmap File (*.bmp)");
  if (!path.isEmpty()) {
    // "shot" becomes "shot.bmp", while "shot.BMP" is kept as it is.
    QString target = path.endsWith(".bmp", Qt::CaseInsensitive) ? path : path + ".bmp";
    // QFile::copy does not overwrite an existing file, so the old one has to go first.
    QFile::remove(target);
    QFile::copy(kBitmapTempFile, target);
  }
  QFile::remove(kBitmapTempFile);
  // The state is asked for again because the run may have ended while the dialog was open.
  if (monitoring_) StartTimers();
}

// The command may have started or ended a recording, so the states are derived again afterwards.
void CMainFrame::OnRecordingCommand(int command) {
  recording_.OnCommand(command);
  UpdateCommandStates();
}

// Makes the plug-in mapping and then the recording mapping, and succeeds only if both calls return
// 1. If the second fails, the first stays open, so a caller that tries again must close both
// before.
bool CMainFrame::CreateMappings(int displayMByte, int sharedMByte) {
  CMessageBoxPort &boxes = Boxes();
  // Shifting by 20 turns MByte into bytes: 4 becomes 4194304. The result must fit an int, which
  // holds up to 2047 MByte.
  const int displayBytes = static_cast<int>(std::size_t(displayMByte) << 20);
  const int sharedBytes = static_cast<int>(std::size_t(sharedMByte) << 20);
  return CreateSharedMemory(pluginMapping_, displayBytes, ports_.pluginMappingName, boxes) == 1 &&
         CreateSharedMemory(recordingMapping_, sharedBytes, ports_.recordingMappingName, boxes) == 1;
}

// Refreshes infoStatus_ and, if the status read succeeds, pll_. During a run it uses the board the
// run has open; otherwise it opens the board and closes it again, also one that it found open.
// When the board cannot be opened, infoStatus_ keeps its earlier content; after a failed status
// read it is still copied, and the result is false.
bool CMainFrame::ReadBoardForDialogs() {
  const bool openHere = !monitoring_;
  // A board that a stopped run left open for the information dialog is already ours.
  if (openHere && !board_->Open() && board_->LastResult() != ZORUSB20_RET_ERROR_DOUBLE_OPEN) {
    board_->Close();
    return false;
  }
  // The model decides whether the status read takes the MIPI receiver's values too: read it first,
  // since the window may not have seen this board yet.
  board_->ReadBoardInfo();
  board_->SetMipiBoard(board_->Status().boardInfo.model == 6);
  bool ok = board_->ReadStatus(false);
  if (ok) board_->ReadPllInfo(pll_.kind, pll_.kHz);
  if (openHere) board_->Close();
  infoStatus_ = board_->Status();
  return ok;
}

// Reads the board, stops a run, shows the option dialog for the board's model and applies an
// accepted result. The run and the information dialog come back whether the dialog was accepted,
// cancelled or never shown because the read failed.
void CMainFrame::OnOption() {
  if (recording_.IsRecording()) return ShowMessage(zormon::kMsgOptionWhileRecording);
  const bool reopenInfo = IsInfoDialogOpen();
  // With the dialog gone, the MonitoringStop below no longer keeps the board open for it and
  // closes the board.
  if (reopenInfo) CloseInfoDialog();
  const bool ok = ReadBoardForDialogs();
  // Noted before the stop, which clears monitoring_.
  const bool restartMonitoring = monitoring_;
  if (restartMonitoring) MonitoringStop();
  // The run starts first, so OpenInfoDialog then reads through the run's open board instead of
  // opening and closing it itself.
  const auto restore = [&] {
    if (restartMonitoring) MonitoringStart();
    if (reopenInfo) OpenInfoDialog();
  };
  if (!ok) {
    ShowMessage(zormon::kMsgHardwareSettingUnreadable);
    return restore();
  }
  std::unique_ptr<zormon::COptionDialogBase> dialog;
  if (infoStatus_.boardInfo.model == 9)
    dialog = std::make_unique<zormon::CZOR09OptionDialog>(*settings_, this, &Boxes());
  else
    dialog = std::make_unique<zormon::CDRU06OptionDialog>(*settings_, this, &Boxes());
  const bool accepted =
      ports_.optionDialog ? ports_.optionDialog(*dialog) : dialog->exec() == QDialog::Accepted;
  dialog.reset();
  if (accepted) ApplyOptionResult();
  restore();
}

// Brings the shared memory in line with the accepted settings and then informs the plug-ins. The
// mappings come first, so the sizes announced are those in use, also when the old ones had to be
// restored.
void CMainFrame::ApplyOptionResult() {
  const std::size_t displayBytes = std::size_t(settings_->DisplayMemorySizeMByte) << 20;
  const std::size_t sharedBytes = std::size_t(settings_->SharedMemorySizeMByte) << 20;
  // One changed size is enough to replace both mappings, because CreateMappings makes them as a
  // pair.
  if (displayBytes != pluginMapping_.Size() || sharedBytes != recordingMapping_.Size()) {
    // New mappings replace the old ones; when they cannot be made, the old sizes come back and stay.
    const int oldDisplay = static_cast<int>(pluginMapping_.Size() >> 20);
    const int oldShared = static_cast<int>(recordingMapping_.Size() >> 20);
    pluginMapping_.Close();
    recordingMapping_.Close();
    if (!CreateMappings(settings_->DisplayMemorySizeMByte, settings_->SharedMemorySizeMByte)) {
      // The first mapping may exist although the second failed, so both are closed before the old
      // sizes are tried again.
      pluginMapping_.Close();
      recordingMapping_.Close();
      settings_->DisplayMemorySizeMByte = oldDisplay;
      settings_->SharedMemorySizeMByte = oldShared;
      CreateMappings(oldDisplay, oldShared);
      Boxes().ShowExclamation(kTextSharedMemoryFailed);
    }
  }
  plugins_.NotifyMemorySizes(static_cast<unsigned>(pluginMapping_.Size()),
                             static_cast<unsigned>(recordingMapping_.Size()));
  const BoardStatus &status = infoStatus_.boardStatus;
  const CZOROptions::Rect &cut = settings_->CutOutSize;
  // An empty cut-out is announced as the whole camera picture: 1280 x 720 gives 0, 0, 1280, 720.
  // The last two values are the right and bottom edges, not a size. As a member, the rectangle
  // stays valid after this method returns.
  announcedCutout_ = cut.IsEmpty() ? PluginRect{0, 0, static_cast<std::int32_t>(status.cameraWidth),
                                                static_cast<std::int32_t>(status.cameraHeight)}
                                   : PluginRect{cut.left, cut.top, cut.right, cut.bottom};
  plugins_.NotifyCutout(&announcedCutout_);
  plugins_.NotifyDisplayFlag(settings_->Display ? 1 : 0);
}

void CMainFrame::OnMonitoringInfo() {
  if (recording_.IsRecording()) return ShowMessage(zormon::kMsgInfoWhileRecording);
  if (IsInfoDialogOpen())
    CloseInfoDialog();
  else
    OpenInfoDialog();
}

// Reads the board first, since the model found there selects the kind of dialog. If the read
// fails, the dialog opens with what infoStatus_ holds. The callback gives it the PLL values of the
// latest read each time it asks.
void CMainFrame::OpenInfoDialog() {
  if (IsInfoDialogOpen()) return;
  ReadBoardForDialogs();
  infoDialog_ = zormon::CreateMonitoringInfoDialog(infoStatus_.boardInfo.model, *settings_,
                                                   [this] { return pll_; }, this);
  ShareCommandKeys(*this, *infoDialog_);
  // Tied to the dialog's destruction, so the timer, the mark and the board are settled even when
  // the dialog did not go through CloseInfoDialog.
  connect(infoDialog_, &QObject::destroyed, this, [this] {
    infoTimer_->stop();
    Action(ID_MONITORING_INFO)->setChecked(false);
    // A board a stopped run kept open for the dialog is given back with it.
    if (!monitoring_) board_->Close();
  });
  Action(ID_MONITORING_INFO)->setChecked(true);
  infoDialog_->Update(monitoring_);
  infoDialog_->show();
  infoTimer_->start();
}

// The delete takes effect at once, so on return IsInfoDialogOpen-dependent steps such as a stop no
// longer keep the board for the dialog, and outside a run the board is closed.
void CMainFrame::CloseInfoDialog() {
  if (infoDialog_ != nullptr) delete infoDialog_.data();
  infoTimer_->stop();
  Action(ID_MONITORING_INFO)->setChecked(false);
}

// Refreshes the dialog every 300 ms. Outside a run each tick opens the board, reads it and closes
// it again through ReadBoardForDialogs.
void CMainFrame::OnInfoTimer() {
  if (infoDialog_ == nullptr) return infoTimer_->stop();
  // While monitoring, the status timer keeps the board's status current.
  if (monitoring_)
    infoStatus_ = board_->Status();
  else
    ReadBoardForDialogs();
  infoDialog_->Update(monitoring_);
}

// Gives up the board before the dialog opens, since the dialog works on the library itself and not
// through board_. Afterwards the run comes back first and then the information dialog, as in
// OnOption.
void CMainFrame::OnMonitoringSave() {
  if (recording_.IsRecording()) return;
  const bool infoOpen = IsInfoDialogOpen();
  const bool wasMonitoring = monitoring_;
  if (infoOpen) CloseInfoDialog();
  if (wasMonitoring) MonitoringStop();
  {
    zormon::MonSaveDialogPorts dialogPorts;
    dialogPorts.boxes = &Boxes();
    dialogPorts.sizes = ports_.monitoringSaveSizes;
    dialogPorts.sleep = ports_.sleep;
    // The enclosing block destroys the dialog before MonitoringStart opens the board again.
    zormon::CMonSaveDlg dialog(*settings_, *ports_.library, this, std::move(dialogPorts));
    if (ports_.monitoringSaveDialog)
      ports_.monitoringSaveDialog(dialog);
    else
      dialog.exec();
  }
  if (wasMonitoring) MonitoringStart();
  if (infoOpen) OpenInfoDialog();
}

// The second argument tells the update commands that a run or a recording is using the board. The
// states are derived again afterwards, because the temporary PLL command depends on the board
// model last read.
void CMainFrame::OnUpdateCommand(int command) {
  updates_->Run(command, monitoring_ || recording_.IsRecording());
  UpdateCommandStates();
}

void CMainFrame::OnBoardSelect() {
  if (monitoring_ || recording_.IsRecording()) return;  // the open board stays the one in use
  CBoardSelect dialog(*board_, Boxes(), this);
  const bool ok = ports_.runBoardSelect ? ports_.runBoardSelect(dialog) : dialog.exec() == QDialog::Accepted;
  // Acceptance alone is not enough: the dialog also ends with OK when no board was selected, and
  // the title then stays as it was.
  if (ok && dialog.Selected())
    setWindowTitle(QString::asprintf("ZORmon-%d", static_cast<int>(board_->GetSelectedKind())));
}

// Works as a switch: an open Color Bar is closed, otherwise a new one is made as a child of the
// view.
void CMainFrame::OnColorBar() {
  if (colorBar_ != nullptr) {
    // Closing deletes it; its destruction unchecks the item.
    colorBar_->close();
    return;
  }
  colorBar_ = new CColorBarDialog(view_);
  // Clears both pointers to the dialog, the frame's and the view's, so neither is used once it is
  // gone. With colorBar_ null, the next command opens a new one.
  colorBar_->onDestroyed = [this] {
    colorBar_ = nullptr;
    view_->SetColorBar(nullptr);
    if (QAction *item = Action(ID_COLOR_BAR)) item->setChecked(false);
  };
  ShareCommandKeys(*this, *colorBar_);
  Action(ID_COLOR_BAR)->setChecked(true);
  view_->SetColorBar(colorBar_);
  colorBar_->show();
  view_->ShowPixelInfo(std::nullopt);
}

void CMainFrame::OnAbout() {
  CAboutDlg about(plat::ProductVersion(), this);
  about.exec();
}

void CMainFrame::ShowMessage(int id) {
  Boxes().ShowExclamation(std::string(zormon::RecordingMessageText(id)));
}

void CMainFrame::ShowMessageText(const std::string &text) { Boxes().ShowExclamation(text); }

void CMainFrame::SetStatusText(const std::string &pane0) {
  panes_[0]->setText(QString::fromStdString(pane0));
}

// A dialog supplied in the ports replaces the real one, and its result counts as the user's
// acceptance.
bool CMainFrame::RunRecordingDialog() {
  if (ports_.recordingDialog) return ports_.recordingDialog();
  zormon::CRecordingDialog dialog(*settings_, this);
  return dialog.exec() == QDialog::Accepted;
}

// Asks for the target of a recording and returns no value when the user cancels. A record gets the
// suffix "dat", any other kind "frm".
std::optional<std::string> CMainFrame::AskSaveFileName(zormon::RecordingFileKind kind) {
  if (ports_.saveFileName) return ports_.saveFileName(kind);
  const bool record = kind == zormon::RecordingFileKind::kRecord;
  const std::string_view title = zormon::RecordingMessageText(zormon::kMsgSaveAsTitle);
  // The length is passed along because a string_view need not end with a null character.
  QFileDialog dialog(this, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(record ? "Record File (*.dat)" : "Frame File (*.frm)");
  // Qt adds it only to a name without a suffix: for a record, "run1" becomes "run1.dat".
  dialog.setDefaultSuffix(record ? "dat" : "frm");
  // Qt's save dialog asks before replacing a file unless told not to.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

// Makes the timer at the first use of an id and reuses it later. Starting one that is already
// running begins its period anew.
void CMainFrame::StartTimer(int id) {
  // For a new id the map inserts a null pointer, and through the reference the timer made below is
  // stored straight in the map.
  QTimer *&timer = recordingTimers_[id];
  if (timer == nullptr) {
    timer = new QTimer(this);
    timer->setInterval(zormon::kDeliveryTimerPeriod);
    connect(timer, &QTimer::timeout, this, [this, id] { recording_.OnTimer(id); });
  }
  timer->start();
  UpdateCommandStates();
}

// Stops the timer but keeps it in the map for the next StartTimer. An id that was never started
// stops nothing, though the command states are still refreshed.
void CMainFrame::KillTimer(int id) {
  if (auto found = recordingTimers_.find(id); found != recordingTimers_.end()) found->second->stop();
  UpdateCommandStates();
}

// Does nothing before the first successful start of a run, which sets started_.
void CMainFrame::RedrawView() {
  if (started_) view_->Redraw();
}

void CMainFrame::ShowView(bool show) { view_->setVisible(show); }

// Uses the status already held and does not read the board. While monitoring, the stored pair has
// the height first, so {480, 640} gives a width of 640 and a height of 480.
void CMainFrame::LastStatusFrameSize(int &width, int &height) const {
  const CutOutRect size = StatusFrameSize(board_->Status().boardStatus);
  width = size.width;
  height = size.height;
}

// An empty result can mean either that there is no clipboard or that it holds no text.
std::string CMainFrame::ClipboardText() {
  QClipboard *clipboard = QGuiApplication::clipboard();
  return clipboard != nullptr ? clipboard->text().toStdString() : std::string();
}

// Hands each message to the plug-in requests and returns 0 in each case, so the return value tells
// the sender nothing about the outcome.
LRESULT CMainFrame::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  requests_->Handle(msg, wParam, lParam);
  return 0;
}

// Applies a stored placement only if one was set, its size is positive and neither coordinate lies
// below -29999. An x of -32000, for example, is refused, and the window keeps the size the
// constructor gave it.
void CMainFrame::RestorePlacement() {
  const CZOROptions &s = *settings_;
  if (s.WindowX != CZOROptions::kWindowNotSet && s.WindowWidth > 0 && s.WindowHeight > 0 &&
      s.WindowX >= -29999 && s.WindowY >= -29999)
    setGeometry(s.WindowX, s.WindowY, s.WindowWidth, s.WindowHeight);
}

// Saves at most once. A minimized window is not saved and leaves the flag unset, so a later call
// can still do it.
void CMainFrame::SavePlacement() {
  if (placementSaved_ || isMinimized()) return;
  placementSaved_ = true;
  // geometry() and setGeometry() both leave out the window's frame, so the window does not drift
  // by the frame's width from one start to the next.
  const QRect r = geometry();
  settings_->WindowX = r.x();
  settings_->WindowY = r.y();
  settings_->WindowWidth = r.width();
  settings_->WindowHeight = r.height();
}

void CMainFrame::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  // The window never gets narrower than its status panes (with the size grip, which exists once
  // the window is shown) or its tool bar, also when it follows a small picture.
  setMinimumWidth(std::max(statusBar()->minimumSizeHint().width(),
                           toolBar_->isVisible() ? toolBar_->sizeHint().width() : 0));
}

void CMainFrame::closeEvent(QCloseEvent *event) {
  // The plug-ins are stopped first, while the run and the shared memory are still there.
  plugins_.StopAll();
  if (monitoring_) MonitoringStop();
  SavePlacement();
  QMainWindow::closeEvent(event);
}
