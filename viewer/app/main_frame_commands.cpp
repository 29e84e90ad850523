// ZORView's main window: bitmap export, the viewer's dialogs, About, placement and the recent files.
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "formats/bitmap_file.h"
#include "main_frame.h"
#include "option_dialog.h"
#include "platform/module.h"
#include "recent_files.h"
#include "viewer_texts.h"
#include "widgets/color_bar_dialog.h"
#include "widgets/command_actions.h"

namespace zorview {

void CMainFrame::AddRecentFile(const std::string &path) {
  CRecentFileList(ports_.recentFilesPath.empty() ? RecentFilesPath() : ports_.recentFilesPath).Add(path);
}

int CMainFrame::OnAllFrameBmpSave() {
  CRecordingDataAnalyze *decoder = view_->Decoder();
  if (decoder == nullptr) {
    Boxes().ShowExclamation(kTextNoFrameToExport);
    return 0;
  }
  const std::string folder = Dialogs().ChooseOutputFolder();
  if (folder.empty()) return 0;
  // The dialog may have run an event loop: the recording shown may have changed meanwhile.
  decoder = view_->Decoder();
  if (decoder == nullptr) return 0;
  int written = 0;
  // Each frame's picture is read as it is written: a recording read by path is never held whole.
  for (int i = 0; i < decoder->FrameCount(); ++i) {
    const CFrameInfo &frame = *decoder->FrameAt(i);
    const std::string name =
        formats::ExportBitmapName(folder, ports_.clock(), static_cast<std::uint32_t>(frame.width),
                                  static_cast<std::uint32_t>(frame.height), frame.index + 1);
    // Each file appears whole or not at all; the system writes them back to the disk as for a copy.
    if (!frame.SaveBitmap(name, false)) {
      Boxes().ShowExclamation(kTextExportFailed);
      break;
    }
    ++written;
  }
  return written;
}

bool CMainFrame::OnViewFrameBitmapSave() {
  if (view_->Decoder() == nullptr) {
    Boxes().ShowExclamation(kTextNoFrameToExport);
    return false;
  }
  const auto path = Dialogs().SaveBitmapName();
  CRecordingDataAnalyze *decoder = view_->Decoder();
  if (!path || decoder == nullptr || decoder->CurrentFrame() == nullptr) return false;
  if (decoder->CurrentFrame()->SaveBitmap(*path)) return true;
  Boxes().ShowExclamation(kTextExportFailed);
  return false;
}

void CMainFrame::OnJumpTo() {
  CRecordingDataAnalyze *decoder = view_->Decoder();
  if (decoder == nullptr) return;
  // The slider and the edit render the frame they chose: the repaint of a moved frame notifies.
  auto *dialog = new CJumpToDialog(view_, [this] { view_->Render(true); });
  dialog->Bind(decoder);
  jumpDialogs_.erase(std::remove(jumpDialogs_.begin(), jumpDialogs_.end(), nullptr), jumpDialogs_.end());
  jumpDialogs_.push_back(dialog);
  dialog->show();
}

void CMainFrame::CloseDecoderDialogs() {
  for (const QPointer<CJumpToDialog> &dialog : jumpDialogs_) {
    if (dialog == nullptr) continue;
    dialog->Bind(nullptr);
    dialog->close();
  }
  jumpDialogs_.clear();
}

void CMainFrame::OnDatInformation() {
  CRecordingDataAnalyze *decoder = view_->Decoder();
  if (decoder == nullptr) return;
  const std::array<std::uint8_t, DatHeader::kSize> header = decoder->HeaderBytes();
  datInfoDialog_ = new CDatInfoDialog(view_);
  ShareCommandKeys(*this, *datInfoDialog_);
  datInfoDialog_->SetHeader(header);
  datInfoDialog_->show();
}

void CMainFrame::OnColorBar() {
  QAction *item = Action(ID_COLOR_BAR);
  if (colorBar_ != nullptr) {
    colorBar_->close();  // its end unchecks the item
    item->setChecked(false);
    return;
  }
  colorBar_ = new CColorBarDialog(view_, false);
  colorBar_->onDestroyed = [this] {
    if (QAction *menuItem = Action(ID_COLOR_BAR)) menuItem->setChecked(false);
  };
  ShareCommandKeys(*this, *colorBar_);
  item->setChecked(true);
  colorBar_->show();
}

void CMainFrame::UpdateColorBar(int x, int y, const CRGB &rgb, const CYUV &yuv) {
  if (colorBar_ == nullptr || !Action(ID_COLOR_BAR)->isChecked()) return;
  colorBar_->Update(x, y, rgb, yuv);
}

void CMainFrame::OnAbout() {
  const std::unique_ptr<QDialog> about = MakeAboutDialog();
  about->exec();
}

std::unique_ptr<QDialog> CMainFrame::MakeAboutDialog() {
  auto about = std::make_unique<QDialog>(this);
  about->setWindowTitle(QString::fromUtf8(kTextAboutCaption));
  auto *icon = new QLabel(about.get());
  icon->setPixmap(windowIcon().pixmap(32, 32));
  // The version the program carries.
  auto *version = new QLabel(QString::fromStdString("ZORView Version " + plat::ProductVersion()), about.get());
  version->setObjectName("version");
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, about.get());
  connect(buttons, &QDialogButtonBox::accepted, about.get(), &QDialog::accept);
  auto *layout = new QGridLayout(about.get());
  layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  layout->addWidget(version, 0, 1);
  layout->addWidget(new QLabel(QString::fromUtf8(kTextAboutNotice), about.get()), 1, 1);
  layout->addWidget(buttons, 2, 0, 1, 2);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  return about;
}

}  // namespace zorview
