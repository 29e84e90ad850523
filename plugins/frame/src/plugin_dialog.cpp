// The plug-in main dialog's life with its host.
#include "plgframe/plugin_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QKeyEvent>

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

}  // namespace plgframe
