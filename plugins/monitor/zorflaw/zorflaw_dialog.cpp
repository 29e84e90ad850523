// ZORFLAW's dialog.
#include "zorflaw_dialog.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "plgframe/plugin_frame.h"
#include "plugin_files.h"
#include "scope_trace.h"

namespace monplg {

// Runs a dark-pixel inspection on pictures the host announces by message. Settings go from the ini
// file into seven edits; START hands them to inspection_, and from then on a new-frame message
// makes the dialog copy the picture out of the host's mapping and pass it on with the picture
// type. A verdict, when there is one, lands in the result field. Picture type, frame size and byte
// count arrive in messages of their own and are kept for the frames that follow. Closing writes
// the edits back.
CZORFLAWDialog::CZORFLAWDialog()
    : iniPath_(PluginIniPath("zorflaw.ini")),
      boxes_(this, plgframe::PluginBaseName()),
      host_(plgframe::Host().mappingName, nullptr) {  // a picture that cannot be had is skipped silently
  setWindowTitle(QString::fromStdString("ZORFLAW V" + plgframe::PluginVersion()));
  auto *group = new QGroupBox("Setting", this);
  group->setGeometry(10, 8, 300, 196);
  // Label, then one or two edits, per line.
  const struct {
    const char *label;
    int first, count;
  } lines[] = {{"Frame counts", 0, 1},           {"Flaw NG counts", 1, 1},  {"Test area left.top", 2, 2},
               {"Test area right.bottom", 4, 2}, {"Flaw threshold", 6, 1}};
  int y = 28;
  for (const auto &line : lines) {
    auto *label = new QLabel(line.label, group);
    label->setGeometry(12, y, 150, 22);
    for (int i = 0; i < line.count; ++i) {
      QLineEdit *edit = new QLineEdit(group);
      edit->setGeometry(168 + 62 * i, y, 56, 22);
      // The slot order is fixed: "Test area right.bottom" has first 4 and count 2, so it fills
      // edits 4 and 5, which LoadSettings and ReadEdits take as right and bottom.
      edits_[static_cast<std::size_t>(line.first + i)] = edit;
    }
    y += 32;
  }
  start_ = new QPushButton("START", this);
  // An auto-default button would take Enter while focused and start a run; without it the key
  // reaches keyPressEvent and closes the dialog.
  start_->setAutoDefault(false);
  start_->setGeometry(10, 214, 90, 28);
  connect(start_, &QPushButton::clicked, this, [this] { OnStart(); });
  auto *arrow = new QLabel("Result ->", this);
  arrow->setGeometry(120, 214, 70, 28);
  result_ = new QLineEdit(this);
  result_->setReadOnly(true);
  result_->setGeometry(196, 214, 114, 28);
  setFixedSize(320, 252);
  // Must come last, as it writes into the edits and result_ created above.
  LoadSettings();
}

QString CZORFLAWDialog::Result() const { return result_->text(); }

void CZORFLAWDialog::LoadSettings() {
  const FlawSettings s = LoadFlawSettings(iniPath_);
  const int values[] = {s.frameCount, s.ngCount, s.left, s.top, s.right, s.bottom, s.threshold};
  for (std::size_t i = 0; i < edits_.size(); ++i) edits_[i]->setText(QString::number(values[i]));
  result_->clear();
}

FlawSettings CZORFLAWDialog::ReadEdits() const {
  int v[7];
  for (std::size_t i = 0; i < edits_.size(); ++i) v[i] = ParseDecimal(edits_[i]->text().toStdString());
  return {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}

void CZORFLAWDialog::SaveSettings() { SaveFlawSettings(ReadEdits(), iniPath_); }

void CZORFLAWDialog::closeEvent(QCloseEvent *event) {
  // The base handler sets the closing flag, so this runs once and has to precede that call; the
  // host gets the hide before WM_PLG_CLOSED.
  if (!IsClosing()) {
    PostToHost(WM_PLG_RECT_HIDE, 0, 0);
    SaveSettings();  // the edits as they are, started or not
  }
  plgframe::CPluginDialog::closeEvent(event);
}

// Enter ends the dialog as Esc does, through the close path, so that the host hears of it.
void CZORFLAWDialog::keyPressEvent(QKeyEvent *event) {
  // Caught here because the base class swallows Enter by default and would leave the dialog open.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    close();
    return;
  }
  plgframe::CPluginDialog::keyPressEvent(event);
}

void CZORFLAWDialog::OnStart() {
  const FlawSettings s = ReadEdits();
  if (!inspection_.Start(s)) {
    // A refused start posts nothing, so the host's rectangle stays as it was.
    boxes_.ShowExclamation(FlawAreaMessage(inspection_.Width(), inspection_.Height()));
    return;
  }
  PostToHost(WM_PLG_RECT_MOVE, static_cast<WPARAM>(s.left), s.top);
  // The size is the difference of the corners: left 100 and right 250 give a width of 150.
  PostToHost(WM_PLG_RECT_SIZE, static_cast<WPARAM>(s.right - s.left), s.bottom - s.top);
  PostToHost(WM_PLG_RECT_SHOW, 0, 0);
}

LRESULT CZORFLAWDialog::OnHostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PLG_PICTURE_TYPE:
      pictureType_ = static_cast<int>(wParam);
      break;
    case WM_PLG_FRAME_SIZE:
      inspection_.SetFrameSize(static_cast<int>(wParam), static_cast<int>(lParam));
      break;
    case WM_PLG_FRAME_BYTES:
      byteCount_ = static_cast<std::uint32_t>(wParam);
      break;
    case WM_PLG_NEW_FRAME:
      OnNewFrame();
      break;
    case WM_PLG_MEMORY_SIZES:
      host_.Forget();
      break;
    default:
      break;
  }
  return 0;
}

void CZORFLAWDialog::OnNewFrame() {
  if (!inspection_.Running()) return;
  // The announced bytes must lie inside the mapping; otherwise the picture is skipped. The copy is
  // sized when it is needed, so a count beyond the mapping never takes memory.
  if (byteCount_ > host_.Capacity()) return;
  // The buffer is reused while the announced count stays the same.
  if (copy_.size() != byteCount_) copy_.assign(byteCount_, 0);
  if (!host_.Copy(copy_)) return;
  // Without a verdict the earlier text stays in the field.
  if (const std::optional<std::string> verdict = inspection_.OnPicture(copy_, pictureType_))
    result_->setText(QString::fromStdString(*verdict));
}

}  // namespace monplg
