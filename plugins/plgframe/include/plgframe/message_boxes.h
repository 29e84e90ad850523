// Message boxes of a plug-in: window-modal to its dialog, never blocking the host's thread.
#pragma once
#include <QPointer>
#include <QWidget>
#include <string>

#include "common/message_box.h"

namespace plgframe {

class CDialogMessageBoxes final : public CMessageBoxPort {
public:
  CDialogMessageBoxes(QWidget *owner, std::string caption) : owner_(owner), caption_(std::move(caption)) {}
  // Opens the box with an OK button and the exclamation icon over the owner and returns at once;
  // the box deletes itself when it is closed. Nothing is shown once the owner is gone.
  void ShowExclamation(const std::string &text) override;

private:
  QPointer<QWidget> owner_;
  std::string caption_;
};

}  // namespace plgframe
