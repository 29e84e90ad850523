// ZORFLAW's dialog: the test area and limits of a dark-pixel run, START, and the verdict.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "flaw_inspection.h"
#include "host_picture.h"
#include "monitor_dialog.h"
#include "plgframe/message_boxes.h"

class QLineEdit;
class QPushButton;

namespace monplg {

class CZORFLAWDialog : public CMonitorPluginDialog {
public:
  CZORFLAWDialog();

  const CFlawInspection &Inspection() const { return inspection_; }
  QString Result() const;

protected:
  LRESULT OnHostMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void LoadSettings();
  FlawSettings ReadEdits() const;
  void SaveSettings();
  void OnStart();
  void OnNewFrame();

  std::string iniPath_;
  plgframe::CDialogMessageBoxes boxes_;
  CHostPicture host_;
  CFlawInspection inspection_;
  std::uint32_t byteCount_ = 0;
  std::vector<std::uint8_t> copy_;
  int pictureType_ = 0;

  std::array<QLineEdit *, 7> edits_{};  // frame count, NG count, left, top, right, bottom, threshold
  QLineEdit *result_ = nullptr;
  QPushButton *start_ = nullptr;
};

}  // namespace monplg
