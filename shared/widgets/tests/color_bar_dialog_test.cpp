// The Color Bar window offscreen: its fields, the swatch's pixels, the dump and closing.
#include "widgets/color_bar_dialog.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPointer>
#include <QTest>
#include <array>
#include <cstdlib>

namespace {

// Drives the dialog through Update and reads the results back as field text, swatch color and
// rendered pixels. The first test also follows the dialog from show to its deletion after Esc,
// with a callback and a guarded pointer as witnesses. The second builds it without a dump and
// deletes it directly.
TEST(ColorBarDialog, UpdateFillsTheFieldsTheSwatchAndTheDump) {
  QPointer<CColorBarDialog> dialog = new CColorBarDialog(nullptr);
  bool destroyed = false;
  dialog->onDestroyed = [&] { destroyed = true; };
  dialog->show();
  std::array<std::uint8_t, kColorBarDumpBytes> dump{};
  // Each byte is three times its index, so index 7 gives 21, which the first dump row shows as hex
  // 15.
  for (std::size_t i = 0; i < dump.size(); ++i) dump[i] = static_cast<std::uint8_t>(i * 3);
  dialog->Update(12, 34, CRGB(200, 30, 90), CYUV(100, 110, 190), dump);
  EXPECT_EQ(dialog->Text(CColorBarDialog::kMouse), "12,34");
  EXPECT_EQ(dialog->Text(CColorBarDialog::kR), "200");
  EXPECT_EQ(dialog->Text(CColorBarDialog::kG), "30");
  EXPECT_EQ(dialog->Text(CColorBarDialog::kB), "90");
  EXPECT_EQ(dialog->Text(CColorBarDialog::kY), "100");
  EXPECT_EQ(dialog->Text(CColorBarDialog::kU), "110");
  EXPECT_EQ(dialog->Text(CColorBarDialog::kV), "190");
  EXPECT_EQ(dialog->Rgb(), CRGB(200, 30, 90));
  // Red sits in the lowest byte: 200 is C8, 30 is 1E and 90 is 5A, giving 5A1EC8.
  EXPECT_EQ(dialog->Swatch().Color(), 0x5A1EC8u);
  EXPECT_TRUE(dialog->Text(CColorBarDialog::kDump).startsWith("00,03,06,09,0C,0F,12,15\n"));
  EXPECT_EQ(dialog->Text(CColorBarDialog::kDump).count('\n'), 8);

  // The swatch as a person sees it, and the whole window for a look.
  const QImage swatch = const_cast<CDrawStatc &>(dialog->Swatch()).grab().toImage();
  EXPECT_EQ(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2), QColor(200, 30, 90));
  if (const char *out = std::getenv("ZOR_SCREENSHOT_DIR"))
    dialog->grab().save(QString(out) + "/colorbar.png");

  dialog->SetValueText(CColorBarDialog::kY, -3);
  EXPECT_EQ(dialog->Text(CColorBarDialog::kY), "-3");

  // Esc closes the window, which deletes itself and tells its owner.
  QTest::keyClick(dialog.data(), Qt::Key_Escape);
  QTest::qWait(0);
  // A deferred delete is a posted event. Asking for it by type, with a null receiver for all
  // objects, delivers it before the checks below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(destroyed);
  // QPointer turns null when its object is destroyed, so this check never touches freed memory.
  EXPECT_TRUE(dialog.isNull());
}

TEST(ColorBarDialog, TheViewersDialogHasNoDump) {
  auto *dialog = new CColorBarDialog(nullptr, /*withDump=*/false);
  dialog->Update(1, 2, CRGB(1, 2, 3), CYUV(4, 5, 6));
  EXPECT_EQ(dialog->Text(CColorBarDialog::kMouse), "1,2");
  EXPECT_TRUE(dialog->Text(CColorBarDialog::kDump).isEmpty());
  // The dump widget must be missing altogether, since an empty text alone could also come from an
  // empty one.
  EXPECT_EQ(dialog->findChild<QWidget *>("dump"), nullptr);
  delete dialog;
}

}  // namespace
