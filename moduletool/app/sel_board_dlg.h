// The board chooser of DRUUpdater's start-up: a drop-down list of the boards found and OK.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

class QComboBox;

namespace dru {

class CSelBoardDlg : public QDialog {
  Q_OBJECT

public:
  static constexpr std::size_t kMaxLabels = 16;
  static constexpr std::size_t kLabelSize = 128;

  // At most 16 labels of at most 127 characters each; the first is selected.
  explicit CSelBoardDlg(const std::vector<std::string> &labels, QWidget *parent = nullptr);

  // The list position chosen with OK.
  int Choice() const { return choice_; }
  QComboBox *List() const { return list_; }

  // OK keeps the list's selection; any other ending cancels.
  void accept() override;

private:
  QComboBox *list_;
  int choice_ = 0;
};

}  // namespace dru
