// ZORView's main window: bitmap export, the viewer's dialogs, About, placement and the recent files.
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "formats/bitmap_file.h"
#include "main_frame.h"
#include "option_dialog.h"
#include "recent_files.h"
#include "viewer_texts.h"

namespace zorview {

QRect FitIntoWorkArea(const QRect &saved, const QRect &workArea) {
  int left = saved.x(), top = saved.y();
  const int right = left + saved.width(), bottom = top + saved.height();
  const int areaRight = workArea.x() + workArea.width(), areaBottom = workArea.y() + workArea.height();
  if (right > areaRight) left -= right - areaRight;
  if (left < workArea.x()) left = workArea.x();
  if (bottom > areaBottom) top -= bottom - areaBottom;
  if (top < workArea.y()) top = workArea.y();
  return QRect(left, top, saved.width(), saved.height());
}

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
  for (const CFrameInfo &frame : decoder->Frames()) {
    const std::string name =
        formats::ExportBitmapName(folder, ports_.clock(), static_cast<std::uint32_t>(frame.width),
                                  static_cast<std::uint32_t>(frame.height), frame.index + 1);
    if (!frame.SaveBitmap(name)) {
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

void CMainFrame::OnJumpTo() {}

void CMainFrame::OnDatInformation() {}

void CMainFrame::OnColorBar() {}

void CMainFrame::CloseDecoderDialogs() {}

void CMainFrame::UpdateColorBar(int, int, const CRGB &, const CYUV &) {}

void CMainFrame::OnAbout() {
  QDialog about(this);
  about.setWindowTitle(QString::fromUtf8(kTextAboutCaption));
  auto *layout = new QVBoxLayout(&about);
  auto *icon = new QLabel(&about);
  icon->setPixmap(windowIcon().pixmap(40, 40));
  layout->addWidget(icon);
  layout->addWidget(new QLabel(QString::fromUtf8(kTextAboutVersion), &about));
  layout->addWidget(new QLabel(QString::fromUtf8(kTextAboutNotice), &about));
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
  connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
  layout->addWidget(buttons);
  about.exec();
}

}  // namespace zorview
