// ZORctl's message boxes and open-file dialog on Qt.
#pragma once
#include <QPointer>
#include <QWidget>
#include <string>
#include <string_view>

#include "common/message_box.h"
#include "ctl/register_panel.h"
#include "msgdialog/file_filter.h"

// A box with an OK button and the exclamation icon, captioned with the program's name.
class CQtMessageBoxes final : public CMessageBoxPort {
public:
  void SetOwner(QWidget *owner) { owner_ = owner; }
  void ShowExclamation(const std::string &text) override;

private:
  QPointer<QWidget> owner_;
};

// The open-file dialog; only an existing file can be chosen.
class CQtFileChooser final : public ctl::CFileChooser {
public:
  void SetOwner(QWidget *owner) { owner_ = owner; }
  std::optional<std::string> ChooseFileToOpen(const std::string &title, const std::string &filter) override;

private:
  QPointer<QWidget> owner_;
};
