// The monitoring information dialogs.
#include "info_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zormon {

namespace {

// Builds the two monitoring information windows and fills them from the board's status and the
// cut-out setting. AddField creates read-only boxes and files them under a number, and ShowFields
// later writes texts to those same numbers. Each constructor therefore has to create its boxes
// before it calls Update(false) for the first contents. Update turns the status into ready texts,
// lets ShowFields set the shared ones and then sets those of its own board.
// CreateMonitoringInfoDialog picks the window by board model.
constexpr const char *kCaption = "Monitoring Infomation";
constexpr std::uint32_t kModelDru06 = 6;

// The dialog owns the returned button row. The button has the accept role, so a click raises
// accepted, which closes the dialog and, through WA_DeleteOnClose, deletes it.
QWidget *CloseButton(QDialog *dialog) {
  auto *buttons = new QDialogButtonBox(dialog);
  QPushButton *close = buttons->addButton(QStringLiteral("close"), QDialogButtonBox::AcceptRole);
  close->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::close);
  return buttons;
}

}  // namespace

CMonitoringInfoDialog::CMonitoringInfoDialog(CZOROptions &settings, QWidget *parent)
    : QDialog(parent), settings_(settings) {
  setWindowTitle(QString::fromLatin1(kCaption));
  // The dialog deletes itself when closed, so it must be created with new, and a pointer kept
  // elsewhere dangles after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
}

// An id may be used once per dialog: a second call would replace the map entry, and the first box
// would stay on screen without being filled again.
QLineEdit *CMonitoringInfoDialog::AddField(int id) {
  auto *edit = new QLineEdit(this);
  edit->setReadOnly(true);
  // Wide enough for seven digits in the current font, plus 12 pixels for the frame.
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
  fields_[id] = edit;
  return edit;
}

// An unknown id gives an empty string here, whereas the update code uses at(), which throws for
// one.
QString CMonitoringInfoDialog::FieldText(int id) const {
  const auto found = fields_.find(id);
  return found == fields_.end() ? QString() : found->second->text();
}

QWidget *CMonitoringInfoDialog::SizeGroups() {
  auto *box = new QWidget(this);
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  const auto group = [&](const char *title, std::initializer_list<std::pair<const char *, int>> rows) {
    auto *g = new QGroupBox(QString::fromLatin1(title), box);
    auto *form = new QFormLayout(g);
    // Creates the box and registers its id in one step, so a row added here can be filled by id
    // later.
    for (const auto &[label, id] : rows) form->addRow(QString::fromLatin1(label), AddField(id));
    layout->addWidget(g);
  };
  group("Camera Output Size", {{"Width", 1013}, {"Height", 1014}});
  group("Cutout Setting", {{"X", 1032}, {"Y", 1033}, {"Width", 1015}, {"Height", 1016}});
  group("Cutout Size", {{"Width", 1017}, {"Height", 1018}});
  return box;
}

// Needs all ten ids to have been added, by SizeGroups and by the constructor's version rows; at()
// throws if one is absent. Id 1037 is left to the callers, since it shows the PLL in one dialog
// and the TCB clock in the other.
void CMonitoringInfoDialog::ShowFields(const InfoFields &f) {
  const std::pair<int, const std::string *> texts[] = {
      {1013, &f.cameraWidth}, {1014, &f.cameraHeight},   {1032, &f.cutX},       {1033, &f.cutY},
      {1015, &f.cutWidth},    {1016, &f.cutHeight},      {1017, &f.frameWidth}, {1018, &f.frameHeight},
      {1034, &f.fpgaVersion}, {1035, &f.firmwareVersion}};
  for (const auto &[id, text] : texts) fields_.at(id)->setText(QString::fromStdString(*text));
}

CZOR09MonitoringInfoDialog::CZOR09MonitoringInfoDialog(CZOROptions &settings, std::function<PllState()> pll,
                                                       QWidget *parent)
    : CMonitoringInfoDialog(settings, parent), pll_(std::move(pll)) {
  auto *versions = new QFormLayout;
  versions->addRow(new QLabel(QStringLiteral("ZOR-09 or PYL-01-V"), this));
  versions->addRow(QStringLiteral("FPGA Ver"), AddField(1034));
  versions->addRow(QStringLiteral("FW Ver"), AddField(1035));
  versions->addRow(QStringLiteral("PLL (KHz)"), AddField(1037));
  auto *columns = new QHBoxLayout;
  columns->addWidget(SizeGroups());
  columns->addLayout(versions);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(CloseButton(this));
  // Must come last, since it writes to boxes created above.
  Update(false);
}

void CZOR09MonitoringInfoDialog::Update(bool monitoring) {
  const CZorStatus status = settings_.status != nullptr ? *settings_.status : CZorStatus();
  // Without a status a default one is shown. An empty pll_ is replaced by a default PllState,
  // because calling an empty std::function throws.
  const InfoFields f = Zor09InfoFields(status, settings_.CutOutSize, monitoring, pll_ ? pll_() : PllState{});
  ShowFields(f);
  fields_.at(1037)->setText(QString::fromStdString(f.pll));
}

// caption_ takes the title that the base constructor has just set and stays unchanged afterwards.
CDRU06MonitoringInfoDialog::CDRU06MonitoringInfoDialog(CZOROptions &settings, QWidget *parent)
    : CMonitoringInfoDialog(settings, parent), caption_(windowTitle()) {
  boardName_ = new QLabel(QStringLiteral("DRU-06"), this);
  auto *versions = new QFormLayout;
  versions->addRow(boardName_);
  versions->addRow(QStringLiteral("FPGA Ver"), AddField(1034));
  versions->addRow(QStringLiteral("FW Ver"), AddField(1035));
  versions->addRow(QStringLiteral("TCB CLK (MHz)"), AddField(1037));
  auto *mipiGroup = new QGroupBox(QStringLiteral("MIPI Information"), this);
  auto *mipiLayout = new QVBoxLayout(mipiGroup);
  mipi_ = new QPlainTextEdit(mipiGroup);
  mipi_->setReadOnly(true);
  // Sized from a sample line in the current font, plus 40 pixels, and 16 lines high, so the text
  // fits without fixed pixel sizes.
  mipi_->setMinimumSize(
      mipi_->fontMetrics().horizontalAdvance(QStringLiteral("MIPI CRC error bit[7:0] = 00    ")) + 40,
      mipi_->fontMetrics().lineSpacing() * 16);
  mipiLayout->addWidget(mipi_);
  auto *right = new QVBoxLayout;
  right->addLayout(versions);
  right->addWidget(mipiGroup);
  auto *columns = new QHBoxLayout;
  columns->addWidget(SizeGroups());
  columns->addLayout(right);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(CloseButton(this));
  Update(false);
}

void CDRU06MonitoringInfoDialog::Update(bool monitoring) {
  const CZorStatus status = settings_.status != nullptr ? *settings_.status : CZorStatus();
  const InfoFields f = state_.Fields(status, settings_.CutOutSize, monitoring);
  ShowFields(f);
  // Built from the stored caption each time; adding to the current title would pile up suffixes
  // with every update.
  setWindowTitle(caption_ + QString::fromStdString(f.captionSuffix));
  boardName_->setText(QString::fromStdString(f.boardName));
  fields_.at(1037)->setText(QString::fromStdString(f.tcbClock));
  // The text can hold "\r\n" line ends, which are reduced to "\n" before it is shown.
  mipi_->setPlainText(QString::fromStdString(f.mipiText).replace("\r\n", "\n"));
}

QString CDRU06MonitoringInfoDialog::MipiText() const { return mipi_->toPlainText(); }
QString CDRU06MonitoringInfoDialog::BoardName() const { return boardName_->text(); }

// Model 6 gets the DRU-06 dialog and pll is not used; any other model gets the ZOR-09 one. The
// result is not shown yet, and it is deleted when closed or together with its parent.
CMonitoringInfoDialog *CreateMonitoringInfoDialog(std::uint32_t boardModel, CZOROptions &settings,
                                                  std::function<PllState()> pll, QWidget *parent) {
  if (boardModel == kModelDru06) return new CDRU06MonitoringInfoDialog(settings, parent);
  return new CZOR09MonitoringInfoDialog(settings, std::move(pll), parent);
}

}  // namespace zormon
