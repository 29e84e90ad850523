// The modeless "Color Bar" window (the pixel under the mouse) and its colour swatch.
#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>
#include <map>
#include <span>

#include "common/color_bar.h"

class QLineEdit;
class QPlainTextEdit;

// A control that paints its whole area in one colour (COLORREF order: R | G << 8 | B << 16).
class CDrawStatc : public QWidget {
public:
  explicit CDrawStatc(QWidget *parent = nullptr);
  void SetColor(std::uint32_t colorRef);
  std::uint32_t Color() const { return color_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  std::uint32_t color_ = 0xFFFFFF;
};

// Shows the cursor position, R, G, B, Y, U, V, the swatch and (in ZORMon) the 8 x 8 dump of the raw
// bytes under the mouse. The window deletes itself when it closes (OK, Esc, the close box or
// `Close`); the owner learns it through `onDestroyed`, which unchecks its menu item.
class CColorBarDialog : public QDialog {
public:
  // Control identifiers of the dialog's fields, by which tests and the owner read them back.
  enum Control : int {
    kMouse = 1016,
    kR = 1017,
    kG = 1018,
    kB = 1019,
    kY = 1020,
    kU = 1021,
    kV = 1022,
    kSwatch = 1028,
    kDump = 1029,
  };

  // withDump: ZORMon's dialog with the hexadecimal dump; the viewer's has none. The window is
  // created at once; the caller shows it.
  explicit CColorBarDialog(QWidget *parent, bool withDump = true);
  ~CColorBarDialog() override;

  // Called once, when the window is destroyed.
  std::function<void()> onDestroyed;

  // The monitor's update: the readout and the dump.
  void Update(int x, int y, const CRGB &rgb, const CYUV &yuv,
              std::span<const std::uint8_t, kColorBarDumpBytes> dump);
  // The viewer's update: the readout alone.
  void Update(int x, int y, const CRGB &rgb, const CYUV &yuv);
  // The control's text = "%d" of the value.
  void SetValueText(int control, int value);

  QString Text(int control) const;
  const CRGB &Rgb() const { return rgb_; }
  const CDrawStatc &Swatch() const { return *swatch_; }

private:
  QLineEdit *AddField(class QGridLayout *grid, int row, int column, const char *label, int control);

  std::map<int, QLineEdit *> fields_;
  CDrawStatc *swatch_ = nullptr;
  QPlainTextEdit *dump_ = nullptr;
  CRGB rgb_{0, 0, 0};
};
