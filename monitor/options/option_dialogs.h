// ZORMon's option dialogs: dialog 135 for the parallel boards (model 9) and dialog 103 for the MIPI
// boards, both editing the settings record in place.
#pragma once
#include <QDialog>
#include <array>
#include <optional>

#include "common/message_box.h"
#include "option_rules.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace zormon {

// The controls both dialogs share: camera size, cut-out, time-outs, memory sizes, window size,
// monitor buffering and the RAW display bits. Subclasses add theirs and store them after the
// shared fields passed.
class COptionDialogBase : public QDialog {
public:
  QLineEdit *CameraWidthEdit() const { return cameraWidthEdit_; }
  QLineEdit *CameraHeightEdit() const { return cameraHeightEdit_; }
  QLineEdit *CutEdit(int i) const { return cut_[static_cast<std::size_t>(i)]; }  // X, Y, Width, Height
  QLineEdit *RecordingTimeoutEdit() const { return recTimeout_; }
  QLineEdit *MonitoringTimeoutEdit() const { return monTimeout_; }
  QLineEdit *DisplayMemoryEdit() const { return displayMemory_; }
  QLineEdit *SharedMemoryEdit() const { return sharedMemory_; }
  QCheckBox *AutoWindowSizeCheck() const { return autoWindow_; }
  QRadioButton *DoubleRadio() const { return double_; }
  QRadioButton *RingRadio() const { return ring_; }
  QComboBox *RingSizeCombo() const { return ringSize_; }
  QRadioButton *RawFromMsbRadio() const { return rawMsb_; }
  QRadioButton *RawFromLsbRadio() const { return rawLsb_; }
  // 1009 "OutputSize": the cut-out becomes the whole camera picture.
  void OnOutputSize();

  // OK: the shared fields are checked and stored, then the dialog's own; a refused value keeps the
  // dialog open with its message and changes nothing.
  void accept() override;

protected:
  COptionDialogBase(CZOROptions &settings, QWidget *parent, CMessageBoxPort *boxes, const char *title);
  QWidget *CameraGroup();
  QWidget *CutoutGroup();
  QWidget *RecordingGroup();
  QWidget *MonitoringGroup();
  QWidget *MemoryGroup();
  // Fills the shared controls from the settings.
  void ShowSharedSettings();
  virtual void StoreOwnSettings() = 0;
  // RowBitMode of the RAW display radios: 0 for "8bit from MSB", else 1.
  int RowBitModeChosen() const;
  // The dialog's layout: two columns of groups above OK and Cancel.
  void PlaceColumns(QBoxLayout *left, QBoxLayout *right);
  QWidget *ButtonRow();

  CZOROptions &settings_;
  CMessageBoxPort &boxes_;
  int cameraWidth_ = 0, cameraHeight_ = 0;
  QRadioButton *rawMsb_;
  QRadioButton *rawLsb_;

private:
  QLineEdit *cameraWidthEdit_;
  QLineEdit *cameraHeightEdit_;
  std::array<QLineEdit *, 4> cut_{};
  QLineEdit *recTimeout_;
  QLineEdit *monTimeout_;
  QLineEdit *displayMemory_;
  QLineEdit *sharedMemory_;
  QCheckBox *autoWindow_;
  QRadioButton *double_;
  QRadioButton *ring_;
  QComboBox *ringSize_;
  QPushButton *ok_ = nullptr;
};

// Dialog 135: the parallel boards' picture type, input width, sync and timing.
class CZOR09OptionDialog : public COptionDialogBase {
public:
  CZOR09OptionDialog(CZOROptions &settings, QWidget *parent = nullptr, CMessageBoxPort *boxes = nullptr);

  QRadioButton *PictureTypeRadio(int id) const;  // by control id (1010 ...)
  QRadioButton *WidthRadio(int index) const { return widths_[static_cast<std::size_t>(index)]; }
  QGroupBox *RawDisplayGroup() const { return rawGroup_; }
  QRadioButton *HighActiveRadio() const { return highActive_; }
  QRadioButton *LowActiveRadio() const { return lowActive_; }
  QCheckBox *VSyncInvertCheck() const { return vsyncInvert_; }
  QCheckBox *SavEavCheck() const { return savEav_; }
  QRadioButton *HighEdgeRadio() const { return highEdge_; }
  QRadioButton *LowEdgeRadio() const { return lowEdge_; }
  // Enables the width radios of `mask`; when none of those is checked, the first enabled one is.
  void EnableWidthRadios(std::uint8_t mask);

private:
  void StoreOwnSettings() override;
  std::optional<int> CheckedWidth() const;
  void OnPictureType(const PictureTypeChoice &radio);

  std::array<QRadioButton *, kPictureTypeRadios.size()> pictureTypes_{};
  std::array<QRadioButton *, 4> widths_{};
  QGroupBox *rawGroup_;
  QRadioButton *lowActive_;
  QRadioButton *highActive_;
  QCheckBox *vsyncInvert_;
  QCheckBox *savEav_;
  QRadioButton *lowEdge_;
  QRadioButton *highEdge_;
};

// Dialog 103: the MIPI receiver's data type, lanes, virtual channel and error handling.
class CDRU06OptionDialog : public COptionDialogBase {
public:
  CDRU06OptionDialog(CZOROptions &settings, QWidget *parent = nullptr, CMessageBoxPort *boxes = nullptr);

  QListWidget *DataTypeList() const { return dataTypes_; }
  QListWidget *LaneList() const { return lanes_; }
  QListWidget *VirtualChannelList() const { return channels_; }
  QCheckBox *EmbeddedLineCheck() const { return embedded_; }
  QCheckBox *AutoRecoveryCheck() const { return autoRecover_; }
  // The value of a list's first checked item, -1 when none is checked.
  static int ListValue(const QListWidget *list);

private:
  void StoreOwnSettings() override;

  QListWidget *dataTypes_;
  QListWidget *lanes_;
  QListWidget *channels_;
  QCheckBox *embedded_;
  QCheckBox *autoRecover_;
};

}  // namespace zormon
