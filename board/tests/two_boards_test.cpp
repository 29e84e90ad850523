// Two boards at once: a monitor on one board keeps its frames whatever another process does on the
// other board; on one board the two processes share it as ZORMon and ZORctl do.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ZORUSB20.h"
#include "board_fixture.h"
#include "shared_board_fixture.h"
#include "simframes/test_picture.h"

namespace zorusb::test {
namespace {

using namespace std::chrono_literals;

struct Camera {
  const char *name;
  const char *profile;
  const char *serial;  // null: the profile's
  std::uint32_t width, height;
  int device;               // the camera sensor's I2C address
  const char *registerHex;  // one of its 16-bit register addresses
  const char *valueHex;     // what that register holds
};

// Small cameras of different sizes, so that one board's figures used for the other show. A library
// lists the boards of one interface class only (the first when both have boards), so two parallel
// boards side by side are two of the first class, and the second-class boards have a pair of their own.
const Camera kParallel{"parallel", "parallel", nullptr, 64, 16, 0x3C, "300a", "56"};
const Camera kParallelB{"parallelB", "parallel", "ZS09P0002", 48, 8, 0x3C, "300b", "40"};
const Camera kMipi{"mipi", "mipi", nullptr, 96, 24, 0x1A, "0016", "04"};
const Camera kParallel2{"parallel2", "parallel2", nullptr, 64, 16, 0x3C, "300a", "56"};
const Camera kMipi2{"mipi2", "mipi2", nullptr, 96, 24, 0x1A, "0017", "77"};

constexpr double kRate = 30;
constexpr std::uint32_t kSlots = 16;  // half a second of frames: a monitor that waits its turn loses none

zorsim::BoardProfile ProfileOf(const Camera &c) {
  zorsim::BoardProfile p = Profile(c.profile);
  if (c.serial != nullptr) p.serial = c.serial;
  p.width = c.width;
  p.height = c.height;
  p.frameRate = kRate;
  p.recordSlotBytes = 16384;  // a recording of four small slots
  p.recordBytesPerSecond = 4e6;
  return p;
}

// The child's answer to "info" on a board of this profile.
std::string InfoAnswer(const zorsim::BoardProfile &profile) {
  std::uint32_t chars = 0;
  for (int i = 3; i >= 0; --i) chars = chars << 8 | static_cast<std::uint8_t>(profile.identifier[i]);
  char text[32];
  std::snprintf(text, sizeof text, "1 %08x", chars);
  return text;
}

// The monitor of the test process: ZORMon's start (16-bit UYVY, mode 6 on the wide bus), then
// frames on a thread of its own, each checked against the board's test picture.
class Monitor {
public:
  explicit Monitor(const Camera &camera) : camera_(camera) {}
  ~Monitor() { Stop(); }

  void Start(bool mipi) {
    const CaptureParam param{0x41, {0, 0, 0}, kSlots, 6};
    ASSERT_EQ(ZORUSB20_SetParam(&param), ZORUSB20_RET_NORMAL);
    const MipiParam mipiParam{0x1E, 2, 0, 0, 1};
    if (mipi) {
      ASSERT_EQ(ZORUSB20_SetMipiParameter(&mipiParam), ZORUSB20_RET_NORMAL);
    }
    unsigned char control[] = {0, 0x41};
    ASSERT_EQ(ZORUSB20_I2COneBlockWrite(8, 2, 0, control), ZORUSB20_RET_NORMAL);
    BoardStatus idle{};
    ASSERT_EQ(ZORUSB20_GetStatus(&idle), ZORUSB20_RET_NORMAL);
    ASSERT_EQ(idle.cameraWidth, camera_.width);
    const MonitorWindow window{0, 0, camera_.width, camera_.height};
    ASSERT_EQ(ZORUSB20_MonStart(&window), ZORUSB20_RET_NORMAL);
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::size_t Frames() {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }
  // Waits (up to ten seconds) until `count` more frames than now have come.
  bool WaitForMore(std::size_t count) {
    const std::size_t target = Frames() + count;
    for (int i = 0; i < 1000 && Frames() < target && !failed_; ++i) std::this_thread::sleep_for(10ms);
    return Frames() >= target;
  }

  struct Shown {
    std::uint32_t number, cameraWidth, frameWidth, frameHeight, rate;
    bool pixelsRight;
  };
  std::vector<Shown> Taken() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  std::uint32_t failure() const { return failure_; }

private:
  void Run() {
    const zorsim::TestPicture picture(zorsim::PictureType::kUyvy, camera_.width, camera_.height);
    const zorsim::Rect whole{0, 0, camera_.width, camera_.height};
    std::vector<std::uint8_t> pixels, expected(picture.FrameBytes(whole));
    while (!stop_) {
      int state = 1;
      std::uint32_t r = ZORUSB20_GetStatus2(&state);
      if (r == ZORUSB20_RET_NORMAL && state != 2) continue;
      FrameHeader h{};
      if (r == ZORUSB20_RET_NORMAL) r = ZORUSB20_MonGetHeader(&h);
      // The bytes the frame takes by its own header: two per pixel.
      pixels.assign(std::size_t{h.frameWidth} * h.frameHeight * 2, 0);
      std::uint32_t received = 0;
      if (r == ZORUSB20_RET_NORMAL)
        r = ZORUSB20_MonGetFrame(pixels.data(), static_cast<std::uint32_t>(pixels.size()), &received);
      if (r != ZORUSB20_RET_NORMAL) {
        failure_ = r;
        failed_ = true;
        return;
      }
      picture.Render(h.word1, whole, expected);
      std::lock_guard lock(mutex_);
      frames_.push_back(
          {h.word1, h.cameraWidth, h.frameWidth, h.frameHeight, h.frameRate, pixels == expected});
    }
  }

  const Camera &camera_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::atomic<std::uint32_t> failure_{ZORUSB20_RET_NORMAL};
  std::mutex mutex_;
  std::vector<Shown> frames_;
};

struct Pair {
  const Camera *monitored;
  const Camera *other;  // null: the other process works on the monitored board
};

class TwoBoards : public SharedBoardTest, public ::testing::WithParamInterface<Pair> {
protected:
  TwoBoards() : SharedBoardTest("") {}
};

// A monitor-kind process on one board; a control-kind process (ZORctl, or ZORMon after a Board
// Select) reads and writes the other board's camera, asks its status, sets it up, selects it from
// an enumeration and records from it. The monitor's frames keep their size, pixels and numbers.
TEST_P(TwoBoards, AProcessOnTheOtherBoardLeavesTheMonitorsFramesAsTheyAre) {
  const Pair &pair = GetParam();
  const Camera &mine = *pair.monitored;
  const bool sameBoard = pair.other == nullptr;
  const Camera &theirs = sameBoard ? mine : *pair.other;
  auto monitored = ServeBoard(ProfileOf(mine));
  if (!sameBoard) ServeBoard(ProfileOf(theirs));
  const unsigned otherIndex = sameBoard ? 0 : 1;

  const auto ids = InitAndEnumerate(sameBoard ? 1 : 2);
  ASSERT_FALSE(HasFailure());
  ZORUSB20_DeviceSelect(ids[0]);
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  Monitor monitor(mine);
  monitor.Start(monitored->Profile().BoardKind() == 2);
  ASSERT_TRUE(monitor.WaitForMore(3));

  StartChild();
  ASSERT_EQ(AskChild("init"), "ok");
  const std::string identity = InfoAnswer(ProfileOf(theirs));
  const std::string device = std::to_string(theirs.device);
  const std::string size = "1 0 " + std::to_string(theirs.width) + " " + std::to_string(theirs.height);
  std::string recorded;
  {
    SCOPED_TRACE("the first open sets the other board up; its camera read and written");
    EXPECT_EQ(AskChild("select " + std::to_string(otherIndex)), "ok");
    EXPECT_EQ(AskChild("open 2"), "1");
    EXPECT_EQ(AskChild("info"), identity);
    EXPECT_EQ(AskChild("i2cw " + device + " " + theirs.registerHex), "1");
    EXPECT_EQ(AskChild("i2cr " + device + " 1"), std::string("1 ") + theirs.valueHex);
    EXPECT_EQ(AskChild("i2cw " + device + " " + theirs.registerHex + "7e"), "1");
    EXPECT_EQ(AskChild("i2cw " + device + " " + theirs.registerHex), "1");
    EXPECT_EQ(AskChild("i2cr " + device + " 1"), "1 7e");
    // Status and recording belong to the board's monitor-kind process; on another board, to
    // whoever works there.
    if (!sameBoard) {
      EXPECT_EQ(AskChild("size"), size);
    }
    EXPECT_EQ(AskChild("close 2"), "1");
  }
  {
    SCOPED_TRACE("Board Select: an enumeration, the other board chosen and opened");
    EXPECT_EQ(AskChild("enum"), std::string("1 ") + (sameBoard ? "1" : "2"));
    EXPECT_EQ(AskChild("select " + std::to_string(otherIndex)), "ok");
    EXPECT_EQ(AskChild("open 2"), "1");
    EXPECT_EQ(AskChild("info"), identity);
    EXPECT_EQ(AskChild("i2cw " + device + " " + theirs.registerHex), "1");
    EXPECT_EQ(AskChild("i2cr " + device + " 1"), "1 7e");
    if (!sameBoard) {
      EXPECT_EQ(AskChild("size"), size);
    }
    EXPECT_EQ(AskChild("close 2"), "1");
  }
  if (!sameBoard) {
    SCOPED_TRACE("a recording on the other board");
    EXPECT_EQ(AskChild("open 2"), "1");
    recorded = AskChild("rec 2");
    EXPECT_EQ(recorded.substr(0, 4), "1 2 ");
    EXPECT_EQ(AskChild("close 2"), "1");
  }
  EXPECT_TRUE(monitor.WaitForMore(3));
  monitor.Stop();
  EXPECT_EQ(monitor.failure(), std::uint32_t{ZORUSB20_RET_NORMAL});

  const auto frames = monitor.Taken();
  ASSERT_GE(frames.size(), 6u);
  std::size_t wrong = 0, lost = 0;
  std::string firstWrong;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Monitor::Shown &f = frames[i];
    // The rate in frames per second times 100.
    const bool right = f.cameraWidth == mine.width && f.frameWidth == mine.width &&
                       f.frameHeight == mine.height && f.rate == 3000 && f.pixelsRight;
    if (!right && wrong++ == 0) {
      firstWrong = "frame " + std::to_string(f.number) + ": " + std::to_string(f.frameWidth) + " x " +
                   std::to_string(f.frameHeight) + " (camera " + std::to_string(f.cameraWidth) + ") at " +
                   std::to_string(f.rate) + (f.pixelsRight ? "" : ", pixels not the picture");
    }
    if (i > 0 && f.number != frames[i - 1].number + 1) ++lost;
  }
  EXPECT_EQ(wrong, 0u) << "of " << frames.size() << " frames; the first " << firstWrong;
  EXPECT_EQ(lost, 0u) << "gaps in the frame numbers";
  ASSERT_EQ(ZORUSB20_MonStop(), ZORUSB20_RET_NORMAL);
  ASSERT_EQ(ZORUSB20_Close(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);

  if (!sameBoard) {
    // The same recording with no monitor about: the bytes are those of the other board alone.
    EXPECT_EQ(AskChild("open 2"), "1");
    EXPECT_EQ(AskChild("rec 2"), recorded);
    EXPECT_EQ(AskChild("close 2"), "1");
  }
}

void PrintTo(const Pair &pair, std::ostream *os) {
  *os << pair.monitored->name << " monitored, the other on "
      << (pair.other != nullptr ? pair.other->name : "it too");
}

std::string PairName(const ::testing::TestParamInfo<Pair> &info) {
  return std::string(info.param.monitored->name) + "_" +
         (info.param.other != nullptr ? info.param.other->name : "same");
}

INSTANTIATE_TEST_SUITE_P(MonitoredAndOther, TwoBoards,
                         ::testing::Values(Pair{&kParallel, &kMipi}, Pair{&kMipi, &kParallel},
                                           Pair{&kParallel, &kParallelB}, Pair{&kParallel2, &kMipi2},
                                           Pair{&kParallel, nullptr}, Pair{&kMipi, nullptr}),
                         PairName);

}  // namespace
}  // namespace zorusb::test
