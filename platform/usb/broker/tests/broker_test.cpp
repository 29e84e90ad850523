// The board broker over a board of the test's own: one handle shared by its clients, requests in
// turn with their own time-outs and cancels, clients that leave, an unplugged board, open errors,
// and other users' processes.
#include "broker.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/usb_board_server.h"
#include "platform/usb_port.h"
#include "platform/usb_socket_wire.h"

namespace plat::usb {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kOutPipe = 0, kInPipe = 1;
constexpr const char *kPath = "fake:1";

// A board with one command pipe and one data pipe. A read waits until the test gives it data, its
// handle is cancelled, the board is unplugged or its time runs out.
class FakeBoard {
public:
  ErrorCode Read(void *out, std::uint32_t size, std::uint32_t *got, Milliseconds timeout,
                 const bool &cancelled) {
    std::unique_lock lock(mutex);
    ++readsWaiting;
    changed.notify_all();
    const bool ended =
        changed.wait_for(lock, timeout, [&] { return !data.empty() || cancelled || unplugged; });
    --readsWaiting;
    changed.notify_all();  // the counts below change too
    if (unplugged) return kErrorDeviceNotConnected;
    if (cancelled) {
      ++cancels;
      return kErrorOperationAborted;
    }
    if (!ended) return kErrorSemTimeout;
    std::string chunk = std::move(data.front());
    data.pop_front();
    *got = static_cast<std::uint32_t>(std::min<std::size_t>(size, chunk.size()));
    std::memcpy(out, chunk.data(), *got);
    return kErrorSuccess;
  }
  ErrorCode Write(const void *in, std::uint32_t size) {
    std::lock_guard lock(mutex);
    if (unplugged) return kErrorDeviceNotConnected;
    written.emplace_back(static_cast<const char *>(in), size);
    return kErrorSuccess;
  }
  void Give(std::string chunk) {
    std::lock_guard lock(mutex);
    data.push_back(std::move(chunk));
    changed.notify_all();
  }
  void Unplug(bool gone) {
    std::lock_guard lock(mutex);
    unplugged = gone;
    changed.notify_all();
  }
  // Waits (for as long as a loaded machine may need) until `done` holds.
  template <typename Done>
  bool Await(Done done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 20s, done);
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> data;
  std::vector<std::string> written;
  int readsWaiting = 0;
  int cancels = 0;
  int opens = 0;
  int handles = 0;
  bool unplugged = false;
  ErrorCode openError = kErrorSuccess;
};

class FakeHandle final : public Device {
public:
  explicit FakeHandle(FakeBoard &board) : board_(board) {}
  ~FakeHandle() override {
    std::lock_guard lock(board_.mutex);
    --board_.handles;
    board_.changed.notify_all();
  }
  ErrorCode Control(std::uint32_t code, const void *in, std::uint32_t inSize, void *out,
                    std::uint32_t outSize, std::uint32_t *transferred, Milliseconds timeout) override {
    std::uint32_t pipe = 0;
    if (inSize == sizeof pipe) std::memcpy(&pipe, in, sizeof pipe);
    if (code == kIoctlBulkWrite && pipe == kOutPipe) {
      const ErrorCode error = board_.Write(out, outSize);
      if (error == kErrorSuccess && transferred != nullptr) *transferred = outSize;
      return error;
    }
    if (code == kIoctlBulkRead && pipe == kInPipe) {
      {
        std::lock_guard lock(board_.mutex);
        cancelled_ = false;
      }
      std::uint32_t got = 0;
      const ErrorCode error = board_.Read(out, outSize, &got, timeout, cancelled_);
      if (transferred != nullptr) *transferred = got;
      return error;
    }
    if (code == kIoctlAbortPipe && pipe == kInPipe) {
      Cancel();
      return kErrorSuccess;
    }
    return kErrorInvalidParameter;
  }
  ErrorCode Cancel() override {
    std::lock_guard lock(board_.mutex);
    if (board_.readsWaiting == 0) return kErrorNotFound;
    cancelled_ = true;
    board_.changed.notify_all();
    return kErrorSuccess;
  }

private:
  FakeBoard &board_;
  bool cancelled_ = false;  // under the board's mutex
};

class FakeBackend final : public Backend {
public:
  explicit FakeBackend(FakeBoard &board) : board_(board) {}
  void List(const Guid &interfaceClass, std::vector<DeviceInterface> *out) override {
    std::lock_guard lock(board_.mutex);
    if (interfaceClass == kSecondInterfaceClass && !board_.unplugged)
      out->push_back({kPath, "USB\\VID_2FA3&PID_0100\\1-1", 0x2FA3, 0x0100, Speed::kHigh});
  }
  ErrorCode Open(const std::string &devicePath, std::unique_ptr<Device> *out) override {
    if (devicePath != kPath) return kErrorFileNotFound;
    std::lock_guard lock(board_.mutex);
    if (board_.openError != kErrorSuccess) return board_.openError;
    ++board_.opens;
    ++board_.handles;
    *out = std::make_unique<FakeHandle>(board_);
    return kErrorSuccess;
  }

private:
  FakeBoard &board_;
};

ErrorCode Write(Device &device, const std::string &bytes, Milliseconds timeout = 10s) {
  std::uint32_t sent = 0;
  return BulkWrite(device, kOutPipe, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &sent, timeout);
}

std::pair<ErrorCode, std::string> Read(Device &device, Milliseconds timeout = 10s, std::uint32_t size = 64) {
  std::string buffer(size, '\0');
  std::uint32_t got = 0;
  const ErrorCode error = BulkRead(device, kInPipe, buffer.data(), size, &got, timeout);
  buffer.resize(got);
  return {error, buffer};
}

// A broker over the fake board in this process, on the socket of a runtime folder of the test's
// own; clients reach it as programs reach real boards.
class BrokerTest : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/zorusbd-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    runtimeDir_ = dir;
    ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    devices_ = std::make_shared<FakeBackend>(board_);
    broker_.emplace(std::vector<std::shared_ptr<Backend>>{devices_});
    ASSERT_EQ(broker_->Listen(BrokerSocketPath()), kErrorSuccess);
    scope_.emplace(std::vector<std::shared_ptr<Backend>>{MakeBrokeredBackend(devices_, "fake:")});
  }
  void TearDown() override {
    scope_.reset();
    broker_.reset();
    std::filesystem::remove_all(runtimeDir_);
  }
  std::unique_ptr<Device> Open() {
    std::unique_ptr<Device> device;
    EXPECT_EQ(OpenDevice(kPath, &device), kErrorSuccess);
    return device;
  }

  std::string runtimeDir_;
  FakeBoard board_;
  std::shared_ptr<FakeBackend> devices_;
  std::optional<Broker> broker_;
  std::optional<BackendScope> scope_;
};

TEST_F(BrokerTest, ClientsShareOneHandleWhichGoesWithTheLastOfThem) {
  EXPECT_EQ(ListInterfaces(kSecondInterfaceClass).size(), 1u);
  auto a = Open(), b = Open();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Write(*a, "from a"), kErrorSuccess);
  EXPECT_EQ(Write(*b, "from b"), kErrorSuccess);
  board_.Give("frame");
  EXPECT_EQ(Read(*b), std::make_pair(kErrorSuccess, std::string("frame")));
  {
    std::lock_guard lock(board_.mutex);
    EXPECT_EQ(board_.opens, 1);
    EXPECT_EQ(board_.written, (std::vector<std::string>{"from a", "from b"}));
  }
  a.reset();
  EXPECT_EQ(Write(*b, "still"), kErrorSuccess);
  b.reset();
  EXPECT_TRUE(board_.Await([&] { return board_.handles == 0; }));
  // The next client opens the board again.
  auto c = Open();
  ASSERT_TRUE(c);
  EXPECT_EQ(Write(*c, "again"), kErrorSuccess);
  std::lock_guard lock(board_.mutex);
  EXPECT_EQ(board_.opens, 2);
}

TEST_F(BrokerTest, ARequestWaitsForItsTurnWithinItsOwnTimeOut) {
  auto a = Open(), b = Open();
  ASSERT_TRUE(a && b);
  auto reading = std::async(std::launch::async, [&] { return Read(*a); });
  ASSERT_TRUE(board_.Await([&] { return board_.readsWaiting == 1; }));
  EXPECT_EQ(Write(*b, "late", 50ms), kErrorSemTimeout);
  board_.Give("data");
  EXPECT_EQ(reading.get(), std::make_pair(kErrorSuccess, std::string("data")));
  EXPECT_EQ(Write(*b, "now"), kErrorSuccess);
  // The board's own time-out reaches the client as the same code.
  EXPECT_EQ(Read(*b, 50ms).first, kErrorSemTimeout);
  std::lock_guard lock(board_.mutex);
  EXPECT_EQ(board_.written, std::vector<std::string>{"now"});
}

TEST_F(BrokerTest, ACancelEndsItsOwnRequestOnlyAndAPipesAbortAnyOnThePipe) {
  auto a = Open(), b = Open();
  ASSERT_TRUE(a && b);
  auto reading = std::async(std::launch::async, [&] { return Read(*a); });
  ASSERT_TRUE(board_.Await([&] { return board_.readsWaiting == 1; }));
  // b's write waits behind a's read; cancelling it leaves a's read on the board.
  auto writing = std::async(std::launch::async, [&] { return Write(*b, "queued"); });
  ErrorCode cancel = kErrorNotFound;
  while ((cancel = b->Cancel()) == kErrorNotFound) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(cancel, kErrorSuccess);
  EXPECT_EQ(writing.get(), kErrorOperationAborted);
  board_.Give("kept");
  EXPECT_EQ(reading.get(), std::make_pair(kErrorSuccess, std::string("kept")));
  // A pipe's abort from b ends a's read on it at once, as the driver's abort did.
  reading = std::async(std::launch::async, [&] { return Read(*a); });
  ASSERT_TRUE(board_.Await([&] { return board_.readsWaiting == 1; }));
  std::uint32_t pipe = kInPipe;
  EXPECT_EQ(b->Control(kIoctlAbortPipe, &pipe, sizeof pipe, nullptr, 0, nullptr, 10s), kErrorSuccess);
  EXPECT_EQ(reading.get().first, kErrorOperationAborted);
  // And a's own cancel reaches the board.
  reading = std::async(std::launch::async, [&] { return Read(*a); });
  ASSERT_TRUE(board_.Await([&] { return board_.readsWaiting == 1; }));
  while ((cancel = a->Cancel()) == kErrorNotFound) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(reading.get().first, kErrorOperationAborted);
  EXPECT_TRUE(board_.Await([&] { return board_.cancels == 2; }));
  {
    std::lock_guard lock(board_.mutex);
    EXPECT_TRUE(board_.written.empty());
  }
  // A cancel ends one request: both clients' next ordinary requests go through.
  EXPECT_EQ(Write(*b, "after"), kErrorSuccess);
  board_.Give("again");
  EXPECT_EQ(Read(*a), std::make_pair(kErrorSuccess, std::string("again")));
  std::lock_guard lock(board_.mutex);
  EXPECT_EQ(board_.written, std::vector<std::string>{"after"});
}

// A client of its own speaking the protocol directly: names the board, then sends what a test wants.
int RawClient() {
  const int fd = wire::Connect(BrokerSocketPath());
  wire::Header describe;
  if (fd >= 0)
    wire::SendMessage(fd, describe, {reinterpret_cast<const std::uint8_t *>(kPath), std::strlen(kPath)});
  return fd;
}

// Asks for a read of the data pipe that waits up to a minute.
bool SendLongRead(int fd, std::uint32_t id) {
  std::uint8_t request[12];
  wire::PutU32(request, 4);
  wire::PutU32(request + 4, kInPipe);
  wire::PutU32(request + 8, 64);
  wire::Header read;
  read.type = wire::Type::kRequest;
  read.id = id;
  read.a0 = kIoctlBulkRead;
  read.a1 = 60000;
  return wire::SendMessage(fd, read, request);
}

TEST_F(BrokerTest, AClientThatLeavesMidTransferHasItCancelledAndOthersGoOn) {
  auto b = Open();
  ASSERT_TRUE(b);
  // Request ids are the client's to choose; 0 is one too. An abort of an id that nothing carries
  // changes nothing.
  for (const std::uint32_t id : {1u, 0u}) {
    SCOPED_TRACE(id);
    const int fd = RawClient();
    ASSERT_GE(fd, 0);
    wire::Header abort;
    abort.type = wire::Type::kAbort;
    abort.id = id;
    ASSERT_TRUE(wire::SendMessage(fd, abort, {}));
    ASSERT_TRUE(SendLongRead(fd, id));
    ASSERT_TRUE(board_.Await([&] { return board_.readsWaiting == 1; }));
    // The client goes, as a killed process does: its read must not hold the board.
    int cancelsBefore;
    {
      std::lock_guard lock(board_.mutex);
      cancelsBefore = board_.cancels;
    }
    ::close(fd);
    ASSERT_TRUE(board_.Await([&] { return board_.cancels == cancelsBefore + 1; }));
    EXPECT_EQ(Write(*b, "alone"), kErrorSuccess);
    board_.Give("for b");
    EXPECT_EQ(Read(*b), std::make_pair(kErrorSuccess, std::string("for b")));
  }
}

TEST_F(BrokerTest, AnUnpluggedBoardFailsEveryClientAndIsOpenedAgainWhenBack) {
  auto a = Open(), b = Open();
  ASSERT_TRUE(a && b);
  auto reading = std::async(std::launch::async, [&] { return Read(*a); });
  ASSERT_TRUE(board_.Await([&] { return board_.readsWaiting == 1; }));
  board_.Unplug(true);
  EXPECT_EQ(reading.get().first, kErrorDeviceNotConnected);
  EXPECT_EQ(Write(*b, "gone"), kErrorDeviceNotConnected);
  EXPECT_EQ(Write(*a, "gone"), kErrorDeviceNotConnected);
  std::unique_ptr<Device> none;
  EXPECT_EQ(OpenDevice(kPath, &none), kErrorFileNotFound);
  board_.Unplug(false);
  auto c = Open();
  ASSERT_TRUE(c);
  EXPECT_EQ(Write(*c, "back"), kErrorSuccess);
  EXPECT_EQ(Write(*b, "old handle"), kErrorDeviceNotConnected);
  std::lock_guard lock(board_.mutex);
  EXPECT_EQ(board_.opens, 2);
  EXPECT_EQ(board_.written, std::vector<std::string>{"back"});
}

// Bytes that differ from place to place, so that a shifted or stale copy shows.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 12)) & 0xFF);
  return bytes;
}

// How many mappings of this process are memory shared for reads and `size` bytes long.
int MappingsOfSize(std::size_t size) {
  std::ifstream maps("/proc/self/maps");
  int mappings = 0;
  for (std::string line; std::getline(maps, line);) {
    unsigned long from = 0, to = 0;
    if (line.find("memfd:zor-usb-reads") != std::string::npos &&
        std::sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2 && to - from == size)
      ++mappings;
  }
  return mappings;
}

TEST_F(BrokerTest, LargeReadsArriveWholeThroughSharedMemoryAndSmallOnesThroughTheSocket) {
  auto a = Open();
  ASSERT_TRUE(a);
  struct Case {
    std::uint32_t asked;
    std::size_t sent;
  };
  const Case cases[] = {
      {wire::kSharedReadMin, wire::kSharedReadMin},  // the buffer is made
      {4u << 20, (4u << 20) - 100},                  // a larger one replaces it; a short read
      {wire::kSharedReadMin, 1000},                  // the larger buffer serves a smaller read
      {64, 64},                                      // below the threshold: in the reply
      {3u << 20, 3u << 20},
  };
  unsigned seed = 0;
  for (const Case &c : cases) {
    const std::string bytes = Pattern(c.sent, ++seed);
    board_.Give(bytes);
    const auto [error, got] = Read(*a, 10s, c.asked);
    EXPECT_EQ(error, kErrorSuccess) << c.asked;
    EXPECT_TRUE(got == bytes) << c.asked << " " << got.size();
  }
  // Into transfer memory the reads land in place, wherever in it they are asked for; a read that
  // runs past its end takes the scratch buffer.
  const std::size_t size = 8u << 20;
  std::shared_ptr<std::uint8_t[]> memory = AllocateTransferMemory(size);
  struct Place {
    std::size_t offset;
    std::uint32_t asked;
    std::size_t sent;
  };
  const Place places[] = {{0, 4u << 20, 4u << 20},
                          {(1u << 20) + 3, 1u << 20, (1u << 20) - 7},
                          {size - (1u << 20), 1u << 20, 1u << 20},
                          {size - (1u << 20), 1u << 20, 1000}};
  for (const Place &p : places) {
    std::memset(memory.get(), 0xEE, size);
    const std::string bytes = Pattern(p.sent, ++seed);
    board_.Give(bytes);
    std::uint32_t got = 0;
    EXPECT_EQ(BulkRead(*a, kInPipe, memory.get() + p.offset, p.asked, &got, 10s), kErrorSuccess) << p.offset;
    ASSERT_EQ(got, bytes.size()) << p.offset;
    EXPECT_EQ(std::memcmp(memory.get() + p.offset, bytes.data(), got), 0) << p.offset;
    if (p.offset + got < size) {
      EXPECT_EQ(memory[p.offset + got], 0xEE) << "written past the read";
    }
  }
  // In place: the server (in this process here) maps the very memory the reads landed in.
  EXPECT_EQ(MappingsOfSize(size), 2);
  std::vector<std::uint8_t> outside(2u << 20);
  const std::string bytes = Pattern(outside.size(), ++seed);
  board_.Give(bytes);
  std::uint32_t got = 0;
  EXPECT_EQ(BulkRead(*a, kInPipe, outside.data(), static_cast<std::uint32_t>(outside.size()), &got, 10s),
            kErrorSuccess);
  EXPECT_EQ(std::memcmp(outside.data(), bytes.data(), bytes.size()), 0);
}

// A client that offers the server memory it could still shrink: the server must not map it (a
// shrink would crash it), and the read still arrives, in the reply.
TEST_F(BrokerTest, AnUnsealedBufferIsRefusedAndTheReadComesInTheReply) {
  const int fd = RawClient();
  ASSERT_GE(fd, 0);
  const int memory = ::memfd_create("unsealed", MFD_CLOEXEC);
  ASSERT_GE(memory, 0);
  ASSERT_EQ(::ftruncate(memory, 1 << 20), 0);
  wire::Header offer;
  offer.type = wire::Type::kShareBuffer;
  ASSERT_TRUE(wire::SendWithDescriptor(fd, offer, memory));
  ::close(memory);
  const std::string bytes = Pattern(wire::kSharedReadMin, 9);
  board_.Give(bytes);
  std::uint8_t request[20];
  wire::PutU32(request, 4);
  wire::PutU32(request + 4, kInPipe);
  wire::PutU32(request + 8, wire::kSharedReadMin);
  wire::PutU32(request + 12, wire::kScratchSlot);
  wire::PutU32(request + 16, 0);  // offset
  wire::Header read;
  read.type = wire::Type::kSharedRequest;
  read.id = 1;
  read.a0 = kIoctlBulkRead;
  read.a1 = 10000;
  ASSERT_TRUE(wire::SendMessage(fd, read, request));
  std::uint8_t head[wire::kHeaderSize];
  wire::Header h;
  ASSERT_TRUE(wire::ReceiveAll(fd, head, sizeof head));  // the describe's answer
  ASSERT_TRUE(wire::DecodeHeader(head, &h));
  std::vector<std::uint8_t> skip(h.payloadSize);
  ASSERT_TRUE(wire::ReceiveAll(fd, skip.data(), skip.size()));
  ASSERT_TRUE(wire::ReceiveAll(fd, head, sizeof head));
  ASSERT_TRUE(wire::DecodeHeader(head, &h));
  EXPECT_EQ(h.type, wire::Type::kReply);
  EXPECT_EQ(h.a0, kErrorSuccess);
  ASSERT_EQ(h.payloadSize, bytes.size());
  std::string got(bytes.size(), '\0');
  ASSERT_TRUE(wire::ReceiveAll(fd, got.data(), got.size()));
  EXPECT_TRUE(got == bytes);
  ::close(fd);
}

// The fake board served on a socket of its own, as zorsim serves a simulated board.
class ServedFakeBoard final : public ServedBoard {
public:
  explicit ServedFakeBoard(FakeBackend &backend) : backend_(backend) {}
  BoardDescription Describe() override {
    return {true, 2, 0x2FA3, 0x0100, Speed::kHigh, "USB\\VID_2FA3&PID_0100\\x"};
  }
  std::unique_ptr<Device> OpenHandle(int) override {
    std::unique_ptr<Device> device;
    backend_.Open(kPath, &device);
    return device;
  }

private:
  FakeBackend &backend_;
};

// A board that the broker reaches over a socket itself (zorsim's, in tests): a large read into the
// client's transfer memory crosses both hops in place, with the bytes intact.
TEST_F(BrokerTest, TransferMemoryIsHandedOnToTheBoardsOwnServer) {
  const std::string folder = runtimeDir_ + "/sim";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  BoardServer inner;
  auto served = std::make_shared<ServedFakeBoard>(*devices_);
  ASSERT_EQ(inner.Listen(folder + "/fake.sock",
                         [served](std::string_view, std::shared_ptr<ServedBoard> *out) {
                           *out = served;
                           return kErrorSuccess;
                         }),
            kErrorSuccess);
  // A broker of the simulator folder's boards, as zorusbd has, and a client of it.
  scope_.reset();
  broker_.reset();
  broker_.emplace(std::vector<std::shared_ptr<Backend>>{MakeSimulatorBackend(folder)});
  ASSERT_EQ(broker_->Listen(BrokerSocketPath()), kErrorSuccess);
  scope_.emplace(
      std::vector<std::shared_ptr<Backend>>{MakeBrokeredBackend(MakeSimulatorBackend(folder), "sim:")});
  std::unique_ptr<Device> device;
  ASSERT_EQ(OpenDevice("sim:" + folder + "/fake.sock", &device), kErrorSuccess);

  const std::size_t size = 6u << 20;
  std::shared_ptr<std::uint8_t[]> memory = AllocateTransferMemory(size);
  for (const std::size_t offset : {std::size_t{0}, std::size_t{1} << 20}) {
    const std::string bytes = Pattern(4u << 20, static_cast<unsigned>(offset));
    board_.Give(bytes);
    std::uint32_t got = 0;
    EXPECT_EQ(BulkRead(*device, kInPipe, memory.get() + offset, 4u << 20, &got, 10s), kErrorSuccess);
    ASSERT_EQ(got, bytes.size());
    EXPECT_EQ(std::memcmp(memory.get() + offset, bytes.data(), got), 0) << offset;
  }
  // The client, the broker and the board's server all map that one memory.
  EXPECT_EQ(MappingsOfSize(size), 3);
  device.reset();
  scope_.reset();
  broker_.reset();
}

TEST_F(BrokerTest, OpenErrorsReachTheClient) {
  struct Case {
    std::string path;
    ErrorCode boardRefuses;
    ErrorCode expected;
  };
  const Case cases[] = {
      {"fake:2", kErrorSuccess, kErrorFileNotFound},    // a path nobody lists is not opened
      {kPath, kErrorAccessDenied, kErrorAccessDenied},  // claimed by a program outside the broker
      {"usb:1-1", kErrorSuccess, kErrorFileNotFound},   // not this back end's
  };
  for (const Case &c : cases) {
    {
      std::lock_guard lock(board_.mutex);
      board_.openError = c.boardRefuses;
    }
    std::unique_ptr<Device> device;
    EXPECT_EQ(OpenDevice(c.path, &device), c.expected) << c.path;
    EXPECT_FALSE(device);
  }
}

TEST_F(BrokerTest, RequestsThatBreakTheFormatEndTheConnectionOnly) {
  auto b = Open();
  ASSERT_TRUE(b);
  const int fd = wire::Connect(BrokerSocketPath());
  ASSERT_GE(fd, 0);
  wire::Header h;
  h.type = wire::Type::kRequest;
  const std::uint8_t truncated[4] = {1, 0, 0, 0};
  ASSERT_TRUE(wire::SendMessage(fd, h, truncated));
  std::uint8_t byte;
  EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);  // hung up on
  ::close(fd);
  EXPECT_EQ(Write(*b, "fine"), kErrorSuccess);
}

TEST_F(BrokerTest, AnotherUsersProcessIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  constexpr uid_t kNobody = 65534;
  const std::string path = BrokerSocketPath();
  // Opened up so that the other user gets as far as the broker's own check.
  ASSERT_EQ(::chmod(runtimeDir_.c_str(), 0711), 0);
  ASSERT_EQ(::chmod((runtimeDir_ + "/zor").c_str(), 0711), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  std::uint8_t describe[wire::kHeaderSize];
  wire::EncodeHeader(wire::Header{}, describe);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only system calls from here on: the parent has other threads.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(10);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) ::_exit(11);
    ::send(fd, describe, sizeof describe, MSG_NOSIGNAL);
    std::uint8_t reply[wire::kHeaderSize];
    const ssize_t n = ::recv(fd, reply, sizeof reply, MSG_WAITALL);
    ::_exit(n <= 0 ? 0 : 12);  // hung up on without an answer
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::lock_guard lock(board_.mutex);
  EXPECT_EQ(board_.opens, 0);
}

}  // namespace
}  // namespace plat::usb
