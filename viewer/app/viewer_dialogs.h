// ZORView's modeless dialogs: the recording header field by field, and Jump to a frame.
#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "formats/dat_format.h"

class CRecordingDataAnalyze;
class QLabel;
class QLineEdit;
class QSlider;
class QTableWidget;

namespace zorview {

// The HEX and VALUE texts of one header field: "%02X " of every byte in stored order, and the bytes
// as text up to the first zero byte (at most `size` characters), or "0" when that text is empty.
std::string HeaderFieldHex(std::span<const std::uint8_t> bytes);
std::string HeaderFieldValue(std::span<const std::uint8_t> bytes);
// The VALUE of an integer field: its little-endian bytes in decimal.
std::string HeaderFieldNumber(std::span<const std::uint8_t> bytes);

// "DAT Infomation" (dialog 135): list 1030 with the columns PARAM, HEX and VALUE. The window deletes
// itself when closed (Enter, Esc or the close box).
class CDatInfoDialog : public QDialog {
public:
  enum : int { IDC_LIST = 1030 };
  explicit CDatInfoDialog(QWidget *parent);

  // Fills the list with the 17 fields of a 60-byte recording header.
  void SetHeader(std::span<const std::uint8_t, DatHeader::kSize> header);
  // Appends the row name, HEX and VALUE of `size` bytes.
  void AddRow(const std::string &name, const std::uint8_t *bytes, int size);
  QTableWidget *List() const { return list_; }

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  QTableWidget *list_;
};

// "JumpTo" (dialog 130): slider 1010 over the frames 1 .. count, frame number edit 1011 and the count
// in text 1029. The window deletes itself when closed (Enter, Esc or the close box).
class CJumpToDialog : public QDialog {
public:
  enum : int { IDC_SLIDER = 1010, IDC_FRAME = 1011, IDC_COUNT = 1029 };
  // `frameChanged` runs after the dialog has made another frame current (the view renders it).
  CJumpToDialog(QWidget *parent, std::function<void()> frameChanged);

  // Keeps the decoder; the slider runs from 1 to its frame count. The current frame stays.
  void Bind(CRecordingDataAnalyze *decoder);
  CRecordingDataAnalyze *Decoder() const { return decoder_; }
  QSlider *Slider() const { return slider_; }
  QLineEdit *FrameEdit() const { return edit_; }
  QLabel *CountText() const { return count_; }

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  void OnSliderMoved(int position);
  void OnEditChanged(const QString &text);

  CRecordingDataAnalyze *decoder_ = nullptr;
  std::function<void()> frameChanged_;
  QSlider *slider_;
  QLineEdit *edit_;
  QLabel *count_;
  bool syncing_ = false;  // the slider and the edit follow each other without echoing back
};

}  // namespace zorview
