// ZORView's main window: creation and teardown, menus, tool bar, status panes, recordings and requests.
#include "main_frame.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QShowEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/common_helpers.h"
#include "decoder/decoder_report.h"
#include "formats/bitmap_file.h"
#include "option_dialog.h"
#include "platform/ini.h"
#include "platform/module.h"
#include "plugin/plugin_api.h"
#include "plugin/plugin_menu_items.h"
#include "tool_icons.h"
#include "viewer_texts.h"
#include "widgets/command_actions.h"

namespace zorview {

namespace {

// The constructor sets this size before RestorePlacement, so it remains the window's size when the
// ini file holds no usable rectangle.
constexpr int kDefaultWidth = 640, kDefaultHeight = 480;
constexpr const char *kWindowSection = "Window";

// Picture types a hand-over may set: the ones the option dialog offers, and RGB32.
bool HandOverSetsPictureType(LPARAM type) { return (type >= 0 && type <= 9) || type == 13 || type == 14; }

// The questions through Qt's dialogs.
class CQtViewerDialogs final : public CViewerDialogs {
public:
  explicit CQtViewerDialogs(QWidget *parent) : parent_(parent) {}

  // Closing the box with Esc counts as Cancel, so true comes back only after a press on OK.
  bool AskOkCancel(const std::string &text) override {
    return QMessageBox::question(parent_, kAppName, QString::fromStdString(text),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  }
  // Qt gives an empty string when the user cancels; that becomes nullopt here, so a caller never
  // gets an empty path to open.
  std::optional<std::string> OpenFileName() override {
    const QString path = QFileDialog::getOpenFileName(parent_, QString::fromUtf8(kTextOpenTitle), QString(),
                                                      QString::fromUtf8(kOpenFilter));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
  }
  // A dialog object is used because Qt's static getSaveFileName takes no default suffix.
  std::optional<std::string> SaveBitmapName() override {
    QFileDialog dialog(parent_, QString::fromUtf8(kTextSaveAs));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QString::fromUtf8(kBitmapFilter));
    dialog.setDefaultSuffix("bmp");  // a name typed without extension becomes a ".bmp"
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
  }
  // An empty string means that the user cancelled.
  std::string ChooseOutputFolder() override {
    return QFileDialog::getExistingDirectory(parent_, QString::fromUtf8(kTextChooseOutputFolder)).toStdString();
  }
  bool RunOptionDialog(CZOROptions &settings) override {
    COptionDialog dialog(&settings, parent_);
    return dialog.exec() == QDialog::Accepted;
  }

private:
  QWidget *parent_;
};

}  // namespace

// The argument is moved into ports_, so all later code reads ports_; since iniPath_ is initialised
// from it, ports_ must be declared before iniPath_ in the class. The steps of the body build on
// one another: the view comes before the menus that connect to it, and the window handle before
// the plug-ins that receive it.
CMainFrame::CMainFrame(ViewerPorts ports)
    : ports_(std::move(ports)),
      plugins_(kHostKindViewer),
      iniPath_(ports_.iniPath.empty() ? DefaultIniPath() : ports_.iniPath) {
  // ownDialogs_ owns Qt's dialogs only when the ports bring none; dialogs_ points at whichever set
  // is in use and owns nothing.
  if (ports_.dialogs == nullptr) ownDialogs_ = std::make_unique<CQtViewerDialogs>(this);
  dialogs_ = ports_.dialogs != nullptr ? ports_.dialogs : ownDialogs_.get();
  plugins_.SetMappingName(ports_.viewMappingName);

  // The view must exist before BuildMenusAndToolBar, which connects commands straight to view_. It
  // also takes over the settings read from iniPath_.
  view_ = new CZORViewView(*this, std::make_unique<CZOROptions>(iniPath_), this);
  setCentralWidget(view_);
  BuildMenusAndToolBar();
  static constexpr std::array<int, 3> kPaneWidths{192, 64, 90};
  // Pane 0 takes the stretch and so all spare width; the others are permanent widgets at the right
  // end, which temporary status messages do not cover.
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    panes_[i] = new QLabel(this);
    panes_[i]->setMinimumWidth(kPaneWidths[i]);
    if (i == 0)
      statusBar()->addWidget(panes_[i], 1);
    else
      statusBar()->addPermanentWidget(panes_[i]);
  }
  setWindowTitle(kAppName);
  setWindowIcon(ViewerIcon());
  resize(kDefaultWidth, kDefaultHeight);
  RestorePlacement();

  // Loading the plug-ins below needs this handle, so the window is registered first.
  hwnd_ = plat::RegisterWindow(this, this, kAppName, ports_.reachableByTitle);

  // A failure of the first mapping skips the second, and plug-ins are loaded only when both exist.
  // The plug-in menu is built in either case.
  CMessageBoxPort &boxes = Boxes();
  // Fresh mappings read as zero without taking memory until they are written.
  if (CreateSharedMemory(viewOnlyMapping_, kViewOnlyMappingBytes, ports_.viewOnlyMappingName, boxes) != 1 ||
      CreateSharedMemory(viewMapping_, kViewMappingBytes, ports_.viewMappingName, boxes) != 1) {
    // The message has been shown; the close runs once the window is up.
    QTimer::singleShot(0, this, &QWidget::close);
  } else if (ports_.pluginFolder.empty()) {
    plugins_.LoadPlugins(PLG_FOLDER, hwnd_);
  } else {
    plugins_.LoadPluginsFrom(ports_.pluginFolder, hwnd_);
  }
  BuildPluginMenu();
}

// Teardown runs against the order of creation: plug-ins, window handle, placement, view, mappings.
// It must also work for a frame destroyed without a close, when closeEvent has not yet stopped the
// plug-ins or saved the placement.
CMainFrame::~CMainFrame() {
  // No request may reach a frame that is going; the plug-ins stop while the host still answers.
  plugins_.StopAll();
  if (hwnd_ != nullptr) plat::UnregisterWindow(hwnd_);
  SavePlacement();
  // The Color Bar goes with the view and must not report back to a frame that is going.
  if (colorBar_ != nullptr) colorBar_->onDestroyed = nullptr;
  // The view (which writes the settings) goes while the frame it reports to is still whole.
  delete std::exchange(view_, nullptr);
  // The view owned a decoder that was given the address of viewOnlyMapping_'s memory, so the
  // mappings are closed only after the view is gone.
  viewMapping_.Close();
  viewOnlyMapping_.Close();
}

QAction *CMainFrame::AddCommand(QMenu *menu, int command, const char *text, const QKeySequence &key) {
  return AddCommandAction(*this, menu, command, text, key);
}

// Callers use the result without a null check, so a command must have been added to a menu before
// it is looked up here.
QAction *CMainFrame::Action(int command) const { return CommandAction(*this, command); }

// Menus come first because the tool bar reuses their actions: a button and its menu item are one
// QAction, so disabling one disables the other. Run is the exception and gets a tool bar action of
// its own.
void CMainFrame::BuildMenusAndToolBar() {
  CZORViewView *view = view_;
  QMenu *file = menuBar()->addMenu("FILE (&F)");
  QAction *open = AddCommand(file, ID_FILE_OPEN, "Open\tF2", Qt::Key_F2);
  // setShortcuts replaces the whole list, so F2 has to be named again beside Ctrl+O.
  open->setShortcuts({QKeySequence(Qt::Key_F2), QKeySequence(Qt::CTRL | Qt::Key_O)});
  connect(open, &QAction::triggered, this, &CMainFrame::OnFileOpen);
  connect(AddCommand(file, ID_ALL_FRAME_BMP_SAVE, "All Frame Bmp Save\tF3", Qt::Key_F3), &QAction::triggered,
          this, [this] { OnAllFrameBmpSave(); });
  connect(AddCommand(file, ID_VIEW_FRAME_BITMAP_SAVE, "View Frame Bitmap Save\tF6", Qt::Key_F6),
          &QAction::triggered, this, [this] { OnViewFrameBitmapSave(); });
  file->addSeparator();
  connect(AddCommand(file, ID_OPTION, "Option\tF12", Qt::Key_F12), &QAction::triggered, this,
          &CMainFrame::OnOption);
  file->addSeparator();
  connect(AddCommand(file, ID_APP_EXIT, "Exit"), &QAction::triggered, this, &QWidget::close);

  QMenu *viewMenu = menuBar()->addMenu("VIEW (&V)");
  // Connects a menu item directly to a method of the view, without passing through the frame.
  const auto viewCommand = [&](int command, const char *text, void (CZORViewView::*handler)()) {
    connect(AddCommand(viewMenu, command, text), &QAction::triggered, view, handler);
  };
  viewCommand(ID_RUN, "Run", &CZORViewView::OnRun);
  viewCommand(ID_STOP, "Stop", &CZORViewView::OnStop);
  viewCommand(ID_NEXT, "Next", &CZORViewView::OnNext);
  viewCommand(ID_PREV, "Prev", &CZORViewView::OnPrev);
  viewCommand(ID_RESIZE_NEXT, "Resize Next", &CZORViewView::OnResizeNext);
  viewCommand(ID_RESIZE_PREV, "Resize Prev", &CZORViewView::OnResizePrev);
  connect(AddCommand(viewMenu, ID_JUMP_TO, "Jump to"), &QAction::triggered, this, [this] { OnJumpTo(); });
  viewMenu->addSeparator();
  viewCommand(ID_ZOOM_UP, "Zoom Up", &CZORViewView::OnZoomUp);
  viewCommand(ID_ZOOM_DOWN, "Zoom Down", &CZORViewView::OnZoomDown);
  viewMenu->addSeparator();
  // These two items are only created here to keep their place in the menu; they are connected at
  // the end of the method, once toolBar_ exists.
  QAction *statusItem = AddCommand(viewMenu, ID_VIEW_STATUS_BAR, "Status Bar");
  QAction *toolBarItem = AddCommand(viewMenu, ID_VIEW_TOOLBAR, "Tool Bar");
  viewMenu->addSeparator();
  connect(AddCommand(viewMenu, ID_DAT_INFORMATION, "DAT Infomation"), &QAction::triggered, this,
          [this] { OnDatInformation(); });
  viewMenu->addSeparator();
  QAction *colorBar = AddCommand(viewMenu, ID_COLOR_BAR, "Color Bar");
  colorBar->setCheckable(true);
  connect(colorBar, &QAction::triggered, this, [this] { OnColorBar(); });
  // Nothing is playing yet; EnableStopItem changes this state later.
  Action(ID_STOP)->setEnabled(false);

  // Stays empty until BuildPluginMenu fills it, after the constructor has loaded the plug-ins.
  pluginMenu_ = menuBar()->addMenu("PLUGIN (&P)");

  QMenu *help = menuBar()->addMenu("HELP (&H)");
  // The help file of the original program has no counterpart here.
  AddCommand(help, ID_HELP_INDEX, "Index\tF1", Qt::Key_F1)->setEnabled(false);
  help->addSeparator();
  connect(AddCommand(help, ID_APP_ABOUT, "About ZORview"), &QAction::triggered, this, [this] { OnAbout(); });

  toolBar_ = addToolBar("Tool Bar");
  toolBar_->setObjectName("ToolBar");
  toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolBar_->setIconSize(QSize(20, 20));
  for (const ViewerToolButton &button : kViewerToolButtons) {
    // Command 0 in the table stands for a separator and has no action to look up.
    if (button.command == 0) {
      toolBar_->addSeparator();
      continue;
    }
    QAction *action = Action(button.command);
    action->setIcon(ToolIcon(button));
    action->setToolTip(QString::fromUtf8(button.tip));
    if (button.command == ID_RUN) {
      // Run and Stop share one place: it triggers whichever command it shows.
      runPlace_ = toolBar_->addAction(action->icon(), action->toolTip());
      // The action's data holds the command it currently shows. The click handler and
      // RunButtonShowsRun both read it, so there is no second flag to keep in step.
      runPlace_->setData(ID_RUN);
      connect(runPlace_, &QAction::triggered, this, [this] {
        if (runPlace_->data().toInt() == ID_RUN)
          view_->OnRun();
        else
          view_->OnStop();
      });
    } else {
      toolBar_->addAction(action);
    }
  }
  // The check marks are set before toggled is connected, so this initial setting does not call
  // setVisible on either bar.
  statusItem->setCheckable(true);
  statusItem->setChecked(true);
  toolBarItem->setCheckable(true);
  toolBarItem->setChecked(true);
  connect(toolBarItem, &QAction::toggled, toolBar_, &QWidget::setVisible);
  connect(statusItem, &QAction::toggled, statusBar(), &QWidget::setVisible);
}

// Clears the menu before filling it, so it can be called again without doubling entries. Each
// entry starts its plug-in through OnPluginCommand.
void CMainFrame::BuildPluginMenu() {
  pluginMenu_->clear();
  for (const PluginMenuItem &item : PluginMenuItems(plugins_, ID_FIRST_PLUGIN, ID_PLUGIN_NOT_FOUND)) {
    QAction *action = pluginMenu_->addAction(QString::fromStdString(item.text));
    action->setData(item.command);
    action->setEnabled(item.enabled);
    // The lambda needs its own copy, because item is gone once the loop moves on.
    const int command = item.command;
    connect(action, &QAction::triggered, this, [this, command] { OnPluginCommand(command); });
  }
}

// A plug-in's command is ID_FIRST_PLUGIN plus its slot index: ID_FIRST_PLUGIN + 1 chooses slot 1.
void CMainFrame::OnPluginCommand(int command) { StartPluginOfCommand(plugins_, ID_FIRST_PLUGIN, command); }

bool CMainFrame::RunButtonShowsRun() const { return runPlace_->data().toInt() == ID_RUN; }

// Flag 1 shows Run and any other value shows Stop. Data, icon and tip change together, so a click
// does what the button shows.
void CMainFrame::SetRunButton(int flag) {
  const ViewerToolButton &button = ToolButtonOf(flag == 1 ? ID_RUN : ID_STOP);
  runPlace_->setData(button.command);
  runPlace_->setIcon(ToolIcon(button));
  runPlace_->setToolTip(QString::fromUtf8(button.tip));
}

void CMainFrame::EnableStopItem(bool enabled) { Action(ID_STOP)->setEnabled(enabled); }

// A pane outside the array makes at() throw; a negative number does so too, since the cast turns
// it into a huge index.
QString CMainFrame::PaneText(int pane) const { return panes_.at(static_cast<std::size_t>(pane))->text(); }

// Only pane 0 changes; zoom and size keep their text. To empty those as well, call
// ClearStatusPanes first, since it would wipe a text set before it.
void CMainFrame::SetStatusText(const char *text) { panes_[0]->setText(QString::fromUtf8(text)); }

void CMainFrame::SetStatusPanes(const std::string &text, double zoom, int width, int height) {
  panes_[0]->setText(QString::fromStdString(text));
  panes_[1]->setText(QString::fromStdString(ZoomPaneText(zoom)));
  panes_[2]->setText(QString::fromStdString(SizePaneText(width, height)));
}

void CMainFrame::ClearStatusPanes() {
  for (QLabel *pane : panes_) pane->clear();
}

// INT_MIN stands for a missing entry. The test below names it only for x: a missing y falls under
// the lower limit of y, and a missing width or height is not above 0.
void CMainFrame::RestorePlacement() {
  const char *ini = iniPath_.c_str();
  const int x = plat::GetPrivateProfileInt(kWindowSection, "WindowX", INT_MIN, ini);
  const int y = plat::GetPrivateProfileInt(kWindowSection, "WindowY", INT_MIN, ini);
  const int w = plat::GetPrivateProfileInt(kWindowSection, "WindowWidth", INT_MIN, ini);
  const int h = plat::GetPrivateProfileInt(kWindowSection, "WindowHeight", INT_MIN, ini);
  // A rectangle no window of this program can have had (or none at all) keeps the default placement.
  if (x == INT_MIN || w <= 0 || h <= 0 || x < -29999 || y < -29999) return;
  // The screen under the rectangle's centre is chosen: 640 by 480 saved at (100, 50) has its
  // centre at (419, 289). If that point lies on no screen, for instance after a monitor was
  // removed, the primary one is used.
  QRect saved(x, y, w, h);
  QScreen *screen = QGuiApplication::screenAt(saved.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The rectangle is the one SavePlacement kept: the window without its frame.
  setGeometry(FitIntoWorkArea(saved, screen->availableGeometry()));
}

// Writes at most once per frame, although both closeEvent and the destructor call it. A minimized
// window returns before the flag is set, so a later call can still save.
void CMainFrame::SavePlacement() {
  if (placementSaved_ || isMinimized()) return;
  placementSaved_ = true;
  // geometry() leaves out the window frame and so matches the setGeometry in RestorePlacement;
  // frameGeometry() would shift the window at each start.
  const QRect r = geometry();
  const char *ini = iniPath_.c_str();
  plat::WritePrivateProfileString(kWindowSection, "WindowX", std::to_string(r.x()).c_str(), ini);
  plat::WritePrivateProfileString(kWindowSection, "WindowY", std::to_string(r.y()).c_str(), ini);
  plat::WritePrivateProfileString(kWindowSection, "WindowWidth", std::to_string(r.width()).c_str(), ini);
  plat::WritePrivateProfileString(kWindowSection, "WindowHeight", std::to_string(r.height()).c_str(), ini);
}

void CMainFrame::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  // The window never gets narrower than its status panes (with the size grip, which exists once the
  // window is shown) or its tool bar, also when it fits a small picture: the menu stays whole.
  setMinimumWidth(std::max(statusBar()->minimumSizeHint().width(),
                           toolBar_->isVisible() ? toolBar_->sizeHint().width() : 0));
}

void CMainFrame::closeEvent(QCloseEvent *event) {
  SavePlacement();
  plugins_.StopAll();
  QMainWindow::closeEvent(event);
}

void CMainFrame::OnFileOpen() {
  // Message boxes shown during a load run an event loop, so this command can arrive in the middle
  // of one; it is then dropped.
  if (loading_) return;
  if (const auto path = Dialogs().OpenFileName()) OpenRecordingFile(*path);
}

// True means that the file was accepted and, for the kinds held in memory, read. Whether it could
// be decoded shows in view_->Decoder(), which is null after a failed analysis.
bool CMainFrame::OpenRecordingFile(const std::string &path) {
  if (loading_) return false;
  CMessageBoxPort &boxes = Boxes();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0) {
    boxes.ShowExclamation(kTextDatNotRead);
    return false;
  }
  // A file of exactly kMaxFileBytes is still accepted.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    boxes.ShowExclamation(kTextFileTooLarge);
    return false;
  }
  SetStatusText(kTextAnalyzing);
  recordingPath_ = path;
  recordingKind_ = RecordingKindOfPath(path);
  AddRecentFile(path);
  // These two kinds are decoded from the bytes in viewOnlyMapping_; for the others the decoder
  // works from recordingPath_.
  if (recordingKind_ == REC_KIND_FRM || recordingKind_ == REC_KIND_DAT) {
    if (!ReadIntoViewOnly(path)) return false;
  } else if (CheckSharedMemoryView(viewOnlyMapping_, boxes) == 1) {
    // A recording read by path is not in "SharedViewOnly": the plug-ins find an empty header there
    // instead of the recording shown before.
    std::memset(viewOnlyMapping_.Data(), 0, std::min<std::size_t>(viewOnlyMapping_.Size(), DatHeader::kSize));
  }
  AnalyzeSharedData();
  return true;
}

// The checks of OpenRecordingFile are repeated on the open descriptor, because the file behind the
// path can change between stat and open.
bool CMainFrame::ReadIntoViewOnly(const std::string &path) {
  CMessageBoxPort &boxes = Boxes();
  // Without O_NONBLOCK, opening a FIFO put in the file's place would hang until a writer came;
  // this way open returns and the S_ISREG test refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    boxes.ShowExclamation(kTextDatNotRead);
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    ::close(fd);
    boxes.ShowExclamation(kTextFileTooLarge);
    return false;
  }
  if (CheckSharedMemoryView(viewOnlyMapping_, boxes) != 1) {
    ::close(fd);
    return false;
  }
  const std::size_t capacity = std::min<std::size_t>(viewOnlyMapping_.Size(), kMaxFileBytes);
  std::size_t done = 0;
  // One read may deliver less than asked, so the loop goes on from done: a file of 10 bytes
  // arriving as 6 and 4 moves done to 6, then 10, and the next read returns 0 and ends it.
  while (done < capacity) {
    const ssize_t n = ::read(fd, viewOnlyMapping_.Data() + done, capacity - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // The mapping is not cleared first, so the end of a longer earlier recording may still lie
  // behind these bytes. This count is what keeps the decoder from reading it.
  recordingBytes_ = done;
  return true;
}

// Takes a recording that another program announces by message: its bytes are copied from the
// sender's mapping into viewOnlyMapping_ and decoded as REC_KIND_DAT. Only one hand-over can wait
// during a load; a newer one replaces it.
void CMainFrame::OnViewRecording(WPARAM bytes, LPARAM pictureType) {
  if (loading_) {
    // The message box of a load runs an event loop; the hand-over is taken once that load is done.
    pendingHandOver_ = std::make_pair(bytes, pictureType);
    return;
  }
  CMessageBoxPort &boxes = Boxes();
  if (bytes > kMaxRecordingBytes) {
    boxes.ShowExclamation(kTextHandOverFailed);
    return;
  }
  // Type 13 is taken over, for example, while type 11 leaves the current setting as it is.
  if (HandOverSetsPictureType(pictureType)) view_->Settings().PictureType = static_cast<int>(pictureType);
  plat::NamedMapping source;
  // The sender's mapping must hold every byte announced: nothing is read past its end.
  if (source.Open(ports_.monitorRecordingMappingName, plat::NamedMapping::Access::ReadOnly) != plat::kErrorSuccess ||
      source.Size() < bytes) {
    boxes.ShowExclamation(kTextHandOverFailed);
    return;
  }
  if (CheckSharedMemoryView(viewOnlyMapping_, boxes) != 1 || viewOnlyMapping_.Size() < bytes) {
    if (viewOnlyMapping_.IsOpen()) boxes.ShowExclamation(kTextSharedMemoryMappingFailed);
    return;
  }
  // Both mappings were checked above to hold at least this many bytes, so the copy stays inside
  // each of them.
  std::memcpy(viewOnlyMapping_.Data(), source.Data(), bytes);
  source.Close();
  recordingBytes_ = bytes;
  recordingKind_ = REC_KIND_DAT;
  if (AnalyzeSharedData()) {
    view_->Render(true);
    view_->UpdateScrollBars();
  }
}

// Builds a new decoder over viewOnlyMapping_ from recordingBytes_, recordingKind_ and
// recordingPath_, which the caller must have set. Returns true only when the decoder is valid and
// the view has taken it.
bool CMainFrame::AnalyzeSharedData() {
  if (loading_) return false;
  // Keeps opens, options and hand-overs out until the reset near the end. An early return added in
  // between would leave the flag set and block every later load.
  loading_ = true;
  SetStatusText(kTextAnalyzing);
  CMessageBoxPort &boxes = Boxes();
  bool ok = false;
  if (CheckSharedMemoryView(viewOnlyMapping_, boxes) == 1) {
    // The old decoder goes first: nothing that runs while the new one is built can reach it.
    CloseDecoderDialogs();
    view_->DropDecoder();
    CMessageBoxDecoderReport report(boxes);
    CDecoderServices services;
    services.report = &report;
    services.threads = ports_.decoderThreads;
    auto decoder = std::make_unique<CRecordingDataAnalyze>(
        viewOnlyMapping_.Data(), std::min<std::uint64_t>(recordingBytes_, viewOnlyMapping_.Size()),
        view_->Settings().DecodingOptions(), recordingKind_, recordingPath_, services);
    if (decoder->IsValid()) {
      // From here the view owns the decoder; the local pointer is empty.
      view_->SetDecoder(std::move(decoder));
      SetStatusText("");
      if (!view_->IsPlaying()) EnableStopItem(false);
      view_->Render(true);
      ok = true;
    } else {
      // Back to the state without a recording: no pane keeps the frame counter, zoom or size of
      // the recording shown before.
      decoder.reset();
      // The order matters: clearing after SetStatusText would wipe the new message from pane 0.
      ClearStatusPanes();
      SetStatusText(kTextNotEffective);
      view_->ForgetPicture();
      view_->Render(true);
      boxes.ShowExclamation(kTextDatNotRead);
    }
  }
  // The flag must fall before the waiting hand-over runs, or OnViewRecording would only put it
  // back in the queue.
  loading_ = false;
  RunPendingHandOver();
  return ok;
}

void CMainFrame::RunPendingHandOver() {
  if (!pendingHandOver_) return;
  // The pair is copied out before the reset, so the hand-over runs once. The zero timer starts it
  // from the event loop after the current load has returned, and with this as its context it is
  // dropped if the frame is destroyed first.
  const auto [bytes, type] = *pendingHandOver_;
  pendingHandOver_.reset();
  QTimer::singleShot(0, this, [this, bytes, type] { OnViewRecording(bytes, type); });
}

// Cancelling the dialog ends it. After OK the window size is applied at once, but decoding again
// needs recording bytes in memory and a second consent.
void CMainFrame::OnOption() {
  if (loading_) return;
  CZOROptions &settings = view_->Settings();
  if (!Dialogs().RunOptionDialog(settings)) return;
  view_->ApplyAutoWindowSize();
  if (recordingBytes_ == 0) return;
  if (!Dialogs().AskOkCancel(kTextAnalyzeAgain)) return;
  AnalyzeSharedData();
  plugins_.NotifyDisplayFlag(settings.Display ? 1 : 0);
}

// The frame is written to viewMapping_ before any message goes out, so a plug-in that reacts to
// one finds the new data there. With notify false the block, peak and size messages are still
// sent; only the new-frame message is left out.
void CMainFrame::PublishFrame(const CFrameInfo &frame, bool notify, int newFrameFlag, int frameIndex) {
  // Nobody would read the block: the copy and the search are skipped.
  if (!plugins_.AnyListening()) return;
  const std::span<const std::uint8_t> yuv = frame.Yuv();
  overlay_.FindPeakYuv(yuv.data(), yuv.size(), frame.width, frame.height);
  publishedBytes_ = frame.CopyToSharedMemory(viewMapping_, viewMapping_.Size());
  plugins_.NotifyPeakPosition(overlay_.PeakX(), overlay_.PeakY());
  plugins_.NotifyPeakValue(overlay_.PeakValue());
  plugins_.NotifyFrameSize(frame.width, frame.height);
  // Plug-ins get the size without the header: a header plus 1000 bytes is announced as 1000. The
  // comparison gives 0 for a copy no longer than the header, where the unsigned subtraction would
  // wrap round.
  plugins_.NotifyFrameBytes(
      publishedBytes_ > CFrameInfo::kPluginHeaderBytes ? static_cast<unsigned>(publishedBytes_ - CFrameInfo::kPluginHeaderBytes) : 0);
  if (notify)
    plugins_.NotifyNewFrame(static_cast<unsigned>(view_->Settings().PictureType), newFrameFlag, frameIndex);
}

void CMainFrame::NotifyPixelOffset(int offset) { plugins_.NotifyPixelOffset(offset); }

// Packs x into the upper and y into the lower 16 bits: (5, 3) becomes 0x00050003. The masks keep a
// negative y from spilling into x, and the unsigned type keeps the shift defined for a large x.
void CMainFrame::NotifyRightClick(int frameIndex, int clientX, int clientY) {
  const LPARAM packed = static_cast<LPARAM>((static_cast<std::uint32_t>(clientX & 0xFFFF) << 16) |
                                            static_cast<std::uint32_t>(clientY & 0xFFFF));
  plugins_.NotifyRightClick(frameIndex, packed);
}

bool CMainFrame::SaveSnapshot() {
  CRecordingDataAnalyze *decoder = view_->Decoder();
  // Without a current frame nothing is saved and no box appears; the box below is only for a
  // bitmap that could not be written.
  if (decoder == nullptr || decoder->CurrentFrame() == nullptr) return false;
  std::error_code ec;
  // A folder that already exists is no error, and with ec the call does not throw. ec is not read,
  // because the result of SaveBitmap decides.
  std::filesystem::create_directory(std::string(formats::kSnapshotFolder), ec);
  const CFrameInfo &frame = *decoder->CurrentFrame();
  const std::string name = formats::SnapshotBitmapName(ports_.clock(), static_cast<std::uint32_t>(frame.width),
                                                       static_cast<std::uint32_t>(frame.height));
  if (frame.SaveBitmap(name)) return true;
  Boxes().ShowExclamation(kTextSnapshotFailed);
  return false;
}

// Carries out the requests of plug-ins and other programs; each message is answered with 0,
// handled or not.
LRESULT CMainFrame::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Narrowing keeps the low 32 bits, so a negative int sent through the unsigned wParam comes back
  // negative.
  const auto i = [](auto v) { return static_cast<int>(v); };
  switch (msg) {
    case WM_VIEW_RECORDING:
      OnViewRecording(wParam, lParam);
      break;
    case WM_CLOSE:
      // The close runs from the event loop, so this handler has returned before the window and its
      // plug-ins are shut down.
      QTimer::singleShot(0, this, &QWidget::close);
      break;
    case WM_ZORVIEW_ACTIVATE:
      // raise() alone does not restore a minimized window. A second start of the program posts
      // this message to the running one.
      if (isMinimized()) showNormal();
      raise();
      activateWindow();
      break;
    case WM_PLG_LINE0:
    case WM_PLG_LINE1:
      overlay_.SetLine(msg == WM_PLG_LINE0 ? 0 : 1, i(wParam), i(lParam));
      view_->Render(true);
      break;
    case WM_PLG_CLOSED:
      plugins_.OnPluginClosed(reinterpret_cast<HWND>(wParam));
      break;
    case WM_PLG_DISPLAY:
      // Only 1 switches the display on; any other value switches it off.
      view_->Settings().Display = wParam == 1;
      break;
    case WM_PLG_RECT_SHOW:
    case WM_PLG_RECT_HIDE:
      overlay_.ShowRect(msg == WM_PLG_RECT_SHOW);
      view_->Render(true);
      break;
    case WM_PLG_RECT_MOVE:
      // Stores the position without drawing, so a move becomes visible with the next Render, such
      // as the one a size message brings.
      overlay_.MoveRect(i(wParam), i(lParam));
      break;
    case WM_PLG_RECT_SIZE:
      overlay_.SizeRect(i(wParam), i(lParam));
      overlay_.ShowRect(true);
      view_->Render(true);
      break;
    case WM_PLG_SNAPSHOT:
      SaveSnapshot();
      break;
    case WM_PLG_REGISTER:
      plugins_.RegisterPluginWindow(wParam, reinterpret_cast<HWND>(lParam));
      // A plug-in started on a recording already shown gets it now, not at the user's next step.
      if (view_->Decoder() != nullptr) view_->Render(true);
      break;
    case WM_PLG_GOTO_FRAME:
      if (CRecordingDataAnalyze *decoder = view_->Decoder(); decoder != nullptr) {
        // Plug-ins count frames from 1 and the decoder from 0: a wParam of 1 goes to frame index
        // 0.
        decoder->GoToFrame(i(wParam) - 1);
        view_->Render(false);
      }
      break;
    default:  // the requests the viewer accepts and ignores, and any other message
      break;
  }
  return 0;
}

}  // namespace zorview
