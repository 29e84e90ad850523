// zorsim as a separate process: discovery through the socket folder, exchanges, control
// commands, faults, cancel and time-out across the socket, and a clean stop.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "host.h"
#include "zorsim/server.h"

// Runs the simulator as a child process and talks to it through the sockets in its folder. The
// fixture starts boards a and b in a fresh temporary folder, polls until both answer, then sets up
// a simulator backend on that folder, so the USB calls in the tests reach the child. Text commands
// on the control path change how a board behaves. Teardown drops the backend before it stops the
// child and deletes the folder. The last test needs no child: it runs SocketServer objects in the
// test process itself.
extern char **environ;

namespace zorsim {
namespace {

using namespace std::chrono_literals;
using testing::Host;

class ZorsimProcess : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the real name over the X's, so this must be a writable array. The server's
    // folder lies one level below, and teardown removes the parent.
    char pattern[] = "/tmp/zorsim-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = std::string(pattern) + "/sim";
    std::vector<std::string> args = {ZORSIM_PROGRAM, "--folder", folder_, "--profile", "parallel", "--name", "a",
                                     "--profile", "mipi2", "--name", "b", "--strict"};
    std::vector<char *> argv;
    // The pointers lead into the strings of args, so args must stay unchanged until posix_spawn
    // has returned.
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output alone is silenced; the child's error messages still reach the test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(::posix_spawn(&pid_, ZORSIM_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Ready when both boards answer.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::string reply;
      // The reply text is ignored: a successful exchange is enough to show that the board's socket
      // is served.
      if (SendControl(Socket("a"), "unknown", &reply) == 0 && SendControl(Socket("b"), "unknown", &reply) == 0) break;
      std::this_thread::sleep_for(2ms);
    }
    scope_ = std::make_unique<plat::usb::BackendScope>(
        std::vector<std::shared_ptr<plat::usb::Backend>>{plat::usb::MakeSimulatorBackend(folder_)});
  }

  void TearDown() override {
    scope_.reset();
    // After a test has called Stop itself, pid_ is -1 and must not reach kill, where -1 means
    // every process this user may signal.
    if (pid_ > 0) Stop();
    std::filesystem::remove_all(std::filesystem::path(folder_).parent_path());
  }

  // Waits without a limit and returns the raw wait status, to be read with WIFEXITED and
  // WEXITSTATUS.
  int Stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

  std::string Socket(const std::string &name) const { return folder_ + "/" + name + ".sock"; }

  // Takes the first member of the class and gives null when the class has none, so callers check
  // the result before use.
  std::unique_ptr<plat::usb::Device> Open(const plat::usb::Guid &cls) {
    plat::usb::DeviceInterface member;
    std::unique_ptr<plat::usb::Device> device;
    if (plat::usb::GetInterface(cls, 0, &member) == plat::kErrorSuccess) plat::usb::OpenDevice(member.devicePath, &device);
    return device;
  }

  // A failed command marks the test as failed but does not end it. A command that is meant to be
  // refused goes through SendControl directly.
  std::string Control(const std::string &name, const std::string &command) {
    std::string reply;
    EXPECT_EQ(SendControl(Socket(name), command, &reply), plat::kErrorSuccess) << command << ": " << reply;
    return reply;
  }

  std::string folder_;
  pid_t pid_ = -1;
  std::unique_ptr<plat::usb::BackendScope> scope_;
};

TEST_F(ZorsimProcess, BoardsAreListedUnderTheirClassesAndAnswerRegisterReads) {
  const auto first = plat::usb::ListInterfaces(plat::usb::kFirstInterfaceClass);
  const auto second = plat::usb::ListInterfaces(plat::usb::kSecondInterfaceClass);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].instanceId, "USB\\VID_04B4&PID_A112\\ZS09P0001");
  EXPECT_EQ(second[0].vendorId, 0x2FA3);
  EXPECT_EQ(second[0].productId, 0x0130);
  // The attachment speed of each board's profile crosses the socket.
  EXPECT_EQ(first[0].speed, plat::usb::Speed::kHigh);
  EXPECT_EQ(second[0].speed, plat::usb::Speed::kSuper);

  for (const plat::usb::Guid *cls : {&plat::usb::kFirstInterfaceClass, &plat::usb::kSecondInterfaceClass}) {
    auto device = Open(*cls);
    ASSERT_NE(device, nullptr);
    Host host(*device);
    ASSERT_EQ(host.FindPipes(cls == &plat::usb::kFirstInterfaceClass), plat::kErrorSuccess);
    ASSERT_EQ(host.Write(0xB0000010, {1, 2, 3, 4}, 9), plat::kErrorSuccess);
    std::vector<std::uint32_t> v;
    ASSERT_EQ(host.Read(0xB0000010, 4, &v), plat::kErrorSuccess);
    EXPECT_EQ(v, std::vector<std::uint32_t>({1, 2, 3, 4}));
    EXPECT_EQ(host.ReadOne(0x080000D4), static_cast<std::uint32_t>('G'));
  }
  // The journal names this process; strict mode found nothing unknown.
  const std::string journal = Control("b", "journal");
  // The id is that of the test process, not pid_, so the client's identity has crossed to the
  // server. Values are logged in hexadecimal: the written 1, 2, 3, 4 appear as 0x1 0x2 0x3 0x4.
  EXPECT_NE(journal.find(std::to_string(::getpid()) + " W 0xB0000010 tag=1 0x1 0x2 0x3 0x4"), std::string::npos)
      << journal;
  EXPECT_EQ(Control("b", "unknown"), "0");
}

TEST_F(ZorsimProcess, FaultsArriveAsErrorNumbersAcrossTheSocket) {
  auto device = Open(plat::usb::kSecondInterfaceClass);
  ASSERT_NE(device, nullptr);
  Host host(*device, 40ms);
  ASSERT_EQ(host.FindPipes(false), plat::kErrorSuccess);
  std::vector<std::uint32_t> v;

  EXPECT_EQ(Control("b", "fault silence"), "ok");
  // The silence fault carries no count and is lifted by the clear below, before the next fault is
  // tried.
  EXPECT_EQ(host.Read(0x08000000, 1, &v), plat::kErrorSemTimeout);
  EXPECT_EQ(Control("b", "fault clear"), "ok");

  EXPECT_EQ(Control("b", "fault stale-reply:1"), "ok");
  EXPECT_EQ(host.ReadOne(0x080000D0), static_cast<std::uint32_t>('U'));
  // The read above still returned the right value, although the host met one stale reply on the
  // way.
  EXPECT_EQ(host.staleReplies, 1);

  EXPECT_EQ(Control("b", "fault short-write:1"), "ok");
  EXPECT_EQ(host.Write(0xB0000010, {7}), plat::kErrorGenFailure);

  EXPECT_EQ(Control("b", "fault unplug"), "ok");
  EXPECT_EQ(host.Read(0x08000000, 1, &v), plat::kErrorDeviceNotConnected);
  EXPECT_TRUE(plat::usb::ListInterfaces(plat::usb::kSecondInterfaceClass).empty());
  // The control path still answers while the board is unplugged, which is how the clear can bring
  // it back into the list.
  EXPECT_EQ(Control("b", "fault clear"), "ok");
  EXPECT_EQ(plat::usb::ListInterfaces(plat::usb::kSecondInterfaceClass).size(), 1u);

  std::string reply;
  EXPECT_EQ(SendControl(Socket("b"), "fault smoke", &reply), plat::kErrorInvalidParameter);
}

TEST_F(ZorsimProcess, CancelReachesARequestWaitingInTheServer) {
  auto device = Open(plat::usb::kFirstInterfaceClass);
  ASSERT_NE(device, nullptr);
  Host host(*device);
  ASSERT_EQ(host.FindPipes(true), plat::kErrorSuccess);
  // The read waits on its own thread while this one repeats Cancel until it succeeds, since the
  // first calls may come before the read is under way.
  auto pending = std::async(std::launch::async, [&] {
    std::vector<std::uint8_t> buffer(4096);
    std::uint32_t got = 0;
    return plat::usb::BulkRead(*device, host.dataIn, buffer.data(), 4096, &got, 20s);
  });
  while (device->Cancel() != plat::kErrorSuccess) std::this_thread::yield();
  // The code tells that the cancel ended the read, not its own time-out.
  EXPECT_EQ(pending.get(), plat::kErrorOperationAborted);
  EXPECT_EQ(host.ReadOne(0x080000D0), static_cast<std::uint32_t>('K'));  // the handle goes on working
}

TEST_F(ZorsimProcess, TwoHandlesShareABoardAndAStopEndsThemCleanly) {
  auto one = Open(plat::usb::kFirstInterfaceClass);
  auto two = Open(plat::usb::kFirstInterfaceClass);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  Host a(*one), b(*two);
  ASSERT_EQ(a.FindPipes(true), plat::kErrorSuccess);
  ASSERT_EQ(b.FindPipes(true), plat::kErrorSuccess);
  // Written through one handle and read through the other: the register belongs to the board, not
  // to the connection.
  ASSERT_EQ(a.Write(0x10000030, {0x33}), plat::kErrorSuccess);
  EXPECT_EQ(b.ReadOne(0x10000030), 0x33u);

  auto pending = std::async(std::launch::async, [&] {
    std::vector<std::uint8_t> buffer(512);
    std::uint32_t got = 0;
    return plat::usb::BulkRead(*two, b.dataIn, buffer.data(), 512, &got, 20s);
  });
  // Gives the read time to get under way, so that the stop meets a pending request.
  std::this_thread::sleep_for(5ms);
  const int status = Stop();
  // SIGTERM must lead to a normal return of 0 from main; a child killed by the signal would fail
  // WIFEXITED.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(pending.get(), plat::kErrorDeviceNotConnected);
  std::vector<std::uint32_t> v;
  EXPECT_EQ(a.Read(0x08000000, 1, &v), plat::kErrorDeviceNotConnected);
  EXPECT_FALSE(std::filesystem::exists(Socket("a")));
  EXPECT_FALSE(std::filesystem::exists(Socket("b")));
  EXPECT_TRUE(plat::usb::ListInterfaces(plat::usb::kFirstInterfaceClass).empty());
}

TEST(SocketServer, ReplacesASocketLeftBehindButNotALiveOne) {
  char pattern[] = "/tmp/zorsim-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/run/sim";  // parents are made as well
  auto board = std::make_shared<Board>(*FindProfile("parallel"));
  {
    // Both servers are destroyed at the end of this block, so the check after it sees what their
    // destruction leaves behind.
    SocketServer first(folder);
    ASSERT_EQ(first.Serve(board, "x"), plat::kErrorSuccess);
    SocketServer second(folder);
    EXPECT_EQ(second.Serve(board, "x"), plat::kErrorAlreadyExists);
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Also shows that the refused second server left the first one's socket file in place.
    ASSERT_EQ(::stat(first.SocketPath("x").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/x.sock"));  // removed at the stop
  // A socket file whose server is gone (as after kill -9).
  const std::string stale = folder + "/y.sock";
  // bind creates the socket file and close does not remove it, so the path stays with nobody
  // listening.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, stale.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(stale));
  SocketServer again(folder);
  EXPECT_EQ(again.Serve(board, "y"), plat::kErrorSuccess);
  again.Stop();
  std::filesystem::remove_all(pattern);
}


}  // namespace
}  // namespace zorsim
