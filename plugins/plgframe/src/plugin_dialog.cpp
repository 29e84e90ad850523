// The plug-in main dialog's life with its host.
#include "plgframe/plugin_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>

#include "platform/window_frame.h"

namespace plgframe {

CPluginDialog::CPluginDialog(QWidget *parent) : QDialog(parent) {}

CPluginDialog::~CPluginDialog() {
  if (window_ != nullptr) plat::UnregisterWindow(window_);
}

void CPluginDialog::Open(int slotIndex) {
  if (window_ == nullptr) window_ = plat::RegisterWindow(this, this, windowTitle().toStdString());
  PostToHost(WM_PLG_REGISTER, static_cast<WPARAM>(slotIndex), reinterpret_cast<LPARAM>(window_));
  show();
}

bool CPluginDialog::PostToHost(UINT msg, WPARAM wParam, LPARAM lParam) const {
  const HWND host = Host().hostWindow;
  return host != nullptr && plat::PostMessage(host, msg, wParam, lParam);
}

LRESULT CPluginDialog::SendToHost(UINT msg, WPARAM wParam, LPARAM lParam) const {
  const HWND host = Host().hostWindow;
  return host != nullptr ? plat::SendMessage(host, msg, wParam, lParam) : 0;
}

LRESULT CPluginDialog::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PLG_CLOSE) {
    close();
    return 0;
  }
  return OnHostMessage(msg, wParam, lParam);
}

LRESULT CPluginDialog::OnHostMessage(UINT, WPARAM, LPARAM) { return 0; }

void CPluginDialog::reject() { close(); }

void CPluginDialog::closeEvent(QCloseEvent *event) {
  if (!closing_) {
    closing_ = true;
    PostToHost(WM_PLG_CLOSED, reinterpret_cast<WPARAM>(window_), 0);
    OnClosing();
    setResult(QDialog::Rejected);
    // Deleted by a queued call rather than deleteLater(): a posted call is delivered by any event
    // loop, also the host's wait in plg_zorWaitSignal, while a deferred deletion waits for the loop
    // it was asked in, which may never turn again (a host that is quitting).
    QMetaObject::invokeMethod(
        qApp, [self = QPointer<CPluginDialog>(this)] { delete self.data(); }, Qt::QueuedConnection);
  }
  event->accept();
}

void CPluginDialog::keyPressEvent(QKeyEvent *event) {
  if (swallowEnter_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CPluginDialog::SetContentSize(QSize size) {
  const QScreen *screen = this->screen() != nullptr ? this->screen() : QApplication::primaryScreen();
  // The window manager's title bar and borders take room of the screen too.
  const QSize room =
      screen != nullptr ? plat::RoomForWindow(*this, screen->availableGeometry().size()) : size;
  if (scroller_ == nullptr && size.width() <= room.width() && size.height() <= room.height()) {
    setFixedSize(size);
    return;
  }
  if (scroller_ == nullptr) {
    auto *page = new QWidget;
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
      if (w->isWindow()) continue;
      const QRect at = w->geometry();
      const bool hidden = w->isHidden();
      w->setParent(page);
      w->setGeometry(at);
      w->setVisible(!hidden);
    }
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidget(page);
  }
  scroller_->widget()->setFixedSize(size);
  // A scroll bar one way takes room the other way, so that way may need one too.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QSize shown = size.boundedTo(room);
  if (shown.width() < size.width()) shown.setHeight(std::min(size.height() + bar, room.height()));
  if (shown.height() < size.height()) shown.setWidth(std::min(size.width() + bar, room.width()));
  setFixedSize(shown);
  scroller_->setGeometry(rect());
}

}  // namespace plgframe
