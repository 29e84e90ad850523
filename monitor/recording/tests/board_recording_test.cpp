// Board recording on a simulated board through the real board library: the commands, the recording
// thread with its time-out, the record and frame files, the hand-over through the recording mapping
// to a stand-in viewer window and to a plug-in message sink, the cut of a recording larger than the
// mapping, and the bitmap and raw-frame saves of the newest shown frame.
#include "board_recording.h"

#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "ZORUSB20.h"
#include "board_fixture.h"
#include "device.h"
#include "formats/bitmap_file.h"
#include "formats/dat_format.h"
#include "formats/frm_format.h"
#include "formats/handover.h"
#include "frame_data.h"
#include "message_sink.h"
#include "platform/messages.h"
#include "platform/shared_memory.h"
#include "plugin/plugin_api.h"
#include "recording_messages.h"
#include "shared_state.h"
#include "zor_options.h"
#include "zor_usb_control.h"

namespace zormon {
namespace {

using namespace std::chrono_literals;
using zorusb::Board;
namespace fs = std::filesystem;

// Braces take the iterator pair as a range, so the bytes come back exactly as stored. A file that
// cannot be opened gives an empty vector, which the size checks in the tests then catch.
std::vector<std::uint8_t> ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Sleeps pass at once; each one moves the simulated board's time on by as much, so that a board
// records while the thread waits, or, frozen, never finishes.
class BoardTimeSleep final : public CSleepPort {
public:
  // Called on the recording thread and on the test's own thread, hence the lock. It returns
  // without any real wait.
  void Sleep(std::chrono::milliseconds d) override {
    std::function<void()> once;
    {
      std::lock_guard lock(mutex_);
      // Counted by length in milliseconds, and also while frozen: a test with a stopped board can
      // still count the polls made.
      slept[d.count()]++;
      if (!frozen) boardOffset += d;
      // Taken out under the lock, which empties the slot so the hook cannot run twice. It is
      // called after the lock is released because it may come back into this object, for instance
      // to read BoardNow, and mutex_ is not recursive.
      once = std::exchange(atNextSleep, nullptr);
    }
    if (once) once();
  }
  // Runs once, on the thread of the next sleep.
  void AtNextSleep(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    atNextSleep = std::move(f);
  }
  // The clock that AddRecordingBoard gives the board: the real start time plus the sleeps passed
  // so far. Real time spent in the test does not move it.
  std::chrono::steady_clock::time_point BoardNow() {
    std::lock_guard lock(mutex_);
    return start + boardOffset;
  }
  // Looking up a length that was never slept adds it with zero, so this cannot be const.
  int Count(std::chrono::milliseconds d) {
    std::lock_guard lock(mutex_);
    return slept[d.count()];
  }
  // Clears the counts alone. The board's time keeps its offset, so it does not jump back in the
  // middle of a test, and a waiting hook stays armed.
  void Reset() {
    std::lock_guard lock(mutex_);
    slept.clear();
  }
  // Set by the test while the recording thread may be inside Sleep, and written without the mutex,
  // so it has to be atomic.
  std::atomic<bool> frozen{false};

private:
  // Guards slept, boardOffset and atNextSleep, which the test thread, the recording thread and the
  // board's clock share.
  std::mutex mutex_;
  std::map<long long, int> slept;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::nanoseconds boardOffset{0};
  std::function<void()> atNextSleep;
};

// The main frame as the recording sees it: what it was asked to show and do.
class FakeHost final : public CRecordingHost {
public:
  void ShowMessage(int id) override { messages.push_back(id); }
  void ShowMessageText(const std::string &text) override { texts.push_back(text); }
  void SetStatusText(const std::string &pane0) override { panes.push_back(pane0); }
  bool IsMonitoring() const override { return monitoring; }
  void StopMonitoring() override { monitoring = false; }
  void StartMonitoring() override {
    monitoring = true;
    ++monitoringStarts;
  }
  bool IsInfoDialogOpen() const override { return infoOpen; }
  void CloseInfoDialog() override { infoOpen = false; }
  void OpenInfoDialog() override { infoOpen = true; }
  bool RunRecordingDialog() override {
    ++dialogs;
    return dialogAnswer;
  }
  // An empty saveName plays the user cancelling the file dialog. The kind is noted first, so a
  // cancelled question is counted too.
  std::optional<std::string> AskSaveFileName(RecordingFileKind kind) override {
    askedKinds.push_back(kind);
    return saveName;
  }
  void StartTimer(int id) override { timers.push_back(id); }
  // RunTimerUntilDelivered takes an entry in killed as the sign that the recording has been
  // delivered or has failed.
  void KillTimer(int id) override { killed.push_back(id); }
  void NotifyPluginsOfRecording(unsigned bytes) override {
    pluginNotices.push_back(bytes);
    // As the plug-in host posts it to a started plug-in.
    if (pluginWindow != nullptr) plat::PostMessage(pluginWindow, WM_PLG_RECORDING, bytes, 0);
  }

  bool monitoring = false;
  bool infoOpen = false;
  bool dialogAnswer = true;
  std::optional<std::string> saveName;
  HWND pluginWindow = nullptr;
  // Tells a restart from monitoring that was never stopped: in both cases the monitoring flag ends
  // up true, but only a restart raises this count.
  int monitoringStarts = 0;
  int dialogs = 0;
  std::vector<int> messages, timers, killed;
  std::vector<std::string> panes, texts;
  std::vector<unsigned> pluginNotices;
  std::vector<RecordingFileKind> askedKinds;
};

class BoardRecordingTest : public zorusb::test::BoardTest {
protected:
  // Size of one recording slot of the simulated board. At the 1,000,000 bytes a second set below,
  // a slot takes about 16 ms of board time, so one 500 ms poll covers some thirty of them.
  static constexpr std::uint32_t kSlotBytes = 16384;

  // Puts back what a test may have changed, because the table tests call TearDown and SetUp
  // themselves between cases. The base class goes first, since the work directory lies below its
  // runtimeDir_.
  void SetUp() override {
    BoardTest::SetUp();
    dir_ = runtimeDir_ + "/work";
    fs::create_directories(dir_);
    options_.emplace(dir_);
    options_->RECTIMEOUT = 60;
    options_->PictureType = PT_UYVY;
    mappingName_ = "SharedMonr-" + scope_;
    // Assigned in place rather than made anew: recording_ refers to this same object, so its
    // reference stays good.
    host_ = FakeHost{};
    findWindow_ = nullptr;
    startAnswer_ = true;
    started_.clear();
    sleep_.frozen = false;
  }
  void TearDown() override {
    // Goes first because it works on the layer, the options and the host by reference. The layer
    // and the options may go only once nothing uses them any more.
    recording_.reset();
    layer_.reset();
    options_.reset();
    mapping_.Close();
    BoardTest::TearDown();
  }

  // A 64 x 16 camera whose recording slots fill as the sleeps move the board's time on.
  void AddRecordingBoard(const std::string &profileName = "parallel2") {
    zorsim::BoardProfile profile = zorusb::test::Profile(profileName);
    profile.width = 64;
    profile.height = 16;
    profile.recordSlotBytes = kSlotBytes;
    profile.recordBytesPerSecond = 1e6;
    board_ = AddBoard(profile);
    // The board asks the sleeper for the time instead of the system clock. Recording progress thus
    // depends on the sleeps made and not on how fast the machine runs.
    board_->SetClock([this] { return sleep_.BoardNow(); });
  }

  // The layer of a started program, with the capture settings monitoring leaves behind.
  void StartProgram(std::size_t mappingBytes = 1 << 20) {
    // The mapping is made by the test, as the owner of the shared memory. The recording is given
    // just its name, so a test can close it and create another size under that name later.
    ASSERT_EQ(mapping_.Create(mappingName_, mappingBytes), plat::kErrorSuccess);
    layer_.emplace(library_, sleep_);
    // Without AddRecordingBoard this is skipped and no board is selected. The frame-save tests
    // need none, and the start-failure test relies on the open failing.
    if (board_) {
      ASSERT_TRUE(layer_->SelectBoard(0));
      ASSERT_TRUE(layer_->Open());
      ASSERT_TRUE(layer_->SetCaptureParameters(4, PT_UYVY, 8, MipiParam{0x2A, 2, 0, 0, 1}));
      ASSERT_TRUE(layer_->ReadStatus(false));
      // Left closed, because the recording opens the board for itself.
      ASSERT_TRUE(layer_->Close());
    }
    RecordingPorts ports;
    ports.sleep = &sleep_;
    ports.mappingName = mappingName_;
    // Asks findWindow_ at each call, so a test can set it after the program has started. While it
    // is empty, the platform's own window lookup answers.
    ports.findWindow = [this](const std::string &title) -> HWND {
      ++finds_;
      return findWindow_ ? findWindow_(title) : plat::FindWindow(title);
    };
    ports.startProgram = [this](const std::string &program) {
      started_.push_back(program);
      return startAnswer_;
    };
    recording_.emplace(host_, *layer_, *options_, data_, ports);
    // Drops the sleeps made while opening and setting up the board, so that the counts in a test
    // cover the recording alone.
    sleep_.Reset();
  }

  // The user-interface thread's timer until it delivers; the recording thread runs meanwhile.
  void RunTimerUntilDelivered(int timerId) {
    ASSERT_EQ(host_.timers.back(), timerId);
    // Ends as soon as OnTimer has killed its timer. The killed list must be empty on entry: an
    // entry left from an earlier recording would end the loop before the first tick. Tests that
    // record twice therefore clear it or replace the host. The limit of 20000 ticks, at least 20
    // seconds of real time, keeps a stuck recording from hanging the test.
    for (int tick = 0; tick < 20000 && host_.killed.empty(); ++tick) {
      recording_->OnTimer(timerId);
      // A real wait, unlike those of sleep_, to give the recording thread time to run.
      if (host_.killed.empty()) std::this_thread::sleep_for(1ms);
    }
    // One entry with the right number: the timer was killed once and no other timer was touched.
    ASSERT_EQ(host_.killed, std::vector<int>{timerId});
    EXPECT_FALSE(recording_->IsRecording());
  }

  // The first bytes of the mapping: the header of the last delivery.
  DatHeader MappedHeader() const {
    auto parsed = DatHeader::Parse({mapping_.Data(), mapping_.Size()});
    EXPECT_TRUE(parsed.ok());
    // An empty header after a failed parse lets the test go on to fail in its comparisons instead
    // of reading a missing value.
    return parsed.ok() ? *parsed : DatHeader{};
  }

  // Fixed time and version, so that the headers written do not change from run to run.
  static CRecordingData::Environment FixedEnvironment() {
    CRecordingData::Environment env;
    env.localNow = [] { return formats::LocalTime{2025, 1, 14, 9, 30, 5, 7}; };
    env.milliseconds = [] { return std::uint64_t{0}; };
    // This version appears in the ID of the record header as "ZORMon4.53", which the record file
    // test compares.
    env.productVersion = [] { return std::string("4.5.0.3"); };
    return env;
  }

  std::string dir_;
  std::string mappingName_;
  std::shared_ptr<zorsim::Board> board_;
  BoardTimeSleep sleep_;
  CZorUsb20Library library_;
  std::optional<CZorUsbControl> layer_;
  // Optional because its directory is known only in SetUp, and because a test may need new options
  // for each case.
  std::optional<CZOROptions> options_;
  // Shared with recording_ and kept after a delivery, so tests can compare files and mapping with
  // the buffer they came from. SetUp does not clear it.
  CRecordingData data_{FixedEnvironment()};
  plat::NamedMapping mapping_;
  FakeHost host_;
  // Replaces the window lookup when set. Empty means the platform's lookup, which finds windows
  // the test registered by title.
  std::function<HWND(const std::string &)> findWindow_;
  bool startAnswer_ = true;
  std::vector<std::string> started_;
  int finds_ = 0;
  // Declared last and so destroyed first: everything it refers to stands above it.
  std::optional<CBoardRecording> recording_;
};

// A request of M MiB stands if it fits the mapping together with the 60-byte header; otherwise it
// becomes the mapping size less 64. For 8 MiB into 8 MiB that is 8388608 - 64 = 8388544. For 1 MiB
// into 1048576 + 60 bytes the sum fits exactly, and the request stays whole.
TEST(RecordingRequest, MegabytesFitTheMappingWithTheHeaderOrTakeTheMappingLess64) {
  struct Case {
    int megabytes;
    std::uint64_t sharedBytes;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {256, 128u << 20, 134217664},  // larger than the mapping
      {8, 8u << 20, 8388544},        // equal to it: the header would not fit
      {8, 128u << 20, 8u << 20},
      {1, (1u << 20) + 60, 1u << 20},  // exactly fits with the header
  };
  for (const Case &c : cases)
    EXPECT_EQ(CBoardRecording::RequestBytes(c.megabytes, c.sharedBytes), c.expected)
        << c.megabytes << " MiB into " << c.sharedBytes;
}

// Follows one recording from the command to its three receivers: the record file, the mapping and
// the plug-in message. Monitoring and the info dialog are on at the start, to see both closed for
// the recording and brought back after it.
TEST_F(BoardRecordingTest, RecordingAndSaveWritesTheRecordFileAndHandsTheRecordingToThePlugins) {
  AddRecordingBoard();
  StartProgram();
  // With isFrames set, FrameNum decides the length of the recording; otherwise MByteNum does.
  options_->isFrames = true;
  options_->FrameNum = 2;
  host_.monitoring = true;
  host_.infoOpen = true;
  host_.saveName = dir_ + "/run.dat";
  MessageSink plugin;
  QObject context;
  host_.pluginWindow = plat::RegisterWindow(&plugin, &context);

  ASSERT_TRUE(recording_->OnCommand(kCmdRecordingAndSave));
  EXPECT_FALSE(host_.monitoring) << "monitoring stops for the recording";
  EXPECT_FALSE(host_.infoOpen);
  EXPECT_EQ(host_.dialogs, 1);
  EXPECT_EQ(host_.askedKinds, std::vector<RecordingFileKind>{RecordingFileKind::kRecord});
  // Can be checked right after the command, before any timer tick: the board is asked on the way
  // through OnCommand.
  EXPECT_EQ(Board().requestedFrames, 2u);
  EXPECT_EQ(Board().recordOptions, 0u);
  RunTimerUntilDelivered(kRecordTimerId);

  ASSERT_TRUE(recording_->RecordingSucceeded());
  EXPECT_FALSE(recording_->TimedOut());
  EXPECT_EQ(host_.messages, std::vector<int>{kMsgFileWritten});
  EXPECT_EQ(host_.panes.back(), "Recording was completed.");
  EXPECT_TRUE(host_.monitoring) << "restarted after the delivery";
  EXPECT_TRUE(host_.infoOpen);

  // The record file: header and the whole buffer, the samples as downloaded.
  const auto file = ReadFile(host_.saveName.value());
  // The file holds the 60-byte header and the whole allocated buffer, which may be longer than
  // what was recorded. num_of_scan tells where the samples end, so the comparisons below stop
  // there.
  ASSERT_EQ(file.size(), 60 + data_.AllocSize());
  const auto header = DatHeader::Parse(file);
  ASSERT_TRUE(header.ok());
  EXPECT_EQ(header->num_of_scan, data_.RecordedBytes());
  EXPECT_EQ(header->data_width, 1) << "16-bit samples of the parallel board";
  EXPECT_EQ(std::string(header->ID.begin(), header->ID.end()), "ZORMon4.53");
  EXPECT_TRUE(std::equal(file.begin() + 60, file.begin() + 60 + header->num_of_scan, data_.Buffer().begin()));

  // The same bytes in the mapping, and the plug-ins told the count.
  const std::uint64_t count = 60 + data_.AllocSize();
  // The count told is that of the header and the whole buffer, not of the recorded bytes.
  EXPECT_EQ(host_.pluginNotices, std::vector<unsigned>{static_cast<unsigned>(count)});
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 60 + header->num_of_scan, mapping_.Data()));
  // The message is posted, not sent, so it arrives only once this thread handles its messages.
  ASSERT_TRUE(plat::WaitHandlingMessages([&] { return !plugin.received.empty(); }, 5s));
  EXPECT_EQ(plugin.received[0].msg, unsigned{WM_PLG_RECORDING});
  EXPECT_EQ(plugin.received[0].wParam, count);
  plat::NamedMapping reader;
  ASSERT_EQ(reader.Open(mappingName_, plat::NamedMapping::Access::ReadOnly), plat::kErrorSuccess);
  // This copy gets no count and takes its length from the header in the mapping. It is therefore
  // 60 + num_of_scan bytes, which can be less than the count the plug-ins were told.
  const auto copied = formats::CopyRecordingFromMapping(reader);
  ASSERT_TRUE(copied.ok());
  EXPECT_TRUE(std::equal(copied->begin(), copied->end(), file.begin()));
  EXPECT_EQ(copied->size(), 60 + header->num_of_scan);
  // Taken away while the sink and its context still exist; both are locals that end with the test.
  plat::UnregisterWindow(host_.pluginWindow);
}

// The window is registered under the title the recording looks for, and findWindow_ stays empty.
// The platform's lookup finds it at once: no program is started and no second is waited.
TEST_F(BoardRecordingTest, RecordingAndViewPostsTheCountAndPictureTypeToTheViewerWindow) {
  AddRecordingBoard("mipi");
  StartProgram();
  options_->isFrames = true;
  options_->FrameNum = 1;
  options_->PictureType = PT_RAW10;
  MessageSink viewer;
  QObject context;
  HWND viewerWindow = plat::RegisterWindow(&viewer, &context, "ZORView");

  ASSERT_TRUE(recording_->OnCommand(kCmdRecordingAndView));
  EXPECT_TRUE(host_.askedKinds.empty()) << "no save dialog for a view";
  EXPECT_EQ(sleep_.Count(100ms), 1) << "the short pause before the board is opened";
  RunTimerUntilDelivered(kRecordTimerId);

  EXPECT_TRUE(host_.messages.empty());
  EXPECT_TRUE(started_.empty()) << "ZORView already runs";
  EXPECT_EQ(sleep_.Count(1000ms), 0);
  ASSERT_TRUE(plat::WaitHandlingMessages([&] { return !viewer.received.empty(); }, 5s));
  const std::uint64_t count = 60 + data_.AllocSize();
  EXPECT_EQ(viewer.received[0].msg, unsigned{WM_VIEW_RECORDING});
  EXPECT_EQ(viewer.received[0].wParam, count);
  EXPECT_EQ(viewer.received[0].lParam, LPARAM{PT_RAW10});
  EXPECT_EQ(host_.pluginNotices, std::vector<unsigned>{static_cast<unsigned>(count)});

  // What the viewer copies: the header of a 64-bit MIPI recording and its samples.
  plat::NamedMapping reader;
  ASSERT_EQ(reader.Open(mappingName_, plat::NamedMapping::Access::ReadOnly), plat::kErrorSuccess);
  // Here the length comes from the posted wParam, so the copy is as long as the count and includes
  // any bytes of the buffer behind the last sample.
  const auto copied = formats::CopyHandOver(reader, viewer.received[0].wParam, reader.Size());
  ASSERT_TRUE(copied.ok());
  ASSERT_EQ(copied->size(), count);
  const DatHeader header = MappedHeader();
  EXPECT_EQ(header.data_width, 3);
  EXPECT_EQ(header.board_kind, 1);
  EXPECT_EQ(header.num_of_scan, data_.RecordedBytes());
  EXPECT_TRUE(
      std::equal(copied->begin() + 60, copied->begin() + 60 + header.num_of_scan, data_.Buffer().begin()));
  plat::UnregisterWindow(viewerWindow);
}

// A recording carries the picture type live monitoring shows the board with: on a MIPI board a
// parallel board's type left in the settings gives way to the MIPI data type's in the viewer's
// hand-over, and the settings keep what the user chose.
TEST_F(BoardRecordingTest, RecordingsCarryThePictureTypeLiveMonitoringShowsTheBoardWith) {
  struct Case {
    const char *profile;
    int setting;
    int dataType;
    std::uint32_t recorded;
  };
  // On the MIPI board the two parallel types give way, to PT_YUY2 for data type 0x1E and to
  // PT_RAW10 for 0x2B. PT_RAW12 is kept although 0x1E is set, so a type that suits the board wins
  // over the data type. On the parallel board the data type changes nothing.
  const Case cases[] = {
      {"mipi", PT_UYVY, 0x1E, PT_YUY2},      {"mipi", PT_VYUY_16BIT, 0x2B, PT_RAW10},
      {"mipi", PT_RAW12, 0x1E, PT_RAW12},    {"parallel2", PT_UYVY, 0x1E, PT_UYVY},
      {"parallel2", PT_VYUY, 0x2B, PT_VYUY},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.profile << " setting " << c.setting << " data type " << c.dataType);
    // Each case needs its own board and program. The test framework has already run SetUp once and
    // will run TearDown once more at the end, so the pair is called in this order.
    TearDown();
    SetUp();
    AddRecordingBoard(c.profile);
    StartProgram();
    options_->isFrames = true;
    options_->FrameNum = 1;
    options_->PictureType = c.setting;
    options_->SelectDataType = c.dataType;

    MessageSink viewer;
    QObject context;
    HWND viewerWindow = plat::RegisterWindow(&viewer, &context, "ZORView");
    ASSERT_TRUE(recording_->OnCommand(kCmdRecordingAndView));
    RunTimerUntilDelivered(kRecordTimerId);
    ASSERT_TRUE(plat::WaitHandlingMessages([&] { return !viewer.received.empty(); }, 5s));
    EXPECT_EQ(viewer.received[0].lParam, static_cast<LPARAM>(c.recorded));
    plat::UnregisterWindow(viewerWindow);

    EXPECT_EQ(options_->PictureType, c.setting) << "the run's choice is not stored";
  }
}

// The mapping of 20000 bytes is far below 1 MiB, so 20000 - 64 = 19936 bytes are requested. The
// buffer allocated for them is 19968 bytes, and with the header that no longer fits the mapping.
TEST_F(BoardRecordingTest, ARecordingLargerThanTheMappingIsCutToItsSize) {
  AddRecordingBoard();
  const std::size_t mappingBytes = 20000;
  StartProgram(mappingBytes);
  options_->isFrames = false;
  options_->MByteNum = 1;  // larger than the mapping: the request takes the mapping less 64
  host_.saveName = dir_ + "/cut.dat";

  ASSERT_TRUE(recording_->OnCommand(kCmdRecordingAndSave));
  EXPECT_EQ(Board().requestedBytes, mappingBytes - 64);
  // A length in megabytes gives 1 here; a length in frames gives 0, and a frame recording
  // 0x80000000.
  EXPECT_EQ(Board().recordOptions, 1u);
  RunTimerUntilDelivered(kRecordTimerId);

  ASSERT_EQ(data_.RecordedBytes(), mappingBytes - 64);
  ASSERT_EQ(data_.AllocSize(), 19968u);
  // 60 + 19968 - 20000 = 28 bytes. The cut is measured on the whole buffer, and the header in the
  // mapping is lowered by it: 19936 - 28 = 19908. The count told to the plug-ins is then the full
  // mapping size.
  const std::uint64_t cut = 60 + data_.AllocSize() - mappingBytes;
  EXPECT_EQ(host_.pluginNotices, std::vector<unsigned>{static_cast<unsigned>(mappingBytes)});
  EXPECT_EQ(MappedHeader().num_of_scan, data_.RecordedBytes() - cut);
  EXPECT_EQ(host_.messages, std::vector<int>{kMsgFileWritten}) << "a cut hand-over shows nothing";
  // The record file is never cut.
  const auto file = ReadFile(dir_ + "/cut.dat");
  // 60 + 19968 = 20028 bytes, more than the mapping holds; its header keeps the uncut count of
  // 19936.
  ASSERT_EQ(file.size(), 60 + data_.AllocSize());
  EXPECT_EQ(DatHeader::Parse(file)->num_of_scan, data_.RecordedBytes());
}

// The first recording succeeds, which leaves its samples in data_. The second one fails, and must
// neither write a file nor hand those earlier samples to the plug-ins.
TEST_F(BoardRecordingTest, ABoardThatNeverFinishesIsStoppedAfterTheTimeOutAndNothingOldIsDeliveredAgain) {
  AddRecordingBoard();
  StartProgram();
  options_->isFrames = true;
  options_->FrameNum = 1;
  host_.saveName = dir_ + "/first.dat";
  MessageSink plugin;
  QObject context;
  host_.pluginWindow = plat::RegisterWindow(&plugin, &context);
  ASSERT_TRUE(recording_->OnCommand(kCmdRecordingAndSave));
  RunTimerUntilDelivered(kRecordTimerId);
  ASSERT_EQ(host_.pluginNotices.size(), 1u);

  // The second recording: the board's time stands still, so it never fills its slots.
  sleep_.frozen = true;
  sleep_.Reset();
  host_.messages.clear();
  // Without this the timer helper would take the first recording's entry for the end of the
  // second.
  host_.killed.clear();
  options_->RECTIMEOUT = 2;
  host_.saveName = dir_ + "/second.dat";
  ASSERT_TRUE(recording_->OnCommand(kCmdRecordingAndSave));
  RunTimerUntilDelivered(kRecordTimerId);

  EXPECT_TRUE(recording_->TimedOut());
  // With RECTIMEOUT at 2, five waits make 2.5 s, whose whole seconds are 2 and do not exceed it.
  // The sixth makes 3 s, and the recording is given up.
  EXPECT_EQ(sleep_.Count(500ms), 6) << "given up when the whole seconds passed exceed RECTIMEOUT";
  // The save command makes no 100 ms pause before it opens the board, as the view command does, so
  // these sleeps are the polls after the stop alone.
  EXPECT_EQ(sleep_.Count(100ms), CBoardRecording::kFinalPolls) << "polls after the stop";
  EXPECT_FALSE(recording_->RecordingSucceeded());
  EXPECT_EQ(host_.messages, std::vector<int>{kMsgRecordingFailed});
  EXPECT_EQ(host_.pluginNotices.size(), 1u) << "the earlier recording is not handed over again";
  EXPECT_FALSE(fs::exists(dir_ + "/second.dat"));
  plat::UnregisterWindow(host_.pluginWindow);
}

TEST_F(BoardRecordingTest, ABoardLostDuringTheRecordingFailsItAtTheNextPoll) {
  AddRecordingBoard();
  StartProgram();
  options_->isFrames = true;
  options_->FrameNum = 5;
  options_->RECTIMEOUT = 60;
  host_.saveName = dir_ + "/lost.dat";
  // Set before the command, as is the hook below, so that the recording cannot finish before the
  // board is gone.
  sleep_.frozen = true;  // the board would never finish
  // Unplugged during the first wait between polls, before the thread could poll on to its time-out.
  sleep_.AtNextSleep([this] { board_->Unplug(); });
  ASSERT_TRUE(recording_->OnCommand(kCmdRecordingAndSave));
  RunTimerUntilDelivered(kRecordTimerId);

  EXPECT_TRUE(recording_->BoardLost());
  EXPECT_FALSE(recording_->TimedOut()) << "no wait for the time-out";
  // Sleep counts before it runs its hook, so the wait that unplugs the board is itself counted.
  EXPECT_LE(sleep_.Count(500ms), 1) << "at most the poll that was under way when the board went";
  EXPECT_EQ(sleep_.Count(100ms), 0) << "no stop and no polls after it";
  EXPECT_FALSE(recording_->RecordingSucceeded());
  EXPECT_EQ(host_.messages, std::vector<int>{kMsgRecordingFailed});
  EXPECT_FALSE(fs::exists(dir_ + "/lost.dat"));
}

// The board comes back after a recording lost with it: the same program records and monitors again.
TEST_F(BoardRecordingTest, AfterARecordingLostByUnplugTheBoardBackRecordsAndMonitorsAgain) {
  AddRecordingBoard();
  StartProgram();
  options_->isFrames = true;
  options_->FrameNum = 2;
  host_.saveName = dir_ + "/lost.dat";
  sleep_.frozen = true;
  // Unplugged while the recording thread waits between its first polls.
  sleep_.AtNextSleep([this] { board_->Unplug(); });
  ASSERT_TRUE(recording_->OnCommand(kCmdRecordingAndSave));
  RunTimerUntilDelivered(kRecordTimerId);
  ASSERT_TRUE(recording_->BoardLost());
  ASSERT_EQ(host_.messages, std::vector<int>{kMsgRecordingFailed});

  board_->Replug();
  sleep_.frozen = false;
  // A new state in the same object, which recording_ still refers to. It also empties the killed
  // and timers lists that the checks below depend on.
  host_ = FakeHost{};
  host_.saveName = dir_ + "/again.dat";
  ASSERT_TRUE(recording_->OnCommand(kCmdRecordingAndSave));
  // Started, not refused after waiting for a board that would not go idle.
  ASSERT_EQ(host_.timers, std::vector<int>{kRecordTimerId})
      << "refused with " << testing::PrintToString(host_.messages);
  RunTimerUntilDelivered(kRecordTimerId);
  EXPECT_TRUE(recording_->RecordingSucceeded());
  EXPECT_EQ(host_.messages, std::vector<int>{kMsgFileWritten});
  EXPECT_TRUE(fs::exists(dir_ + "/again.dat"));

  // Monitoring starts on the same board and delivers a frame.
  ASSERT_TRUE(layer_->Open());
  ASSERT_TRUE(layer_->SetCaptureParameters(4, PT_UYVY, 8, MipiParam{0x2A, 2, 0, 0, 1}));
  ASSERT_TRUE(layer_->StartMonitoring(0, 0, 64, 16)) << CZorUsbControl::ResultText(layer_->LastResult());
  bool frameWaiting = false;
  for (int poll = 0; poll < 100 && !frameWaiting; ++poll) {
    // Moves the board's time on by 100 ms without a real wait. A hundred polls are up to ten
    // seconds of board time in which a frame has to appear.
    sleep_.Sleep(100ms);
    frameWaiting = layer_->IsNewData();
  }
  ASSERT_TRUE(frameWaiting);
  CFrameData frame;
  frame.format.pictureType = PT_UYVY;
  EXPECT_TRUE(layer_->FetchFrame(frame));
  EXPECT_EQ(frame.Width(), 64u);
  EXPECT_TRUE(layer_->StopMonitoring(PT_UYVY));
  EXPECT_TRUE(layer_->Close());
}

// A first recording of three frames fits and shows no text. It also measures the size of one frame
// in the buffer, from which the mapping of the first case is built.
TEST_F(BoardRecordingTest, FramesThatDoNotFitAreToldWithTheFramesKeptAndTheLimit) {
  AddRecordingBoard();
  StartProgram();
  options_->isFrames = true;
  options_->FrameNum = 3;
  // The number named in the shared memory text. It does not size the mapping: the first case makes
  // one of two and a half frames, and the text still says 1.
  options_->SharedMemorySizeMByte = 1;
  host_.saveName = dir_ + "/whole.dat";
  ASSERT_TRUE(recording_->OnCommand(kCmdRecordingAndSave));
  RunTimerUntilDelivered(kRecordTimerId);
  // Three frames fit the mapping: nothing to tell, and the frame period is a third of the samples.
  EXPECT_TRUE(host_.texts.empty());
  const std::uint64_t period = RecordedFramePeriod(data_.Buffer(), data_.SampleCode());
  ASSERT_GT(period, 0u);
  EXPECT_EQ(3 * period, data_.RecordedBytes());

  struct Case {
    const char *name;
    std::size_t mappingBytes;
    std::uint32_t frames;
    FramesLimit limit;
  };
  // In the first case two whole frames and half of a third fit behind the 60-byte header, so 2 of
  // 3 are kept: a part of a frame does not count. In the second the mapping is not what the text
  // blames: the board recorded fewer than the 200 frames asked for.
  const Case cases[] = {
      {"the mapping holds two and a half frames", 60 + 2 * period + period / 2, 3,
       FramesLimit::kSharedMemory},
      {"the board's memory holds fewer than asked", 1 << 20, 200, FramesLimit::kBoardMemory},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    mapping_.Close();
    // Created under the name recording_ already knows, so the same running program meets the new
    // size.
    ASSERT_EQ(mapping_.Create(mappingName_, c.mappingBytes), plat::kErrorSuccess);
    host_.texts.clear();
    host_.killed.clear();
    options_->FrameNum = static_cast<int>(c.frames);
    ASSERT_TRUE(recording_->OnCommand(kCmdRecordingAndSave));
    RunTimerUntilDelivered(kRecordTimerId);
    EXPECT_TRUE(recording_->RecordingSucceeded());
    // Worked out after the delivery, when data_ holds this case's recording. The division drops a
    // frame recorded in part.
    const std::uint64_t kept =
        c.limit == FramesLimit::kSharedMemory ? 2 : std::uint64_t{data_.RecordedBytes()} / period;
    // Makes sure the case really loses frames; otherwise there would be nothing to tell.
    EXPECT_LT(kept, c.frames);
    EXPECT_EQ(host_.texts, std::vector<std::string>{FramesNotKeptText(
                               c.limit, c.frames, kept, c.limit == FramesLimit::kSharedMemory ? 1 : 256)});
  }
}

TEST_F(BoardRecordingTest, ViewerIsStartedWhenMissingAndWaitedForUpToSixSeconds) {
  struct Case {
    const char *name;
    bool startWorks;
    int appearsAfterWaits;  // -1: never
    int expectedWaits;
    bool delivered;
  };
  // The window is looked for again after each 1000 ms wait, the sixth included, so a viewer that
  // appears then still gets the recording. If the program cannot be started, there is no wait at
  // all.
  const Case cases[] = {
      {"appears after three waits", true, 3, 3, true},
      {"appears after the sixth wait", true, 6, 6, true},
      {"never appears", true, -1, 6, false},
      {"cannot be started", false, -1, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    AddRecordingBoard();
    StartProgram();
    options_->isFrames = true;
    options_->FrameNum = 1;
    startAnswer_ = c.startWorks;
    MessageSink viewer;
    QObject context;
    // Registered without a title, because the lookup below decides when the viewer counts as
    // present.
    HWND viewerWindow = plat::RegisterWindow(&viewer, &context);
    findWindow_ = [&](const std::string &title) -> HWND {
      EXPECT_EQ(title, "ZORView");
      // Waits made so far stand for the time passed. StartProgram has cleared the counts, so each
      // case begins at zero.
      const int waits = sleep_.Count(1000ms);
      return c.appearsAfterWaits >= 0 && waits >= c.appearsAfterWaits ? viewerWindow : nullptr;
    };

    ASSERT_TRUE(recording_->OnCommand(kCmdOneFrameRecordingAndView));
    RunTimerUntilDelivered(kRecordTimerId);
    EXPECT_EQ(started_, std::vector<std::string>{"ZORView"});
    EXPECT_EQ(sleep_.Count(1000ms), c.expectedWaits);
    if (c.delivered) {
      EXPECT_TRUE(host_.messages.empty());
      ASSERT_TRUE(plat::WaitHandlingMessages([&] { return !viewer.received.empty(); }, 5s));
      EXPECT_EQ(viewer.received[0].wParam, 60 + data_.AllocSize());
      EXPECT_EQ(host_.pluginNotices.size(), 1u);
    } else {
      EXPECT_EQ(host_.messages, std::vector<int>{kMsgViewerStartFailed});
      EXPECT_TRUE(host_.pluginNotices.empty()) << "nothing is handed over without the viewer";
      // Handles what is already in the queue, without waiting. A message posted by mistake would
      // reach the sink here, before the check that nothing came.
      plat::WaitHandlingMessages([] { return false; }, 0ms);
      EXPECT_TRUE(viewer.received.empty());
    }
    plat::UnregisterWindow(viewerWindow);
  }
}

// The cases share one program because none of them gets as far as the board. Each turns monitoring
// and the info dialog on first and expects both back.
TEST_F(BoardRecordingTest, CancelledDialogsRestoreMonitoringAndTouchNoBoard) {
  AddRecordingBoard();
  StartProgram();
  struct Case {
    const char *name;
    int command;
    bool dialogAnswer;
    bool saveChosen;
  };
  const Case cases[] = {
      {"Recording dialog cancelled", kCmdRecordingAndView, false, true},
      {"record file dialog cancelled", kCmdRecordingAndSave, true, false},
      {"frame file dialog cancelled", kCmdFrameRecording, true, false},
      {"1-frame record file dialog cancelled", kCmdOneFrameRecordingAndSave, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    host_.monitoring = true;
    host_.infoOpen = true;
    host_.monitoringStarts = 0;
    host_.dialogAnswer = c.dialogAnswer;
    // In the first case a name is ready but does not matter, since the Recording dialog is
    // cancelled before a file is asked for.
    host_.saveName = c.saveChosen ? std::optional<std::string>(dir_ + "/x") : std::nullopt;
    // Forgets the accesses made by StartProgram, so that any entry found below comes from the
    // cancelled command.
    board_->ClearJournal();
    ASSERT_TRUE(recording_->OnCommand(c.command));
    EXPECT_TRUE(host_.monitoring);
    // Exactly one start shows that monitoring was stopped and restarted, not just left running.
    EXPECT_EQ(host_.monitoringStarts, 1);
    EXPECT_TRUE(host_.infoOpen);
    EXPECT_FALSE(recording_->IsRecording());
    EXPECT_TRUE(zorusb::test::Writes(*board_).empty());
    EXPECT_TRUE(zorusb::test::Reads(*board_).empty());
  }
  EXPECT_TRUE(host_.timers.empty());
  // A false result tells the caller that the command was not taken.
  EXPECT_FALSE(recording_->OnCommand(32780)) << "not a recording command";
}

// Starts from a length in megabytes with 50 frames set. The command skips the Recording dialog and
// writes one frame into the options themselves, where it stays for the next use of the dialog.
TEST_F(BoardRecordingTest, OneFrameCommandsLeaveTheDialogOnOneFrame) {
  AddRecordingBoard();
  StartProgram();
  options_->isFrames = false;
  options_->FrameNum = 50;
  host_.saveName = dir_ + "/one.dat";
  ASSERT_TRUE(recording_->OnCommand(kCmdOneFrameRecordingAndSave));
  EXPECT_EQ(host_.dialogs, 0);
  EXPECT_TRUE(options_->isFrames);
  EXPECT_EQ(options_->FrameNum, 1);
  EXPECT_EQ(Board().requestedFrames, 1u);
  RunTimerUntilDelivered(kRecordTimerId);
  EXPECT_EQ(host_.messages, std::vector<int>{kMsgFileWritten});
}

TEST_F(BoardRecordingTest, FrameRecordingAsksForAFrameFileAndDeliversOnItsOwnTimer) {
  AddRecordingBoard();
  StartProgram();
  options_->isFrames = true;
  options_->FrameNum = 2;
  host_.saveName = dir_ + "/frames.frm";
  ASSERT_TRUE(recording_->OnCommand(kCmdFrameRecording));
  EXPECT_EQ(host_.askedKinds, std::vector<RecordingFileKind>{RecordingFileKind::kFrame});
  // The board is told of a frame recording by this option, where a record of a number of frames
  // gives 0.
  EXPECT_EQ(Board().recordOptions, 0x80000000u);
  RunTimerUntilDelivered(kFrameRecordTimerId);
  EXPECT_EQ(host_.messages, std::vector<int>{kMsgFileWritten});
  EXPECT_TRUE(fs::exists(host_.saveName.value()));
  EXPECT_TRUE(host_.pluginNotices.empty()) << "a frame recording is not handed over";
  EXPECT_EQ(host_.panes.back(), "Recording was completed.");
}

// Each tick during a recording changes the pane between the text and nothing, starting with the
// text. Exactly three entries after three ticks show that the command itself sets no pane text.
TEST_F(BoardRecordingTest, TimerAlternatesThePaneWhileRecording) {
  AddRecordingBoard();
  StartProgram();
  sleep_.frozen = true;
  // Stays recording until the program stops it: its polls pass at once, so even a loaded machine
  // never lets the thread reach this time-out before the test ends.
  options_->RECTIMEOUT = 1000000000;
  host_.saveName = dir_ + "/x.dat";
  ASSERT_TRUE(recording_->OnCommand(kCmdRecordingAndSave));
  recording_->OnTimer(kRecordTimerId);
  recording_->OnTimer(kRecordTimerId);
  recording_->OnTimer(kRecordTimerId);
  EXPECT_EQ(host_.panes, (std::vector<std::string>{"Recording...", "", "Recording..."}));
  EXPECT_TRUE(host_.killed.empty());
  // Shutting down while the board records: stopped with its drain, the thread waited for.
  recording_->StopRecordingThread();
  EXPECT_FALSE(recording_->IsRecording());
  EXPECT_FALSE(recording_->RecordingSucceeded());
}

// No board is added, so the open fails. The recording is not started and no timer is left running
// that would wait for it.
TEST_F(BoardRecordingTest, StartFailuresShowTheirMessages) {
  // No board at all: the open fails.
  StartProgram();
  host_.saveName = dir_ + "/x.dat";
  ASSERT_TRUE(recording_->OnCommand(kCmdRecordingAndSave));
  EXPECT_EQ(host_.messages, std::vector<int>{kMsgMonitoringStartError});
  EXPECT_FALSE(recording_->IsRecording());
  EXPECT_TRUE(host_.timers.empty());
}

TEST_F(BoardRecordingTest, ABusyBoardIsWaitedForTenTimesThenRefused) {
  AddRecordingBoard();
  StartProgram();
  host_.saveName = dir_ + "/x.dat";
  // Another user of the board keeps it monitoring.
  ASSERT_TRUE(layer_->Open());
  ASSERT_TRUE(layer_->StartMonitoring(0, 0, 64, 16));
  ASSERT_FALSE(layer_->IsIdle());
  // Closing the layer does not end the monitoring started on the board, so the recording opens a
  // board that is busy.
  ASSERT_TRUE(layer_->Close());
  recording_->StartRecording(false);
  EXPECT_EQ(host_.messages, std::vector<int>{kMsgRecordingStartFailed});
  // One 500 ms wait for each idle check. The board's time moves on with them, but monitoring does
  // not end by itself, so the last check still finds it busy.
  EXPECT_EQ(sleep_.Count(500ms), CBoardRecording::kIdleChecks);
  EXPECT_FALSE(recording_->IsRecording());
  EXPECT_TRUE(host_.timers.empty());
}

// ---- Frame saves ---------------------------------------------------------------------------------

class FrameSaveTest : public BoardRecordingTest {
protected:
  // A shown 5 x 3 UYVY frame in the store.
  void ShowFrame() {
    // Takes the frame through the store as monitoring does: taken for writing, filled, marked,
    // taken for display and given back. Afterwards it is a shown frame that nothing holds.
    CFrameData *frame = store_.TakeForWriting();
    ASSERT_NE(frame, nullptr);
    frame->format.pictureType = PT_UYVY;
    FrameHeader header{};
    header.frameWidth = 6;
    header.frameHeight = 3;
    ASSERT_TRUE(frame->SetHeader(header));
    // Each byte holds its own index, so a test can tell from one value whether the samples sit at
    // the right place in a file.
    for (std::uint32_t i = 0; i < frame->BufferSize(); ++i) frame->Pixels()[i] = static_cast<std::uint8_t>(i);
    store_.MarkFilled(true);
    ASSERT_NE(store_.TakeForDisplay(), nullptr);
    store_.ReleaseDisplayed();
  }
  CFrameDataControl store_;
};

// Each save looks again up to kSnapshotTries times, 10 ms apart, while monitoring may still bring
// a frame. Two saves give twice that number. With monitoring off no frame can arrive, so both
// refuse at once.
TEST_F(FrameSaveTest, WithoutAFrameBothSavesRefuseAfterRetryingOnlyWhileMonitoring) {
  StartProgram();
  for (bool monitoring : {false, true}) {
    SCOPED_TRACE(monitoring);
    host_.monitoring = monitoring;
    host_.messages.clear();
    sleep_.Reset();
    EXPECT_FALSE(recording_->SaveNewestBitmap(store_, dir_ + "/a.bmp"));
    EXPECT_FALSE(recording_->SaveNewestRawFrame(store_, dir_ + "/a.frm"));
    EXPECT_EQ(host_.messages, (std::vector<int>{kMsgNoFrameToSave, kMsgNoFrameToSave}));
    EXPECT_EQ(sleep_.Count(10ms), monitoring ? 2 * CBoardRecording::kSnapshotTries : 0);
    EXPECT_FALSE(fs::exists(dir_ + "/a.bmp"));
  }
}

TEST_F(FrameSaveTest, TheNewestFrameIsSavedAsBitmapAndAsRawFrame) {
  StartProgram();
  ShowFrame();
  // The frame itself is PT_UYVY; this width makes the raw file name the 16-bit type instead.
  options_->DataInputBitWidth = 16;
  ASSERT_TRUE(recording_->SaveNewestBitmap(store_, dir_ + "/a.bmp"));
  const auto bitmap = ReadFile(dir_ + "/a.bmp");
  const auto decoded = formats::DecodeBitmap(bitmap);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->width, 6u);
  EXPECT_EQ(decoded->height, 3u);
  // Rows of 18 bytes padded with two zero bytes.
  ASSERT_EQ(bitmap.size(), 54u + 3 * 20);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(bitmap[54 + row * 20 + 18], 0);
    EXPECT_EQ(bitmap[54 + row * 20 + 19], 0);
  }

  ASSERT_TRUE(recording_->SaveNewestRawFrame(store_, dir_ + "/a.frm"));
  const auto raw = ReadFile(dir_ + "/a.frm");
  const auto header = FrmHeader::Parse(raw);
  ASSERT_TRUE(header.ok());
  EXPECT_EQ(header->width, 6u);
  EXPECT_EQ(header->height, 3u);
  EXPECT_EQ(header->pictureType, unsigned{PT_UYVY_16BIT}) << "UYVY from a 16-bit bus";
  EXPECT_EQ(header->frameNumber, 0u);
  ASSERT_EQ(raw.size(), 40u + header->dataBytes);
  // The samples follow the 40-byte header unchanged: ShowFrame stored 5 at index 5.
  EXPECT_EQ(raw[40 + 5], 5);
  EXPECT_TRUE(host_.messages.empty());
  // The hold succeeds only if the saves gave theirs back. This one is released again on the next
  // line.
  EXPECT_NE(store_.HoldForSnapshot(), nullptr) << "the held frame was given back";
  store_.ReleaseHeld();
}

// The directory "missing" is never made, so neither file can be created. The failure must still
// release the held frame, or the hold at the end would get nothing.
TEST_F(FrameSaveTest, AFileThatCannotBeCreatedShowsTheOpenFailureAndReleasesTheFrame) {
  StartProgram();
  ShowFrame();
  EXPECT_FALSE(recording_->SaveNewestBitmap(store_, dir_ + "/missing/a.bmp"));
  EXPECT_FALSE(recording_->SaveNewestRawFrame(store_, dir_ + "/missing/a.frm"));
  EXPECT_EQ(host_.messages, (std::vector<int>{kMsgFileOpenFailed, kMsgFileOpenFailed}));
  EXPECT_NE(store_.HoldForSnapshot(), nullptr);
  store_.ReleaseHeld();
}

}  // namespace
}  // namespace zormon
