// ZORView's option dialog (102): decoding and display settings.
#pragma once
#include <QDialog>
#include <map>

#include "viewer_options.h"

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QLineEdit;

namespace zorview {

class COptionDialog : public QDialog {
public:
  // Control identifiers of the dialog.
  enum : int {
    IDC_LOW_ACTIVE = 1000,
    IDC_HIGH_ACTIVE = 1001,
    IDC_AUTO_WINDOW_SIZE = 1002,
    IDC_RAW8 = 1013,
    IDC_RAW10 = 1014,
    IDC_RAW12 = 1015,
    IDC_RAW16 = 1016,
    IDC_RAW20 = 1019,
    IDC_RAW_WIDTH = 1031,
    IDC_RAW_HEIGHT = 1032,
    IDC_RAW_BIT_WIDTH = 1033,
    IDC_YUY2 = 1034,
    IDC_YVYU = 1035,
    IDC_UYVY = 1036,
    IDC_VYUY = 1037,
    IDC_RGB24 = 1038,
    IDC_RGB565 = 1039,
    IDC_FROM_MSB = 1040,
    IDC_RGB32 = 1041,
    IDC_BYTE_ORDER = 1042,
    IDC_FROM_LSB = 1043,
    IDC_RAW_BIT_GROUP = 1089,
  };

  COptionDialog(CZOROptions *settings, QWidget *parent = nullptr);

  QAbstractButton *Button(int id) const;
  QLineEdit *Edit(int id) const;
  QComboBox *ByteOrder() const { return byteOrder_; }
  QGroupBox *RawBitGroup() const { return rawBitGroup_; }

  // "RAW Data Display Bit" is enabled exactly while RAW-10, -12, -16 or -20 bit is checked.
  void UpdateRawBitControls();
  // OK: the dialog's values into the settings, then closes.
  void accept() override;

private:
  CZOROptions *settings_;
  std::map<int, QAbstractButton *> buttons_;
  std::map<int, QLineEdit *> edits_;
  QComboBox *byteOrder_ = nullptr;
  QGroupBox *rawBitGroup_ = nullptr;
};

// The picture radios in the order OK reads them, with their picture types.
struct PictureRadio {
  int id;
  const char *text;
  int pictureType;
};
inline constexpr PictureRadio kPictureRadios[] = {
    {COptionDialog::IDC_YUY2, "YUY2", 3},        {COptionDialog::IDC_YVYU, "YVYU", 4},
    {COptionDialog::IDC_UYVY, "UYVY", 0},        {COptionDialog::IDC_VYUY, "VYUY", 5},
    {COptionDialog::IDC_RGB565, "RGB565", 1},    {COptionDialog::IDC_RGB24, "RGB24", 13},
    {COptionDialog::IDC_RGB32, "RGB32", 14},     {COptionDialog::IDC_RAW8, "RAW-8bit", 2},
    {COptionDialog::IDC_RAW10, "RAW-10bit", 6},  {COptionDialog::IDC_RAW12, "RAW-12bit", 7},
    {COptionDialog::IDC_RAW16, "RAW-16bit", 8},  {COptionDialog::IDC_RAW20, "RAW-20bit", 9},
};

// The decimal value of an edit's text: its leading digits, 0 for none.
int LeadingDecimal(const std::string &text);

}  // namespace zorview
