// The main dialog of a plug-in: registered with the host while it is open, closed by the host's
// WM_PLG_CLOSE, by its close button or by Esc, and telling the host WM_PLG_CLOSED on every close.
#pragma once
#include <QDialog>

#include "platform/messages.h"
#include "plgframe/plugin_frame.h"

class QCloseEvent;
class QKeyEvent;
class QScrollArea;

namespace plgframe {

class CPluginDialog : public QDialog, public plat::MessageTarget {
  Q_OBJECT

public:
  explicit CPluginDialog(QWidget *parent = nullptr);
  ~CPluginDialog() override;

  // The handle the host knows the dialog by; null before Open.
  HWND Window() const { return window_; }
  // Registers the window, tells the host (WM_PLG_REGISTER with the slot index) and shows the dialog.
  void Open(int slotIndex);
  bool IsClosing() const { return closing_; }

  // Messages to the host window; false / 0 when it is unknown or gone.
  bool PostToHost(UINT msg, WPARAM wParam, LPARAM lParam) const;
  LRESULT SendToHost(UINT msg, WPARAM wParam, LPARAM lParam) const;

  // Host messages: WM_PLG_CLOSE closes the dialog, everything else goes to OnHostMessage.
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) final;

  // Esc ends the dialog the way its close button does.
  void reject() override;

protected:
  // A host message other than WM_PLG_CLOSE; returns the handler's result (0 for every request).
  virtual LRESULT OnHostMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // The dialog is closing, after WM_PLG_CLOSED went to the host: end sub-dialogs here.
  virtual void OnClosing() {}
  // Whether Enter is kept from the dialog's buttons (true unless a plug-in says otherwise).
  void SetSwallowEnter(bool swallow) { swallowEnter_ = swallow; }
  // The dialog's fixed size for controls placed by hand on it. On a screen too small for it (with
  // the window's frame), the controls move onto a page of that size that scrolls in a dialog as
  // large as the screen allows; otherwise they stay on the dialog itself.
  void SetContentSize(QSize size);

  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  HWND window_ = nullptr;
  bool closing_ = false;
  bool swallowEnter_ = true;
  QScrollArea *scroller_ = nullptr;
};

}  // namespace plgframe
