// The "Board Select" dialog: the boards the library finds, and the one the monitor opens.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "common/message_box.h"
#include "zor_usb_control.h"

class QComboBox;

inline constexpr const char *kTextNoBoardEntry = "None";  // 61219
inline constexpr const char *kTextNoBoardFound =
    "Not Found ZOR-03, Connect ZOR-03 or PowerUp ZOR-03";  // 61220

// The list entries of the boards of the last enumeration: "%04x" of each identifier's upper half.
std::vector<std::string> BoardSelectEntries(const CZorUsbControl &board);

// Modal. Each time it opens, and at Scan, the boards are enumerated afresh, so that a board plugged
// in (or a simulated board started) since ZORMon started can be chosen. OK selects the chosen
// board in the board layer; with none it shows kTextNoBoardFound. Both end the dialog with OK.
class CBoardSelect : public QDialog {
public:
  CBoardSelect(CZorUsbControl &board, CMessageBoxPort &boxes, QWidget *parent = nullptr);

  QComboBox *List() const { return list_; }
  // Whether OK selected a board.
  bool Selected() const { return selected_; }

  void accept() override;
  // Scan (button 3).
  void Scan();

private:
  void Fill();

  CZorUsbControl &board_;
  CMessageBoxPort &boxes_;
  QComboBox *list_;
  bool selected_ = false;
};
