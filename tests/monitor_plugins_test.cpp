// ScopeV, ScopeH and ZORFLAW as a user meets them: loaded by a real ZORMon from its plug-in folder,
// watching the simulated camera's colour bars, drawing on ZORMon's view, and closed every way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "board_fixture.h"
#include "layout_check.h"
#include "main_frame.h"
#include "pix/picture_type.h"
#include "platform/ini.h"
#include "platform/messages.h"
#include "simframes/test_picture.h"
#include "testplugin/plugin_folder.h"
#include "testplugin/test_host.h"

namespace {

// Bars of 16 columns; the box covers rows 12 to 19 only.
constexpr int kWidth = 128, kHeight = 32;
constexpr int kBoxTop = 12, kBoxBottom = 20;
const QColor kWhite(255, 255, 255), kRed(255, 0, 0), kBlue(0, 0, 255), kGreen(0, 255, 0);

int BarY(int x) { return zorsim::ToYuv(zorsim::kBarColours[static_cast<std::size_t>(x / 16)]).y; }

class MonitorPluginsInZORMon : public zorusb::test::BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    for (const char *file : {"ScopeH.so", "ScopeV.so", "ZORFLAW.so"})
      std::filesystem::copy_file(std::filesystem::path(ZOR_BIN_DIR) / "plg" / file, folder_.Plg() / file);
    zorsim::BoardProfile profile = zorusb::test::Profile("parallel");
    profile.width = kWidth;
    profile.height = kHeight;
    profile.frameRate = 1000;
    profile.pictureType = PT_UYVY;
    AddBoard(profile)->SetClock([] { return std::chrono::steady_clock::now(); });
    FILE *ini = std::fopen((folder_.Plg().parent_path() / "ZORMon.ini").c_str(), "w");
    std::fputs("[ZORMon]\nCutOutSizeLeft=0\nCutOutSizeTop=0\nCutOutSizeRight=0\nCutOutSizeBottom=0\n", ini);
    std::fclose(ini);

    MainFramePorts ports;
    ports.library = &library_;
    ports.boxes = &boxes_;
    ports.settingsDirectory = folder_.Plg().parent_path().string();
    ports.pluginFolder = folder_.Plg().string();
    const std::string suffix = "-plugins-" + std::to_string(getpid());
    ports.pluginMappingName = "SharedMonPlugin" + suffix;
    ports.recordingMappingName = "SharedMonr" + suffix;
    frame_ = std::make_unique<CMainFrame>(ports);
    frame_->show();
    ASSERT_EQ(frame_->Plugins().Count(), 3);
  }
  void TearDown() override {
    frame_.reset();
    BoardTest::TearDown();
  }

  static bool Until(const std::function<bool()> &done) { return plat::WaitHandlingMessages(done, kPatience); }

  int Slot(const std::string &name) const {
    for (int i = 0; i < frame_->Plugins().Count(); ++i)
      if (frame_->Plugins().Slot(i).MenuName() == name) return i;
    return -1;
  }
  // Starts the plug-in from ZORMon's side and gives its dialog once it has registered.
  QWidget *Start(const std::string &name) {
    const int slot = Slot(name);
    if (slot < 0 || !frame_->Plugins().StartPlugin(slot)) return nullptr;
    if (!Until([&] { return frame_->Plugins().Slot(slot).PluginWindow() != nullptr; })) return nullptr;
    TestHost::Settle();  // the picture type's question and answer
    return qobject_cast<QWidget *>(plat::WindowObject(frame_->Plugins().Slot(slot).PluginWindow()));
  }
  bool Running(const std::string &name) const { return frame_->Plugins().Slot(Slot(name)).IsStarted(); }
  // A few published pictures, then monitoring stops with the last one shown.
  void Monitor(std::uint64_t frames = 4) {
    const std::uint64_t before = frame_->Monitor().FramesCaptured();
    frame_->MonitoringStart();
    ASSERT_TRUE(frame_->IsMonitoring()) << (boxes_.shown.empty() ? "" : boxes_.shown.front());
    ASSERT_TRUE(Until([&] { return frame_->Monitor().FramesCaptured() >= before + frames; }));
    frame_->MonitoringStop();
    TestHost::Settle();
  }
  QImage View() const { return frame_->View()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB888); }
  QColor ViewPixel(int x, int y) const { return View().pixelColor(x, y); }
  // ZORMon's own picture at (x, y), without the overlay.
  QColor Picture(int x, int y) const {
    const auto &dib = frame_->View()->Picture();
    const std::uint8_t *p = &dib[static_cast<std::size_t>((kHeight - 1 - y) * ((3 * kWidth + 3) & ~3) + 3 * x)];
    return QColor(p[2], p[1], p[0]);
  }

public:
  template <class W>
  static W *Child(QWidget *dialog, const QString &text) {
    for (W *w : dialog->findChildren<W *>())
      if (w->text() == text) return w;
    return nullptr;
  }

protected:
  static QImage Rendered(QWidget *dialog) { return dialog->grab().toImage().convertToFormat(QImage::Format_RGB888); }

  class Boxes final : public CMessageBoxPort {
  public:
    void ShowExclamation(const std::string &text) override { shown.push_back(text); }
    std::vector<std::string> shown;
  };

  TestPluginFolder folder_;
  CZorUsb20Library library_;
  Boxes boxes_;
  std::unique_ptr<CMainFrame> frame_;
};

// The check box with `text` clicked as a user clicks it.
void Click(QAbstractButton *button) {
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

TEST_F(MonitorPluginsInZORMon, NothingIsCutOffInThePluginDialogs) {
  for (const char *name : {"ScopeV", "ScopeH", "ZORFLAW"}) {
    QWidget *dialog = Start(name);
    ASSERT_NE(dialog, nullptr) << name;
    EXPECT_EQ(layout_check::LayoutFaults(dialog), std::vector<std::string>{}) << name;
    if (const char *dir = std::getenv("ZOR_TEST_PNG_DIR"); dir != nullptr)
      dialog->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
  }
}

TEST_F(MonitorPluginsInZORMon, ScopeVPlotsTheColumnAndMarksItOnTheView) {
  QWidget *scope = Start("ScopeV");
  ASSERT_NE(scope, nullptr);
  EXPECT_TRUE(scope->windowTitle().startsWith("Scope-V V"));
  QLineEdit *column = scope->findChild<QLineEdit *>();
  ASSERT_NE(column, nullptr);
  Click(Child<QCheckBox>(scope, "Y"));
  column->setText("40");  // the cyan bar
  Click(Child<QCheckBox>(scope, "X Cursor"));
  Monitor();
  // The red line on ZORMon's picture at column 40, painted although monitoring has stopped.
  ASSERT_TRUE(Until([&] { return ViewPixel(40, 3) == kRed; }));
  EXPECT_EQ(ViewPixel(40, kHeight - 1), kRed);
  EXPECT_EQ(ViewPixel(41, 3), Picture(41, 3));

  QPushButton *read = Child<QPushButton>(scope, "Read");
  Click(read);
  const QImage plot = Rendered(scope).copy(15, 15, 257, 721);
  EXPECT_EQ(read->text(), "Read") << "without Realtime one Read shows one picture";
  // The Y trace runs down the plot at the cyan bar's Y in every row outside the box.
  const int y = BarY(40);
  for (int row = 0; row < kHeight; ++row) {
    if (row >= kBoxTop && row < kBoxBottom) continue;
    EXPECT_EQ(plot.pixelColor(y, row), kWhite) << "row " << row;
    EXPECT_NE(plot.pixelColor(y + 3, row), kWhite) << "row " << row;
  }
  EXPECT_NE(plot.pixelColor(y, kHeight + 2), kWhite) << "the picture has 32 rows";

  // A column past the picture is clamped to its last one, in the edit too once it is left.
  column->setText("5000");
  ASSERT_TRUE(Until([&] { return ViewPixel(kWidth - 1, 3) == kRed; }));
  column->setFocus();
  Child<QPushButton>(scope, "Read")->setFocus();
  EXPECT_EQ(column->text(), QString::number(kWidth - 1));
}

TEST_F(MonitorPluginsInZORMon, ScopeHPlotsTheRowWithTheBarsAtTheirHeights) {
  QWidget *scope = Start("ScopeH");
  ASSERT_NE(scope, nullptr);
  Click(Child<QCheckBox>(scope, "Y"));
  scope->findChild<QLineEdit *>()->setText("2");
  Click(Child<QCheckBox>(scope, "Y Cursor"));
  Monitor();
  ASSERT_TRUE(Until([&] { return ViewPixel(5, 2) == kBlue; }));
  EXPECT_EQ(ViewPixel(kWidth - 1, 2), kBlue);
  EXPECT_EQ(ViewPixel(5, 3), Picture(5, 3));

  Click(Child<QPushButton>(scope, "Read"));
  const QImage plot = Rendered(scope).copy(50, 15, 1281, 257);
  // Each bar's columns at 256 - its Y: white at the top, black at the bottom row.
  for (int bar = 0; bar < 8; ++bar) {
    const int x = 16 * bar + 8;
    EXPECT_EQ(plot.pixelColor(x, 256 - BarY(x)), kWhite) << "bar " << bar;
    EXPECT_NE(plot.pixelColor(x, 256 - BarY(x) + (BarY(x) > 128 ? 3 : -3)), kWhite) << "bar " << bar;
  }
  EXPECT_NE(plot.pixelColor(kWidth + 5, 256), kWhite) << "the row has 128 columns";
}

TEST_F(MonitorPluginsInZORMon, ZORFLAWCountsTheDarkBarsAgainstItsNgCount) {
  QWidget *flaw = Start("ZORFLAW");
  ASSERT_NE(flaw, nullptr);
  QList<QLineEdit *> edits = flaw->findChildren<QLineEdit *>();
  QLineEdit *result = nullptr;
  for (QLineEdit *e : edits)
    if (e->isReadOnly()) result = e;
  edits.removeIf([](QLineEdit *e) { return e->isReadOnly(); });
  ASSERT_EQ(edits.size(), 7);
  ASSERT_NE(result, nullptr);
  QPushButton *start = Child<QPushButton>(flaw, "START");
  const auto set = [&](std::initializer_list<int> values) {
    int i = 0;
    for (int v : values) edits[i++]->setText(QString::number(v));
  };
  Monitor(1);  // the picture's size reaches the plug-in

  // The black bar (Y 0, columns 112-127) above the box gives 16 x 12 dark pixels per picture, the blue
  // one (Y 29, columns 96-111) as many more below a threshold of 30.
  const struct {
    int ng, left, threshold;
    const char *verdict;
  } cases[] = {{191, 112, 1, "NG"}, {192, 112, 1, "OK"},  {383, 96, 30, "NG"},
               {384, 96, 30, "OK"}, {191, 96, 29, "NG"}, {192, 96, 29, "OK"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.ng) + " allowed, threshold " + std::to_string(c.threshold));
    set({3, c.ng, c.left, 0, kWidth, kBoxTop, c.threshold});
    result->clear();
    Click(start);
    frame_->MonitoringStart();
    ASSERT_TRUE(Until([&] { return !result->text().isEmpty(); }));
    frame_->MonitoringStop();
    EXPECT_EQ(result->text(), c.verdict);
  }
  // The test area's outline on ZORMon's picture.
  ASSERT_TRUE(Until([&] { return ViewPixel(96, 5) == kGreen; }));
  EXPECT_EQ(ViewPixel(kWidth - 1, 5), kGreen);
  EXPECT_EQ(ViewPixel(100, 0), kGreen);
  EXPECT_EQ(ViewPixel(100, kBoxTop - 1), kGreen);
  EXPECT_EQ(ViewPixel(100, 5), Picture(100, 5));

  // An area past the picture: the message with its height and width, and nothing starts.
  set({3, 0, 0, 0, kWidth + 1, kBoxTop, 1});
  result->setText("kept");
  Click(start);
  QMessageBox *box = nullptr;
  ASSERT_TRUE(Until([&] { return (box = flaw->findChild<QMessageBox *>()) != nullptr; }));
  EXPECT_TRUE(box->text().contains("高さ = 32　幅 = 128"));
  box->close();
  Monitor(3);
  EXPECT_EQ(result->text(), "kept");
}

TEST_F(MonitorPluginsInZORMon, ReadBeforeAnyPictureSaysSoAndStartsNothing) {
  QWidget *scope = Start("ScopeV");
  ASSERT_NE(scope, nullptr);
  QPushButton *read = Child<QPushButton>(scope, "Read");
  Click(read);
  QMessageBox *box = nullptr;
  ASSERT_TRUE(Until([&] { return (box = scope->findChild<QMessageBox *>()) != nullptr; }));
  EXPECT_EQ(box->text(), "Reservation of a buffer went wrong.");
  EXPECT_EQ(box->windowModality(), Qt::WindowModal) << "ZORMon's window stays usable";
  box->close();
  EXPECT_EQ(read->text(), "Read");
}

// The close box and ZORMon's stop close through the close path: the host hears of it, its overlay
// goes, the settings are kept for the next start. Enter and Esc leave a running scope open.
TEST_F(MonitorPluginsInZORMon, EveryWayOfClosingTellsTheHostAndHidesTheOverlay) {
  QWidget *scope = Start("ScopeV");
  ASSERT_NE(scope, nullptr);
  scope->findChild<QLineEdit *>()->setText("20");
  Click(Child<QCheckBox>(scope, "X Cursor"));
  Monitor(1);
  ASSERT_TRUE(Until([&] { return ViewPixel(20, 3) == kRed; }));
  for (QWidget *target :
       {static_cast<QWidget *>(scope), static_cast<QWidget *>(scope->findChild<QLineEdit *>())}) {
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_Escape);
  }
  TestHost::Settle();
  EXPECT_TRUE(scope->isVisible()) << "Enter and Esc leave ScopeV open";
  EXPECT_TRUE(Running("ScopeV"));
  EXPECT_EQ(ViewPixel(20, 3), kRed) << "the line stays";
  scope->close();  // the title bar's close box
  ASSERT_TRUE(Until([&] { return !Running("ScopeV"); }));
  EXPECT_TRUE(Until([&] { return ViewPixel(20, 3) == Picture(20, 3); }));
  const std::string ini = (folder_.Plg() / "ScopeV.ini").string();
  EXPECT_EQ(plat::GetPrivateProfileInt("ScopeV", "WFCursorPos", -1, ini.c_str()), 20);

  scope = Start("ScopeV");
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope->findChild<QLineEdit *>()->text(), "20");
  EXPECT_TRUE(Child<QCheckBox>(scope, "X Cursor")->isChecked());
  scope->close();  // the title bar's close box
  ASSERT_TRUE(Until([&] { return !Running("ScopeV"); }));

  QWidget *flaw = Start("ZORFLAW");
  ASSERT_NE(flaw, nullptr);
  Monitor(1);  // the picture's size reaches ZORFLAW
  QList<QLineEdit *> edits = flaw->findChildren<QLineEdit *>();
  edits[0]->setText("2");
  edits[4]->setText("50");
  edits[5]->setText("10");
  Click(Child<QPushButton>(flaw, "START"));
  ASSERT_TRUE(Until([&] { return ViewPixel(49, 5) == kGreen; }));
  QTest::keyClick(edits[0], Qt::Key_Return);  // Enter in an edit ends ZORFLAW, through the close path
  ASSERT_TRUE(Until([&] { return !Running("ZORFLAW"); }));
  EXPECT_TRUE(Until([&] { return ViewPixel(49, 5) == Picture(49, 5); })) << "the outline is hidden";
  const std::string flawIni = (folder_.Plg() / "zorflaw.ini").string();
  EXPECT_EQ(plat::GetPrivateProfileInt("ZORFLAW", "TestArea-Right", -1, flawIni.c_str()), 50);

  // ZORMon's stop (as when it closes): every running plug-in closes and is waited for.
  QWidget *scopeHDialog = Start("ScopeH");
  ASSERT_NE(scopeHDialog, nullptr);
  QTest::keyClick(scopeHDialog, Qt::Key_Escape);
  TestHost::Settle();
  EXPECT_TRUE(Running("ScopeH")) << "Esc leaves ScopeH open";
  ASSERT_NE(Start("ZORFLAW"), nullptr);
  QPointer<QWidget> scopeH = qobject_cast<QWidget *>(plat::WindowObject(frame_->Plugins().Slot(Slot("ScopeH")).PluginWindow()));
  frame_->Plugins().StopAll();
  EXPECT_FALSE(Running("ScopeH"));
  EXPECT_FALSE(Running("ZORFLAW"));
  EXPECT_TRUE(Until([&] { return scopeH.isNull(); }));
}

// Under a viewer host: ScopeV reads the picture of the mapping the host named, and its requests go to
// that host, which answers none of ZORMon's.
TEST(MonitorPluginsUnderAViewer, ScopeVPlotsThePictureOfTheMappingItWasGiven) {
  TestPluginFolder folder;
  std::filesystem::copy_file(std::filesystem::path(ZOR_BIN_DIR) / "plg" / "ScopeV.so", folder.Plg() / "ScopeV.so");
  const std::string name = "SharedView-scope-" + std::to_string(getpid());
  plat::NamedMapping mapping;
  ASSERT_EQ(mapping.Create(name, 1u << 20), plat::kErrorSuccess);
  // 4 x 3 pixels whose Y is 10, 70 and 130 by row.
  for (int row = 0; row < 3; ++row)
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t pixel[3] = {static_cast<std::uint8_t>(10 + 60 * row), 128, 128};
      mapping.Write(PLG_PICTURE_HEADER_BYTES + 3 * static_cast<std::size_t>(4 * row + x), pixel, 3);
    }
  TestHost host(kHostKindViewer);
  host.control.SetMappingName(name);
  ASSERT_EQ(host.Load(folder), 1);
  const TestPluginWindow plugin = host.StartAndWait(0);
  QWidget *scope = qobject_cast<QWidget *>(plat::WindowObject(plugin.Handle()));
  ASSERT_NE(scope, nullptr);
  Click(MonitorPluginsInZORMon::Child<QCheckBox>(scope, "Y"));
  for (const auto &[msg, wParam, lParam] : {std::tuple<UINT, WPARAM, LPARAM>{WM_PLG_FRAME_SIZE, 4, 3},
                                            {WM_PLG_FRAME_BYTES, 36, 0},
                                            {WM_PLG_NEW_FRAME, 0, 1},
                                            {WM_PLG_FRAME_INDEX, 0, 0}})
    ASSERT_TRUE(plat::PostMessage(plugin.Handle(), msg, wParam, lParam));
  TestHost::Settle();
  Click(MonitorPluginsInZORMon::Child<QPushButton>(scope, "Read"));
  const QImage plot = scope->grab().toImage().convertToFormat(QImage::Format_RGB888).copy(15, 15, 257, 721);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(plot.pixelColor(10 + 60 * row, row), kWhite) << row;
  EXPECT_EQ(host.CountRequests(WM_PLG_PICTURE_TYPE), 1u) << "asked once; a viewer does not answer";

  QTest::keyClick(scope, Qt::Key_Escape);
  TestHost::Settle();
  EXPECT_EQ(host.CountRequests(WM_PLG_CLOSED), 0u) << "Esc leaves ScopeV open";
  scope->close();
  ASSERT_TRUE(TestHost::WaitFor([&] { return host.CountRequests(WM_PLG_CLOSED) == 1; }));
  EXPECT_EQ(host.CountRequests(WM_PLG_LINE0), 1u) << "the line is hidden on closing";
}

// A host that announces more picture bytes than its mapping holds: ZORFLAW skips those pictures (and
// takes no memory for them), then counts the next sound one.
TEST(MonitorPluginsUnderAViewer, ZORFLAWSkipsAPictureLargerThanTheMapping) {
  TestPluginFolder folder;
  std::filesystem::copy_file(std::filesystem::path(ZOR_BIN_DIR) / "plg" / "ZORFLAW.so", folder.Plg() / "ZORFLAW.so");
  const std::string name = "SharedView-flaw-" + std::to_string(getpid());
  plat::NamedMapping mapping;
  ASSERT_EQ(mapping.Create(name, 4096), plat::kErrorSuccess);  // zero-filled: every pixel is dark
  TestHost host(kHostKindViewer);
  host.control.SetMappingName(name);
  ASSERT_EQ(host.Load(folder), 1);
  const TestPluginWindow plugin = host.StartAndWait(0);
  QWidget *flaw = qobject_cast<QWidget *>(plat::WindowObject(plugin.Handle()));
  ASSERT_NE(flaw, nullptr);
  const auto post = [&](UINT msg, WPARAM wParam) { ASSERT_TRUE(plat::PostMessage(plugin.Handle(), msg, wParam, 0)); };
  ASSERT_TRUE(plat::PostMessage(plugin.Handle(), WM_PLG_FRAME_SIZE, 4, 3));
  TestHost::Settle();
  QList<QLineEdit *> edits = flaw->findChildren<QLineEdit *>();
  QLineEdit *result = edits.back();
  const int values[] = {1, 11, 0, 0, 4, 3, 1};  // one picture, 11 allowed, the whole picture, Y below 1
  for (int i = 0; i < 7; ++i) edits[i]->setText(QString::number(values[i]));
  Click(MonitorPluginsInZORMon::Child<QPushButton>(flaw, "START"));

  post(WM_PLG_FRAME_BYTES, 0xFFFFFFFFu);
  post(WM_PLG_NEW_FRAME, 0);
  TestHost::Settle();
  EXPECT_TRUE(result->text().isEmpty()) << "the picture was skipped";
  post(WM_PLG_FRAME_BYTES, 36);
  post(WM_PLG_NEW_FRAME, 0);
  TestHost::Settle();
  EXPECT_EQ(result->text(), "NG") << "12 dark pixels against 11 allowed";
}

}  // namespace
