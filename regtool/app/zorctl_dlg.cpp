// ZORctl's dialog.
#include "app/zorctl_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ctl/ctl_settings.h"
#include "ctl/ctl_strings.h"
#include "msgdialog/dialog_widgets.h"
#include "msgdialog/msg_dialog.h"

namespace {

using msgdialog::NewButton;
using msgdialog::NewCheck;
using msgdialog::NewEdit;
using msgdialog::NewLabel;
using msgdialog::Text;

}  // namespace

// Draws the program's icon and runs the dialog, which turns clicks and timer ticks into calls on
// panel_ and shows what comes back. The panel in turn works the timer and the real-time check box
// through StartTimer, StopTimer and SetChecked. Real-time reads and sends end in callbacks: a
// read's result is queued to the dialog's thread, a send's result goes through the popup. The
// close box passes through closeEvent, reject and done, Escape through reject and done only, and a
// running send stops both.
QIcon ZorCtlIcon() {
  return msgdialog::DrawnIcon([](QPainter &painter, qreal u) {
    // A chip with its pins: the camera's register file.
    painter.setPen(QPen(QColor(0x60, 0x60, 0x60), u));
    // The pins lie at heights 5, 8 and 11 and run from 1 to 15; the body, drawn over them from 3
    // to 13, leaves two units showing on each side.
    for (int i = 0; i < 3; ++i) {
      const qreal y = (5 + 3 * i) * u;
      painter.drawLine(QPointF(1 * u, y), QPointF(15 * u, y));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x20, 0x50, 0x90));
    painter.drawRoundedRect(QRectF(3 * u, 2 * u, 10 * u, 12 * u), 1.5 * u, 1.5 * u);
    painter.setBrush(QColor(0xF0, 0xC0, 0x30));
    painter.drawEllipse(QPointF(6 * u, 5 * u), 1.2 * u, 1.2 * u);
  });
}

// Builds the widgets, connects them and then restores the saved fields. The panel is handed *this
// as its real-time switch and is constructed after timer_ and realTime_, the two widgets its calls
// back into the dialog use.
CZORctlDlg::CZORctlDlg(CZorUsbControl &board, CMessageBoxPort &messages, ctl::CFileChooser &files,
                       startup::Sleeper &sleeper, const std::string &iniDirectory, QWidget *parent)
    : QDialog(parent),
      ini_(ctl::SettingsFile(iniDirectory, ctl::kAppName)),
      files_(files),
      boards_(new QComboBox(this)),
      slave_(NewEdit(this, 1000)),
      subAddress_(NewEdit(this, 1010)),
      value_(NewEdit(this, 1011)),
      counts_(NewEdit(this, 1012)),
      readValue_(new QPlainTextEdit(this)),
      realTime_(NewCheck(this, "Real&time read", 1008)),
      wordAddress_(NewCheck(this, "Word address &mode", 1013)),
      restart_(NewCheck(this, "Restart condition enable", 1014)),
      timer_(new QTimer(this)),
      popup_(new CMsgDialog([](unsigned id) { return ctl::String(id); }, this)),
      panel_(board, messages, *this, sleeper) {
  setObjectName(QStringLiteral("dialog102"));
  setWindowTitle(QString::fromUtf8(ctl::kAppName));
  setWindowIcon(ZorCtlIcon());
  boards_->setObjectName(QStringLiteral("combo1027"));
  readValue_->setObjectName(QStringLiteral("edit1009"));
  readValue_->setReadOnly(true);
  readValue_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Room for four lines of text and 12 pixels for frame and margins: a line spacing of 15 gives a
  // height of 72.
  readValue_->setFixedHeight(readValue_->fontMetrics().lineSpacing() * 4 + 12);

  auto *scan = NewButton(this, "Scan QX Board", 1028);
  auto *send = NewButton(this, "Setting &File Write...", 1004);
  auto *write = NewButton(this, "&Write", 1001);
  auto *read = NewButton(this, "&Read", 1002);

  auto *boardRow = new QHBoxLayout;
  boardRow->addWidget(NewLabel(this, "Select QX Vendor Board : ", boards_));
  boardRow->addWidget(boards_, 1);
  boardRow->addWidget(scan);

  auto *fields = new QGridLayout;
  fields->addWidget(NewLabel(this, "&I2C Slave Address :", slave_), 0, 0);
  fields->addWidget(slave_, 0, 1);
  fields->addWidget(NewLabel(this, "&Sub Address :", subAddress_), 1, 0);
  fields->addWidget(subAddress_, 1, 1);
  fields->addWidget(NewLabel(this, "Write &Value :", value_), 2, 0);
  fields->addWidget(value_, 2, 1);
  fields->addWidget(NewLabel(this, "Read &Counts :", counts_), 3, 0);
  fields->addWidget(counts_, 3, 1);
  fields->addWidget(NewLabel(this, "Rea&d Value :", readValue_), 4, 0, Qt::AlignTop);
  fields->addWidget(readValue_, 4, 1);
  fields->setColumnStretch(1, 1);

  auto *checks = new QVBoxLayout;
  checks->addWidget(realTime_);
  checks->addWidget(wordAddress_);
  checks->addWidget(restart_);

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(send);
  buttons->addStretch(1);
  buttons->addWidget(write);
  buttons->addWidget(read);

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(boardRow);
  layout->addSpacing(6);
  layout->addLayout(fields);
  layout->addLayout(checks);
  layout->addSpacing(6);
  layout->addLayout(buttons);
  setMinimumWidth(420);

  connect(read, &QPushButton::clicked, this, &CZORctlDlg::OnRead);
  connect(write, &QPushButton::clicked, this, &CZORctlDlg::OnWrite);
  // Connected to clicked, which only the user causes; with toggled, the panel's own SetChecked
  // would come back here as a new switch.
  connect(realTime_, &QCheckBox::clicked, this, &CZORctlDlg::OnRealTimeSwitch);
  connect(timer_, &QTimer::timeout, this, &CZORctlDlg::OnRealTimeTick);
  connect(scan, &QPushButton::clicked, this, &CZORctlDlg::OnScan);
  connect(send, &QPushButton::clicked, this, &CZORctlDlg::OnSend);
  popup_->SetCancel([this] { panel_.StopSend(); });

  const ctl::PanelFields saved = ctl::LoadSettings(ini_);
  slave_->setText(QString::fromStdString(saved.slaveAddress));
  subAddress_->setText(QString::fromStdString(saved.subAddress));
  value_->setText(QString::fromStdString(saved.writeValue));
  counts_->setText(QString::fromStdString(saved.readCounts));
  realTime_->setChecked(saved.realTime);
  wordAddress_->setChecked(saved.wordAddress);
  restart_->setChecked(saved.restart);
  FillBoardList();
  // setChecked emits no clicked signal, so a saved real-time read has to be started by hand.
  OnRealTimeSwitch();
}

CZORctlDlg::~CZORctlDlg() = default;

// Takes a snapshot of the widgets as they are now. Each command calls it anew, so an edit counts
// from the next command or timer tick on, and the texts are passed on unchecked.
ctl::PanelFields CZORctlDlg::Fields() const {
  ctl::PanelFields fields;
  fields.slaveAddress = Text(slave_);
  fields.subAddress = Text(subAddress_);
  fields.writeValue = Text(value_);
  fields.readCounts = Text(counts_);
  fields.realTime = realTime_->isChecked();
  fields.wordAddress = wordAddress_->isChecked();
  fields.restart = restart_->isChecked();
  return fields;
}

// During a send the dialog has to stay, because the popup and the send's final callback belong to
// it.
void CZORctlDlg::reject() {
  if (panel_.Sending()) return;
  QDialog::reject();
}

void CZORctlDlg::done(int result) {
  // The timer stops first, so that no tick starts another read after the current one is abandoned.
  timer_->stop();
  // A read under way may still be waiting for the board; the dialog does not wait for it.
  panel_.AbandonRealTimeRead();
  QDialog::done(result);
}

// Ignoring the event during a send keeps the dialog open and leaves the ini file as it was.
void CZORctlDlg::closeEvent(QCloseEvent *event) {
  if (panel_.Sending()) {
    event->ignore();
    return;
  }
  // Saving comes before the base class, whose closeEvent calls reject() and so ends the dialog.
  // Escape calls reject() directly, which is why it leaves the file alone.
  ctl::SaveSettings(ini_, Fields());
  QDialog::closeEvent(event);
}

void CZORctlDlg::OnRead() { ShowRead(panel_.Read(Fields(), boards_->currentIndex())); }

void CZORctlDlg::OnWrite() { panel_.Write(Fields(), boards_->currentIndex()); }

void CZORctlDlg::OnRealTimeSwitch() { panel_.SwitchRealTime(realTime_->isChecked()); }

// The fields and the board index are read here, on the dialog's thread, so the reading thread
// never touches a widget.
void CZORctlDlg::OnRealTimeTick() {
  // The answer comes back on the read's thread; the panel (and the thread) go before the QObject
  // does, and what is still queued then goes with it.
  panel_.RealTimeTick(Fields(), boards_->currentIndex(), [this](const ctl::RealTimeRead &read) {
    // The result is captured by copy, since the inner lambda runs later, when the reference may be
    // gone. Queuing it also brings FinishRealTimeRead and the text box back to the dialog's
    // thread.
    QMetaObject::invokeMethod(
        this, [this, read] { ShowRead(panel_.FinishRealTimeRead(read)); }, Qt::QueuedConnection);
  });
}

// The scan can change the entries, so the list is filled again and the selection returns to the
// first board.
void CZORctlDlg::OnScan() {
  panel_.Scan();
  FillBoardList();
}

// Prepares the request, starts the send and covers the dialog with the popup until the result
// arrives. Without a request nothing has changed, and the last chosen file stays remembered.
void CZORctlDlg::OnSend() {
  auto request = panel_.PrepareSend(Fields(), boards_->currentIndex(), files_);
  if (!request) return;
  // The path is copied before the request is moved from below.
  chosenFile_ = request->path;
  const bool started = panel_.StartSend(
      std::move(*request),
      popup_->CloseThen<startup::SendResult>([this](const auto &result) { OnSendFinished(result); }));
  // The popup is closed by the end of a send, so it opens only when one has really started.
  if (started) popup_->DoModal(ctl::kStartupSending);
}

void CZORctlDlg::OnSendFinished(const startup::SendResult &result) { panel_.FinishSend(result); }

void CZORctlDlg::FillBoardList() {
  boards_->clear();
  for (const std::string &entry : panel_.BoardEntries()) boards_->addItem(QString::fromStdString(entry));
  // With no boards this leaves the index at -1, and that is what the commands then pass to the
  // panel.
  boards_->setCurrentIndex(0);
}

// Without a text the last value read stays on show.
void CZORctlDlg::ShowRead(const std::optional<std::string> &text) {
  if (text) readValue_->setPlainText(QString::fromStdString(*text));
}

// Starting a timer that already runs restarts it with the new period.
void CZORctlDlg::StartTimer(std::chrono::milliseconds period) { timer_->start(period); }

void CZORctlDlg::StopTimer() { timer_->stop(); }

// Changes only the mark: no clicked signal follows, so the panel is not called again from within
// its own call.
void CZORctlDlg::SetChecked(bool checked) { realTime_->setChecked(checked); }
