// DRUUpdater's message boxes, open-file dialog, waits and board chooser on Qt.
#pragma once
#include <QPointer>
#include <QWidget>

#include "dru/module_tool.h"
#include "dru/tool_ports.h"

namespace dru {

// A box with the request's icon, buttons and caption; owned by the main window unless the request
// asks for none.
class CQtMessagePort final : public CMessagePort {
public:
  void SetOwner(QWidget *owner) { owner_ = owner; }
  Answer Show(const MessageRequest &request) override;

private:
  QPointer<QWidget> owner_;
};

// The open-file dialog; only an existing file can be chosen and the current folder stays.
class CQtFileChooser final : public CFileChooser {
public:
  void SetOwner(QWidget *owner) { owner_ = owner; }
  std::optional<std::string> ChooseFileToOpen(const std::string &title, const std::string &filter,
                                              const std::string &initialPath) override;

private:
  QPointer<QWidget> owner_;
};

// Short waits of the board commands, spent on the calling thread.
class CThreadWaiter final : public CWaiter {
public:
  void Wait(std::chrono::milliseconds duration) override;
};

// The board chooser of start-up ("Select Board").
class CQtBoardChooser final : public CBoardChooser {
public:
  std::optional<int> Choose(const std::vector<std::string> &labels) override;
};

}  // namespace dru
