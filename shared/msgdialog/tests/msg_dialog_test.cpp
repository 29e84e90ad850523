// Message popup, offscreen: what ends it, what does not, its text and what a person sees.
#include "msgdialog/msg_dialog.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The string table that every popup in these tests is built with: DoModal and SetMessage pass
// their id here. An id without a case gives an empty text.
std::string Strings(unsigned id) {
  switch (id) {
    case 12001:
      return "Now Camera startup file sending";
    case 12004:
      return "Not Found ZOR-06, Connect ZOR-06 or PowerUp ZOR-06";
    case 12100:
      return "ファイルを送信しています";
    default:
      return {};
  }
}

class MsgDialogTest : public ::testing::Test {
protected:
  // The spy is connected before any run starts, so it also records a run that ends without the
  // popup ever being shown.
  void SetUp() override {
    owner_.resize(400, 300);
    owner_.show();
    popup_ = new CMsgDialog(Strings, &owner_);
    finished_ = std::make_unique<QSignalSpy>(popup_, &QDialog::finished);
  }

  // Waits for the popup's run to end and gives its result.
  int EndResult() {
    // Waiting runs the event loop, which the popup needs because its closing is queued. Taking the
    // signal out of the spy lets a later call in the same test wait for the next run; -1 means
    // that no run ended in time and differs from QDialog::Rejected, which is 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished_->count() > 0; }, 5000));
    return finished_->isEmpty() ? -1 : finished_->takeFirst().at(0).toInt();
  }

  QWidget owner_;
  // Members are destroyed in reverse order, so the spy goes first and owner_ then deletes the
  // popup as its child; the tests must not delete it.
  CMsgDialog *popup_;  // owned by owner_
  std::unique_ptr<QSignalSpy> finished_;
};

TEST_F(MsgDialogTest, ShowsItsTextWindowModalAndEndsOnlyWhenAskedFromTheWorker) {
  popup_->DoModal(12001);
  ASSERT_TRUE(popup_->isVisible());
  EXPECT_EQ(popup_->windowModality(), Qt::WindowModal);
  EXPECT_EQ(popup_->Text(), QStringLiteral("Now Camera startup file sending"));
  EXPECT_TRUE(popup_->windowTitle().isEmpty());
  EXPECT_FALSE(popup_->windowFlags() & Qt::WindowCloseButtonHint);

  // The popup has no button for Return or Enter to press. Escape and close() both end up in
  // reject(), which without a cancel handler does nothing, so the popup stays visible and close()
  // returns false.
  QTest::keyClick(popup_, Qt::Key_Return);
  QTest::keyClick(popup_, Qt::Key_Enter);
  QTest::keyClick(popup_, Qt::Key_Escape);
  EXPECT_FALSE(popup_->close());  // the window system's close
  QCoreApplication::processEvents();
  EXPECT_TRUE(popup_->isVisible());
  EXPECT_TRUE(finished_->isEmpty());

  std::thread worker([&] { popup_->PostClose(); });
  // The join cannot block on this thread's event loop, because PostClose only queues the call and
  // returns. The popup closes later, when EndResult runs the loop.
  worker.join();
  EXPECT_EQ(EndResult(), QDialog::Rejected);
  EXPECT_FALSE(popup_->isVisible());
}

TEST_F(MsgDialogTest, EscapeAndCloseOfAModalRunCancelTheWorkWhichThenEndsThePopup) {
  int cancels = 0;
  // The handler only counts and leaves the popup open, which shows that reject() itself never ends
  // a run.
  popup_->SetCancel([&] { ++cancels; });
  popup_->DoModal(12001);
  QTest::keyClick(popup_, Qt::Key_Return);
  EXPECT_EQ(cancels, 0);
  QTest::keyClick(popup_, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(popup_->close());
  EXPECT_EQ(cancels, 2);
  QCoreApplication::processEvents();
  EXPECT_TRUE(popup_->isVisible());  // until the work has stopped and says so
  popup_->PostClose();
  EXPECT_EQ(EndResult(), QDialog::Rejected);

  // A modeless popup has no work of its own to cancel.
  popup_->show();
  // open() made the popup window modal for its run only. After plain show() isModal() is false, so
  // reject() skips the handler and the count stays at 2.
  QTest::keyClick(popup_, Qt::Key_Escape);
  EXPECT_EQ(cancels, 2);
  EXPECT_TRUE(popup_->isVisible());
  popup_->done(0);
}

TEST_F(MsgDialogTest, ACloseRequestBeforeTheRunEndsItWithoutShowing) {
  std::thread worker([&] { popup_->PostClose(); });
  worker.join();
  // Delivers the queued request while the popup is hidden, so that it is remembered in
  // closePending_. Without this step it would arrive after DoModal had opened the popup and test
  // another path.
  QCoreApplication::processEvents();  // the request arrives while nothing is shown

  popup_->DoModal(12001);
  EXPECT_FALSE(popup_->isVisible());
  EXPECT_EQ(EndResult(), QDialog::Rejected);
  EXPECT_FALSE(popup_->isVisible());

  // The request was used up: the next run stays until it is asked to end.
  popup_->DoModal(12001);
  QCoreApplication::processEvents();
  EXPECT_TRUE(popup_->isVisible());
  popup_->PostClose();
  EXPECT_EQ(EndResult(), QDialog::Rejected);
}

TEST_F(MsgDialogTest, TheWorkersEndClosesThePopupThenFinishesOnThePopupsThread) {
  const std::thread::id gui = std::this_thread::get_id();
  std::vector<std::string> events;
  // The callback notes whether the popup is still visible when it runs, so the recorded string
  // proves the order as well as the value 7 handed over by the worker.
  const auto end = popup_->CloseThen<int>([&](const int &result) {
    EXPECT_EQ(std::this_thread::get_id(), gui);
    events.push_back((popup_->isVisible() ? "finish shown " : "finish closed ") + std::to_string(result));
  });
  popup_->DoModal(12001);
  ASSERT_TRUE(popup_->isVisible());
  std::thread worker([&] { end(7); });
  worker.join();
  EXPECT_EQ(EndResult(), QDialog::Rejected);
  // The finished signal does not prove that the callback has run, so it gets its own wait; it also
  // captures locals by reference and must run before the test returns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, 5000));
  EXPECT_EQ(events, std::vector<std::string>{"finish closed 7"});
}

TEST_F(MsgDialogTest, WorkOverBeforeThePopupShowsStillEndsIt) {
  bool finished = false;
  std::thread worker([end = popup_->CloseThen<int>([&](const int &) { finished = true; })] { end(0); });
  worker.join();
  // No events are processed between the join and this call, so anything the worker queued is
  // delivered only once EndResult runs the loop.
  popup_->DoModal(12001);
  EXPECT_EQ(EndResult(), QDialog::Rejected);
  EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
  EXPECT_FALSE(popup_->isVisible());
}

TEST_F(MsgDialogTest, SetMessageReplacesTheTextWithoutResizing) {
  popup_->show();  // modeless, as the flash updates use it
  popup_->SetMessage(12001);
  const QSize size = popup_->size();
  const QRect textRect = popup_->findChild<QLabel *>(QStringLiteral("text1011"))->geometry();
  // The second text is longer than the first, so a popup that fitted itself to its text would
  // change size here.
  EXPECT_TRUE(popup_->SetMessage(12004));
  EXPECT_EQ(popup_->Text(), QStringLiteral("Not Found ZOR-06, Connect ZOR-06 or PowerUp ZOR-06"));
  EXPECT_EQ(popup_->size(), size);
  EXPECT_EQ(popup_->findChild<QLabel *>(QStringLiteral("text1011"))->geometry(), textRect);
  popup_->done(QDialog::Rejected);
  EXPECT_FALSE(popup_->isVisible());
}

TEST_F(MsgDialogTest, LooksLikeASmallTextBox) {
  popup_->DoModal(12001);
  const QRect textRect = popup_->findChild<QLabel *>(QStringLiteral("text1011"))->geometry();
  // 151 x 76 dialog units around a 137 x 62 text at (7, 7).
  EXPECT_GT(popup_->width(), popup_->height());
  EXPECT_TRUE(popup_->rect().contains(textRect));
  EXPECT_GT(textRect.left(), 0);
  EXPECT_GT(textRect.top(), 0);

  const QImage image = popup_->grab().toImage();
  if (const char *dir = std::getenv("ZOR_SNAPSHOT_DIR")) image.save(QString(dir) + "/msg_dialog.png");
  // The text is drawn in its rectangle, near the top left, and nowhere else.
  const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
  int inked = 0;
  int strayInk = 0;
  const double scale = image.devicePixelRatio();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == background) continue;
      // The image is in device pixels and textRect in logical ones. At a scale of 2, image pixel
      // (31, 20) becomes (15, 10) before the comparison.
      const QPoint at(static_cast<int>(x / scale), static_cast<int>(y / scale));
      textRect.contains(at) ? ++inked : ++strayInk;
    }
  }
  // A blank popup would have no stray ink either, so a minimum of drawn pixels is required too.
  EXPECT_GT(inked, 100);
  EXPECT_EQ(strayInk, 0);
  popup_->PostClose();
  EXPECT_EQ(EndResult(), QDialog::Rejected);
}

TEST_F(MsgDialogTest, ShowsJapaneseTexts) {
  popup_->DoModal(12100);
  EXPECT_EQ(popup_->Text(), QStringLiteral("ファイルを送信しています"));
  popup_->PostClose();
  EXPECT_EQ(EndResult(), QDialog::Rejected);
}

}  // namespace
