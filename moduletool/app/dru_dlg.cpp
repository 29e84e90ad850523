// DRUUpdater's main dialog.
#include "app/dru_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/crosslink_dlg.h"
#include "app/dru_info_dlg.h"
#include "app/update_dlg.h"
#include "dru/dru_strings.h"
#include "msgdialog/dialog_widgets.h"
#include "msgdialog/msg_dialog.h"
#include "platform/module.h"

namespace dru {
namespace {

using msgdialog::NewButton;
using msgdialog::NewCheck;
using msgdialog::NewEdit;
using msgdialog::NewLabel;
using msgdialog::Text;

}  // namespace

// Draws the program's icon and runs the main dialog, which gathers the fields as typed and passes
// each command to the tool. The constructor builds and connects the widgets, fills them from the
// saved fields, then starts the tool and fits the buttons to the state it returns. Later clicks
// call the tool directly or through the On... handlers, some of which open a further dialog.
// Whether a send is running is asked of the tool each time, and that answer decides if the window
// may close.
QIcon DruUpdaterIcon() {
  return msgdialog::DrawnIcon([](QPainter &painter, qreal u) {
    // A module board with its flash chip and an arrow into it: the board's updater.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2E, 0x7D, 0x32));
    // All coordinates are multiples of u, so the drawing scales with the icon: the board spans 1
    // to 15 across and 3 to 14 down. Later shapes cover earlier ones, so the chip and arrow must
    // follow the board.
    painter.drawRoundedRect(QRectF(1 * u, 3 * u, 14 * u, 11 * u), 1.5 * u, 1.5 * u);
    painter.setBrush(QColor(0x20, 0x20, 0x20));
    painter.drawRect(QRectF(8 * u, 6 * u, 5 * u, 5 * u));
    painter.setBrush(QColor(0xF0, 0xC0, 0x30));
    const QPointF arrow[] = {{3 * u, 6 * u}, {6 * u, 8.5 * u}, {3 * u, 11 * u}};
    painter.drawPolygon(arrow, 3);
  });
}

// The widgets get this dialog as parent, so Qt deletes them with it and no destructor code is
// needed. The tool, chooser and probe come by reference; only the tool is kept, so it must outlive
// the dialog.
CZORctlDlg::CZORctlDlg(CModuleTool &tool, CBoardChooser &chooser, CGetUSBVersion &probe, QWidget *parent)
    : QDialog(parent),
      tool_(tool),
      slave_(NewEdit(this, 1000)),
      subAddress_(NewEdit(this, 1010)),
      value_(NewEdit(this, 1011)),
      counts_(NewEdit(this, 1012)),
      readValue_(new QPlainTextEdit(this)),
      wordAddress_(NewCheck(this, "Word Address &Mode", 1013)),
      restart_(NewCheck(this, "Restart &Condition", 1129)),
      cameraPower_(NewCheck(this, "&Camera Power", 1125)),
      cameraReset_(NewCheck(this, "Camera &Reset", 1127)),
      debug_(NewCheck(this, "Debug", 1126)),
      write_(NewButton(this, "&Write", 1001)),
      read_(NewButton(this, "&Read", 1002)),
      send_(NewButton(this, "Setting &File Write...", 1004)),
      clear_(NewButton(this, "Clear", 1128)),
      info_(NewButton(this, "DRU &Info...", 1081)),
      restartBoard_(NewButton(this, "DRU Restart", 1003)),
      update_(NewButton(this, "DRU &Update...", 1080)),
      test_(NewButton(this, "Test", 1130)),
      crossLink_(NewButton(this, "CrossLink Update...", 1131)),
      adv_(NewButton(this, "ADV", 1134)),
      popup_(new CMsgDialog([](unsigned id) { return String(id); }, this)),
      pluginFolder_(plat::ExecutableDir()) {
  setObjectName(QStringLiteral("dialog102"));
  setWindowTitle(QStringLiteral("DRU03Uctl"));
  setWindowIcon(DruUpdaterIcon());
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  readValue_->setObjectName(QStringLiteral("edit1009"));
  // Without wrapping, each reading stays on one line and long ones scroll sideways.
  readValue_->setLineWrapMode(QPlainTextEdit::NoWrap);
  readValue_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  readValue_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  readValue_->setMinimumHeight(readValue_->fontMetrics().lineSpacing() * 6);
  update_->setDefault(true);
  cameraPower_->setEnabled(false);  // nothing enables it

  auto *fields = new QGridLayout;
  fields->addWidget(NewLabel(this, "I2C Slave Address :", slave_), 0, 0);
  fields->addWidget(slave_, 0, 1);
  fields->addWidget(NewLabel(this, "Sub Address :", subAddress_), 1, 0);
  fields->addWidget(subAddress_, 1, 1);
  fields->addWidget(NewLabel(this, "Write Value :", value_), 2, 0);
  fields->addWidget(value_, 2, 1);
  fields->addWidget(NewLabel(this, "Read Counts :", counts_), 3, 0);
  fields->addWidget(counts_, 3, 1);
  fields->setColumnStretch(1, 1);

  auto *readRow = new QHBoxLayout;
  readRow->addWidget(NewLabel(this, "Read Value :", readValue_));
  readRow->addStretch(1);
  readRow->addWidget(clear_);

  auto *checks = new QHBoxLayout;
  checks->addWidget(wordAddress_);
  checks->addWidget(restart_);
  checks->addStretch(1);

  auto *panelButtons = new QHBoxLayout;
  panelButtons->addWidget(send_);
  panelButtons->addStretch(1);
  panelButtons->addWidget(write_);
  panelButtons->addWidget(read_);

  auto *line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  auto *camera = new QHBoxLayout;
  camera->addWidget(cameraPower_);
  camera->addWidget(cameraReset_);
  camera->addWidget(debug_);
  camera->addStretch(1);

  auto *board = new QGridLayout;
  board->addWidget(info_, 0, 0);
  board->addWidget(restartBoard_, 0, 1);
  board->addWidget(test_, 1, 0);
  board->addWidget(adv_, 1, 1);
  board->addWidget(crossLink_, 2, 0);
  board->addWidget(update_, 2, 1);

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(readRow);
  // The stretch factor gives the extra height of a taller window to the readings.
  layout->addWidget(readValue_, 1);
  layout->addLayout(checks);
  layout->addLayout(panelButtons);
  layout->addWidget(line);
  layout->addLayout(camera);
  layout->addLayout(board);
  setMinimumWidth(400);

  connect(write_, &QPushButton::clicked, this, [this] { tool_.Write(Fields()); });
  connect(read_, &QPushButton::clicked, this, &CZORctlDlg::OnRead);
  connect(send_, &QPushButton::clicked, this, &CZORctlDlg::OnSend);
  // Set once, since the same popup serves every send.
  popup_->SetCancel([this] { tool_.StopSend(); });
  connect(clear_, &QPushButton::clicked, readValue_, &QPlainTextEdit::clear);
  // The check boxes use clicked, which Qt emits for the user's action but not for setChecked, so
  // filling them in below sends nothing to the board.
  connect(cameraPower_, &QCheckBox::clicked, this, [this](bool on) { tool_.CameraPower(on); });
  connect(cameraReset_, &QCheckBox::clicked, this, [this](bool on) { tool_.CameraReset(on); });
  connect(debug_, &QCheckBox::clicked, this, [this](bool on) { tool_.DebugRegister(on); });
  connect(restartBoard_, &QPushButton::clicked, this, &CZORctlDlg::OnRestart);
  connect(test_, &QPushButton::clicked, this, [this] { tool_.EraseSettingRegion(); });
  connect(adv_, &QPushButton::clicked, this, [this] { tool_.AdvPulse(); });
  connect(update_, &QPushButton::clicked, this, &CZORctlDlg::OnUpdate);
  connect(crossLink_, &QPushButton::clicked, this, &CZORctlDlg::OnCrossLink);
  connect(info_, &QPushButton::clicked, this, &CZORctlDlg::OnInfo);

  const PanelFields saved = tool_.LoadFields();
  slave_->setText(QString::fromStdString(saved.slaveAddress));
  subAddress_->setText(QString::fromStdString(saved.subAddress));
  value_->setText(QString::fromStdString(saved.writeValue));
  counts_->setText(QString::fromStdString(saved.readCounts));
  wordAddress_->setChecked(saved.wordAddress);
  restart_->setChecked(saved.restartCondition);
  // Shows the power as on without calling CameraPower.
  cameraPower_->setChecked(true);

  // Start comes last because ApplyState needs every widget in place and overrides the title and
  // enabled states set above.
  state_ = tool_.Start(chooser, probe);
  ApplyState();
}

CZORctlDlg::~CZORctlDlg() = default;

// Without a board the six commands listed are turned off, while Clear and the check boxes stay as
// they were. Nothing here turns those six back on except update_, so a second call with a board
// would not undo the first.
void CZORctlDlg::ApplyState() {
  setWindowTitle(QString::fromStdString(state_.title));
  debug_->setVisible(state_.debugControls);
  test_->setVisible(state_.debugControls);
  adv_->setVisible(state_.debugControls);
  crossLink_->setVisible(state_.crossLinkShown);
  if (!state_.hasBoard) {
    for (QWidget *command :
         std::initializer_list<QWidget *>{update_, send_, read_, write_, restartBoard_, info_})
      command->setEnabled(false);
    // Leaving here keeps updateEnabled from turning the update button on again when there is no
    // board.
    return;
  }
  update_->setEnabled(state_.updateEnabled);
}

// The texts are handed over unparsed, so a wrong entry is still in them.
PanelFields CZORctlDlg::Fields() const {
  PanelFields fields;
  fields.slaveAddress = Text(slave_);
  fields.subAddress = Text(subAddress_);
  fields.writeValue = Text(value_);
  fields.readCounts = Text(counts_);
  fields.wordAddress = wordAddress_->isChecked();
  fields.restartCondition = restart_->isChecked();
  return fields;
}

// QDialog sends Escape here, and its own closeEvent calls this too, so the check also covers that
// path.
void CZORctlDlg::reject() {
  if (tool_.Sending()) return;
  QDialog::reject();
}

// The fields are saved only here. During a send the event is ignored, which keeps the window open
// and saves nothing.
void CZORctlDlg::closeEvent(QCloseEvent *event) {
  if (tool_.Sending()) {
    event->ignore();
    return;
  }
  // Saving precedes the base handler, which goes on to close the dialog.
  tool_.SaveFields(Fields());
  QDialog::closeEvent(event);
}

// When the tool returns no line, the box keeps its earlier readings and its scroll position.
void CZORctlDlg::OnRead() {
  const auto line = tool_.Read(Fields());
  if (!line) return;
  // This is a copy of the cursor. Moving it to the end also drops any selection, so the new line
  // is appended rather than replacing text the user had marked.
  QTextCursor end = readValue_->textCursor();
  end.movePosition(QTextCursor::End);
  end.insertText(QString::fromStdString(*line) + QLatin1Char('\n'));
  // The widget keeps its old cursor until the changed copy is set back.
  readValue_->setTextCursor(end);
  readValue_->verticalScrollBar()->setValue(readValue_->verticalScrollBar()->maximum());
}

// Preparing can end without a request, and then neither the send nor the popup starts. The request
// is moved into StartSend and must not be used after it.
void CZORctlDlg::OnSend() {
  auto request = tool_.PrepareSend(Fields());
  if (!request) return;
  const bool started = tool_.StartSend(
      std::move(*request),
      popup_->CloseThen<startup::SendResult>([this](const auto &result) { tool_.FinishSend(result); }));
  // The popup opens only for a send that began, because the callback given to StartSend is tied to
  // that send and would otherwise have no result to deliver.
  if (started) popup_->DoModal(kMsgSending);
}

// The setting is read from the board first, and a failed read opens no dialog.
void CZORctlDlg::OnUpdate() {
  if (!tool_.ReadSettingFromBoard()) return;
  CUpdateDlg update(tool_, this);
  if (update.exec() == QDialog::Accepted) {
    // Only an accepted update waits the 200 ms. Qt stacks override cursors, so this one must be
    // restored exactly once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tool_.Waiter().Wait(std::chrono::milliseconds(200));
    QApplication::restoreOverrideCursor();
  }
}

// As with the update, the setting must be read first. The dialog's constructor then fetches the
// area statuses, so they are present when exec shows it.
void CZORctlDlg::OnCrossLink() {
  if (!tool_.ReadSettingFromBoard()) return;
  CCLUpdateDlg crossLink(tool_, this);
  crossLink.exec();
}

void CZORctlDlg::OnInfo() {
  // The outside library gets a pointer to a variable holding this window's handle.
  WId handle = winId();
  // Shown is the one outcome that ends here; the other three fall through to the built-in dialog,
  // and only a missing function is reported first. The pointer to handle is good only until this
  // method returns.
  switch (ShowPluginDialog(pluginFolder_, &handle)) {
    case PluginOutcome::Shown:
      return;
    case PluginOutcome::NoFunction:
      tool_.Message({"Can't get function pointer", "Error"});
      break;
    case PluginOutcome::NoLibrary:
    case PluginOutcome::LoadFailed:
      break;
  }
  CDRUInfoDlg info(tool_.Usb(), this);
  info.exec();
}

// Calling done directly bypasses reject and the handler that saves, so the dialog ends with result
// 0, the fields are not kept and a running send does not hold it open.
void CZORctlDlg::OnRestart() {
  tool_.RestartBoard();
  done(0);
}

}  // namespace dru
