// Message box texts, offscreen: a text that fits is shown whole, and no text makes a box taller or
// wider than its screen or pushes its OK button off it.
#include "msgdialog/message_text.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <string>

namespace {

std::string Repeated(const std::string &piece, std::size_t size) {
  std::string text;
  text.reserve(size + piece.size());
  while (text.size() < size) text += piece;
  return text;
}

TEST(MessageText, ABoxNeverGrowsPastItsScreen) {
  const struct {
    const char *name;
    std::string text;
    bool cut = true;
  } cases[] = {
      // A 10 MB setting file of CR-only line ends is one line, shown after "Line 1: ".
      {"CrLineEndsOf10MB", "Line 1: " + Repeated("30 01\r", 10'000'000)},
      {"CrOnly", "Line 1: " + std::string(2559, '\r')},
      {"LfLines", Repeated("30 01\n", 60'000)},
      {"CrLfLines", Repeated("30 01\r\n", 60'000)},
      {"UnicodeLineSeparators", Repeated("30 01\xE2\x80\xA8", 60'000)},
      {"OneLongLineWithBlanks", "Line 1: " + Repeated("30 01 ", 2559)},
      {"OneLongWord", std::string(100'000, 'x')},
      {"LongJapaneseLine", Repeated("カメラ設定ファイル", 20'000)},
      // Tall enough to show whole, but one word wider than the screen.
      {"AWordWiderThanTheScreen", "Line 1: " + std::string(300, 'x'), false},
  };
  for (const auto &c : cases) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QString(), QMessageBox::Ok);
    msgdialog::SetMessageText(box, c.text);
    box.show();
    QApplication::processEvents();
    const QRect screen = box.screen()->availableGeometry();
    EXPECT_LE(box.frameGeometry().height(), screen.height()) << c.name;
    EXPECT_LE(box.frameGeometry().width(), screen.width()) << c.name;
    const QAbstractButton *ok = box.button(QMessageBox::Ok);
    ASSERT_TRUE(ok) << c.name;
    EXPECT_TRUE(box.rect().contains(ok->geometry())) << c.name;
    if (c.cut) {
      EXPECT_TRUE(box.text().endsWith(QStringLiteral("..."))) << c.name;
    } else {  // whole, with places to wrap at that show as nothing
      EXPECT_EQ(QString(box.text()).remove(QChar(0x200B)), QString::fromStdString(c.text)) << c.name;
    }
  }
}

TEST(MessageText, ATextThatFitsIsShownWholeAndAsItStands) {
  const std::string texts[] = {
      "Initialize camera register failed.\nRetry or restart the application and board.\n\nLine 2: 31 0G ; "
      "typo\n\"0G\" is neither a keyword nor a hexadecimal number.",
      "FPGAのアップデートの確認（Verify）に失敗しました。\n再度アップデートを実行してください。\nAddr = "
      "00340010, Value = {write = 9A, read = 1A}",
      "Line 1: <b>30</b> 01 <img src=\"x.png\">",  // a file's line, not markup
      Repeated("30 01\r\n", 12 * 7),
  };
  for (const std::string &text : texts) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("ZORctl"), QString(), QMessageBox::Ok);
    msgdialog::SetMessageText(box, text);
    EXPECT_EQ(box.text(), QString::fromStdString(text));
    EXPECT_EQ(box.textFormat(), Qt::PlainText);
  }
}

TEST(MessageText, ACutTextKeepsItsFirstLines) {
  const QFont font = QApplication::font();
  const QString cut =
      msgdialog::TextForScreen(QStringLiteral("first\nsecond\n").repeated(1000), font, {800, 600});
  EXPECT_TRUE(cut.startsWith(QStringLiteral("first\nsecond\nfirst\n")));
  EXPECT_TRUE(cut.endsWith(QStringLiteral("\n...")));
  EXPECT_LT(cut.count(u'\n'), 40);
}

}  // namespace
