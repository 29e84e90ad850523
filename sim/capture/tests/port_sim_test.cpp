// The USB port against the in-process simulator: both classes, register exchanges, I2C, transfers
// of every shape, time-outs, cancel and every injected fault.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "host.h"
#include "zorsim/inprocess.h"

namespace zorsim {
namespace {

using namespace std::chrono_literals;
using plat::usb::Milliseconds;
using testing::Host;

// Gives four uppercase digits with leading zeros, the form the instance ids use: 0x0130 becomes
// "0130", so the search below is for "PID_0130". A 16-bit value needs at most four digits and the
// terminator, which fits the eight characters.
std::string Hex(std::uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

TEST(PortSim, ListsEachBoardUnderItsClassWithItsIdentifiers) {
  auto sim = std::make_shared<InProcessBackend>();
  for (const char *name : {"parallel", "parallel2", "mipi", "mipi2"}) sim->Add(*FindProfile(name));
  // The listing calls below take no backend argument, so the scope has to be in place before them.
  plat::usb::BackendScope scope({sim});
  const auto first = plat::usb::ListInterfaces(plat::usb::kFirstInterfaceClass);
  const auto second = plat::usb::ListInterfaces(plat::usb::kSecondInterfaceClass);
  // Both sizes are asserted, not just expected, because the checks below index up to the second
  // entry of each list.
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(first[0].instanceId, "USB\\VID_04B4&PID_A112\\ZS09P0001");
  for (const auto &members : {first, second})
    for (const auto &m : members) {
      EXPECT_NE(m.instanceId.find("VID_" + Hex(m.vendorId)), std::string::npos) << m.instanceId;
      EXPECT_NE(m.instanceId.find("PID_" + Hex(m.productId)), std::string::npos) << m.instanceId;
    }
  EXPECT_EQ(second[1].productId, 0x0130);
  EXPECT_EQ(first[0].speed, plat::usb::Speed::kHigh);
  EXPECT_EQ(second[0].speed, plat::usb::Speed::kSuper);
}

// One board of each profile, opened through the port.
class PortBoard : public ::testing::TestWithParam<const char *> {
protected:
  // The order matters: the board joins the backend before the scope installs it, the open goes
  // through that scope, and the host works on the opened device. A failed assertion here makes the
  // test framework skip the test body, so the tests can use device and host without checking them.
  void SetUp() override {
    sim = std::make_shared<InProcessBackend>();
    board = sim->Add(*FindProfile(GetParam()));
    scope = std::make_unique<plat::usb::BackendScope>(std::vector<std::shared_ptr<plat::usb::Backend>>{sim});
    ASSERT_EQ(Open(&device), plat::kErrorSuccess);
    host = std::make_unique<Host>(*device, 2000ms);
    ASSERT_EQ(host->FindPipes(FirstClass()), plat::kErrorSuccess);
  }
  bool FirstClass() const { return board->Profile().interfaceClass == 1; }
  const plat::usb::Guid &Class() const {
    return FirstClass() ? plat::usb::kFirstInterfaceClass : plat::usb::kSecondInterfaceClass;
  }
  // Looks up entry 0 of the board's class and opens its path, giving a further handle on each
  // call. A lookup error is returned as it is and nothing is opened; the unplug test relies on
  // this to see the end-of-list code.
  plat::ErrorCode Open(std::unique_ptr<plat::usb::Device> *out) {
    plat::usb::DeviceInterface member;
    plat::ErrorCode e = plat::usb::GetInterface(Class(), 0, &member);
    return e != plat::kErrorSuccess ? e : plat::usb::OpenDevice(member.devicePath, out);
  }
  // The library's I2C read of `n` bytes from register `reg16` of device `dev`; 0 or the error bits.
  std::uint32_t I2cRead(Host &h, std::uint8_t dev, std::uint16_t reg16, std::uint32_t n,
                        std::vector<std::uint8_t> *out) {
    // The transaction runs in two rounds: the first sends the register address, the second
    // addresses the device again and reads. Each round fills the command list, writes its length,
    // then starts with 2 after the 1 that ends the setup or precedes the new list.
    EXPECT_EQ(h.Write(0x48000000, {1}), plat::kErrorSuccess);
    // A byte travels as twice its value plus 1. The device byte is the address shifted left with
    // the read bit below it, so 0x3C gives 0x78 and the word 0xF1 here, but 0x79 and the word 0xF3
    // in the second round.
    EXPECT_EQ(h.Write(0x48001000, {0x200, dev * 4u + 1}), plat::kErrorSuccess);
    // The high byte of the register number goes first: 0x3008 becomes the words 0x61 and 0x11.
    // They follow directly behind the two words written at 0x48001000, making a list of four.
    EXPECT_EQ(h.Write(0x48001008, {(reg16 >> 8) * 2u + 1, (reg16 & 0xFF) * 2u + 1}), plat::kErrorSuccess);
    EXPECT_EQ(h.Write(0x48000048, {4}), plat::kErrorSuccess);
    EXPECT_EQ(h.Write(0x48000068, {4}), plat::kErrorSuccess);
    EXPECT_EQ(h.Write(0x48000000, {2}), plat::kErrorSuccess);
    EXPECT_EQ(h.Write(0x48000000, {1}), plat::kErrorSuccess);
    std::vector<std::uint32_t> list = {0x200, dev * 4u + 3};
    // One word per byte to be read, and the last one differs in its lowest bit. For n = 2 the
    // finished list is 0x200, the device word, 0x1FE, 0x1FF, 0x300; for n = 1 only 0x1FF stands in
    // the middle.
    for (std::uint32_t i = 0; i < n; ++i) list.push_back(i + 1 == n ? 0x1FF : 0x1FE);
    list.push_back(0x300);
    EXPECT_EQ(h.Write(0x48001000, list), plat::kErrorSuccess);
    // The list length: two words in front, n for the bytes and one at the end, so 5 for a read of
    // two bytes.
    EXPECT_EQ(h.Write(0x48000048, {n + 3}), plat::kErrorSuccess);
    EXPECT_EQ(h.Write(0x48000068, {2 * n + 5}), plat::kErrorSuccess);
    EXPECT_EQ(h.Write(0x48000000, {2}), plat::kErrorSuccess);
    const std::uint32_t control = h.ReadOne(0x48000000);
    // Without bit 3 there is no data to fetch. The caller gets the error bits, such as 0x100 when
    // no device acknowledges, and its output vector keeps the old contents.
    if ((control & 8) == 0) return control & 0x700;
    std::vector<std::uint32_t> words;
    EXPECT_EQ(h.Read(0x48001810, 2 * n, &words), plat::kErrorSuccess);
    out->clear();
    // Each byte takes two words of the result and sits in the low part of the first, so for n = 2
    // the bytes come from words 0 and 2.
    for (std::uint32_t i = 0; i < n; ++i) out->push_back(static_cast<std::uint8_t>(words[2 * i]));
    return 0;
  }

  // Members are destroyed in reverse order, so the host goes before the device it refers to, and
  // the device before the scope, the board and the backend. Keep this order when adding members.
  std::shared_ptr<InProcessBackend> sim;
  std::shared_ptr<Board> board;
  std::unique_ptr<plat::usb::BackendScope> scope;
  std::unique_ptr<plat::usb::Device> device;
  std::unique_ptr<Host> host;
};

TEST_P(PortBoard, InterfaceInformationNamesThePipesOfTheClass) {
  std::vector<plat::usb::PipeInfo> pipes;
  ASSERT_EQ(plat::usb::GetPipes(*device, &pipes), plat::kErrorSuccess);
  // A first-class board has one pipe out and one in, which replies and data share. The second
  // class has four, with a separate data endpoint at index 3. The assertion protects the indexing
  // below.
  ASSERT_EQ(pipes.size(), FirstClass() ? 2u : 4u);
  EXPECT_EQ(pipes[0].endpoint, 0x01);
  EXPECT_EQ(pipes[1].endpoint, 0x81);
  EXPECT_EQ(pipes[1].maxPacketSize, 512);
  if (!FirstClass()) {
    EXPECT_EQ(pipes[3].endpoint, 0x82);
  }
  std::uint8_t descriptor[18];
  std::uint32_t got = 0;
  ASSERT_EQ(device->Control(plat::usb::kIoctlGetDeviceDescriptor, nullptr, 0, descriptor, 18, &got),
            plat::kErrorSuccess);
  EXPECT_EQ(got, 18u);
  // USB descriptors store 16-bit fields low byte first, so vendor 0x04B4 arrives as B4 at offset 8
  // and 04 at offset 9.
  EXPECT_EQ(descriptor[8] | descriptor[9] << 8, board->Profile().vendorId);
  EXPECT_EQ(descriptor[16], 3);  // serial-number string index
}

TEST_P(PortBoard, RegisterWritesAndReadsCrossInPiecesAndEchoTheirTags) {
  // Pieces of 1 and 7 bytes cut the command in the middle of its 32-bit words, so the board has to
  // collect bytes until a command is complete.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{20}, std::size_t{0}}) {
    ASSERT_EQ(host->Write(0xB0000010, {8, 16, 320, 240}, chunk), plat::kErrorSuccess);
    std::vector<std::uint32_t> window;
    ASSERT_EQ(host->Read(0xB0000010, 4, &window), plat::kErrorSuccess);
    EXPECT_EQ(window, std::vector<std::uint32_t>({8, 16, 320, 240}));
  }
  std::vector<std::uint32_t> id;
  ASSERT_EQ(host->Read(0x080000D0, 2, &id), plat::kErrorSuccess);
  // The second identifier character is the same for all four profiles, while the first is not, so
  // one expected value serves every board.
  EXPECT_EQ(id[1], static_cast<std::uint32_t>('G'));
  EXPECT_EQ(host->staleReplies, 0);
  const auto journal = board->Journal();
  ASSERT_FALSE(journal.empty());
  // The identifier read was the last command sent, so the newest journal entry must carry the tag
  // the host used last.
  EXPECT_EQ(journal.back().tag, host->readTag);
  EXPECT_EQ(journal.back().process, static_cast<int>(::getpid()));
}

TEST_P(PortBoard, I2cTransactionReachesTheSimulatedCamera) {
  const CameraDeviceProfile &camera = board->Profile().cameras.front();
  const auto [reg16, value] = camera.registers.front();
  std::vector<std::uint8_t> got;
  ASSERT_EQ(I2cRead(*host, camera.address, reg16, 2, &got), 0u);
  EXPECT_EQ(got[0], value);
  // The second byte comes from the next register in the profile's list, which shows that a longer
  // read moves on from the starting register.
  EXPECT_EQ(got[1], camera.registers[1].second);
  EXPECT_EQ(I2cRead(*host, 0x77, 0, 1, &got), 0x100u);  // nobody at 0x77
}

TEST_P(PortBoard, InjectedNoAcknowledgeShowsInTheControlRegister) {
  // Given without an address, the fault is not tied to one device, so the camera that answered
  // before now stays silent.
  board->Inject(*ParseFault("i2c-nack"));
  const CameraDeviceProfile &camera = board->Profile().cameras.front();
  std::vector<std::uint8_t> got;
  EXPECT_EQ(I2cRead(*host, camera.address, 0, 1, &got), 0x100u);
  board->Inject(*ParseFault("clear"));
  // The same read succeeds once the fault is cleared, so the failure above came from the fault and
  // not from the address.
  EXPECT_EQ(I2cRead(*host, camera.address, 0, 1, &got), 0u);
}

TEST_P(PortBoard, DataReadsEndShortAndAfterAZeroLengthPacket) {
  std::vector<std::uint8_t> buffer(8192);
  std::uint32_t got = 0;
  // 1000 bytes are one full packet of 512 and one of 488; the short one ends the read long before
  // the 8192 bytes are filled.
  board->QueueData(Transfer(1000, 1));
  ASSERT_EQ(host->ReadData(&buffer, &got), plat::kErrorSuccess);
  EXPECT_EQ(got, 1000u);
  // Exactly two packets: a read bigger than the transfer ends at the zero-length packet.
  board->QueueData(Transfer(1024, 2));
  // Queued before the first read, so a read that ran past the end of the 1024 bytes would return
  // 1034.
  board->QueueData(Transfer(10, 3));
  ASSERT_EQ(host->ReadData(&buffer, &got), plat::kErrorSuccess);
  EXPECT_EQ(got, 1024u);
  ASSERT_EQ(host->ReadData(&buffer, &got), plat::kErrorSuccess);
  EXPECT_EQ(got, 10u);
  // A read of exactly the transfer leaves the ZLP; the library's drain read sees 0 bytes.
  board->QueueData(Transfer(1024, 4));
  // The buffer's size is the size of the request, so the resize is what makes the read end exactly
  // with the transfer.
  buffer.resize(1024);
  ASSERT_EQ(host->ReadData(&buffer, &got), plat::kErrorSuccess);
  EXPECT_EQ(got, 1024u);
  buffer.resize(512);
  ASSERT_EQ(host->ReadData(&buffer, &got), plat::kErrorSuccess);
  EXPECT_EQ(got, 0u);
}

TEST_P(PortBoard, ReplyQueuedBehindDataIsFoundAfterTheDrain) {
  board->QueueData(Transfer(3000, 0xAB));
  // The request is built by hand here, so the tag counter is advanced by hand too; later reads
  // through the host then still get a fresh tag.
  const std::uint32_t tag = ++host->readTag;
  ASSERT_EQ(host->Send(EncodeBridgeRead(reg::kCameraHeight, tag, 1)), plat::kErrorSuccess);
  // A reply with one value is 24 bytes long: the tag starts at offset 12 and the value at offset
  // 20.
  std::vector<std::uint8_t> reply(24);
  std::uint32_t got = 0;
  ASSERT_EQ(plat::usb::BulkRead(*device, host->reply, reply.data(), 24, &got, 1000ms), plat::kErrorSuccess);
  if (FirstClass()) {
    // The shared endpoint gives the frame's first bytes; the drain takes the rest of it.
    EXPECT_EQ(reply[12], 0xAB);
    // The buffer must be larger than the 2976 bytes left of the frame, so that the frame's short
    // last packet ends the read and the reply behind it stays queued for the next one.
    std::vector<std::uint8_t> drain(board->Profile().maxTransferSize - 2048);
    ASSERT_EQ(host->ReadData(&drain, &got), plat::kErrorSuccess);
    EXPECT_EQ(got, 3000u - 24u);
    ASSERT_EQ(plat::usb::BulkRead(*device, host->reply, reply.data(), 24, &got, 1000ms), plat::kErrorSuccess);
  }
  EXPECT_EQ(got, 24u);
  // Only the lowest byte of the tag is compared with the whole tag, which works while the count of
  // reads is below 256.
  EXPECT_EQ(reply[12], tag);
  EXPECT_EQ(reply[20] | reply[21] << 8, static_cast<int>(board->Profile().height));
}

TEST_P(PortBoard, SilentBoardTimesOutInsteadOfHanging) {
  board->Inject(*ParseFault("silence"));
  // A second host on the same device, with a short time-out, keeps the test from waiting two
  // seconds for each request.
  Host quick(*device, 30ms);
  quick.FindPipes(FirstClass());
  std::vector<std::uint32_t> v;
  // The time-out code tells that each request ended by its time-out; a request that hung would
  // end the test at its own time limit.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(quick.Read(0x08000000, 1, &v), plat::kErrorSemTimeout);
  std::vector<std::uint8_t> buffer(512);
  // A nonzero start value shows that a timed-out read sets the count to 0 itself.
  std::uint32_t got = 7;
  EXPECT_EQ(quick.ReadData(&buffer, &got), plat::kErrorSemTimeout);
  EXPECT_EQ(got, 0u);
  // Only a lower bound is checked, 60 ms for the two requests, since a busy machine may take
  // longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * 30ms) << "each request waited its time-out";
  board->Inject(*ParseFault("clear"));
  board->QueueData(Transfer(5, 9));  // the board answers again, nothing was lost
  EXPECT_EQ(quick.ReadData(&buffer, &got), plat::kErrorSuccess);
}

TEST_P(PortBoard, CancelEndsAPendingReadFromAnotherThread) {
  // With nothing pending, cancel reports that it found no request. The loop below depends on this
  // answer: it repeats until the other thread's read is in flight and a cancel really hits it.
  EXPECT_EQ(device->Cancel(), plat::usb::kErrorNotFound);
  std::vector<std::uint8_t> buffer(4096);
  auto pending = std::async(std::launch::async, [&] {
    std::uint32_t got = 0;
    // The long time-out leaves room for the cancel to come first even on a slow machine.
    return plat::usb::BulkRead(*device, host->dataIn, buffer.data(), 4096, &got, 20s);
  });
  while (device->Cancel() != plat::kErrorSuccess) std::this_thread::yield();
  // The code tells that the cancel ended the read, not its own time-out.
  EXPECT_EQ(pending.get(), plat::kErrorOperationAborted);
  board->QueueData(Transfer(4, 1));  // the handle goes on working
  std::uint32_t got = 0;
  EXPECT_EQ(host->ReadData(&buffer, &got), plat::kErrorSuccess);
  EXPECT_EQ(got, 4u);
}

TEST_P(PortBoard, AbortPipeEndsTheRequestOnThatPipe) {
  std::vector<std::uint8_t> buffer(512);
  auto pending = std::async(std::launch::async, [&] {
    std::uint32_t got = 0;
    return plat::usb::BulkRead(*device, host->dataIn, buffer.data(), 512, &got, 20s);
  });
  // A second handle would not do: abort belongs to the handle whose request it ends.
  const std::uint32_t pipe = host->dataIn;
  std::future_status status;
  do {
    // Unlike cancel, abort also succeeds when the pipe has no request, so its result cannot tell
    // whether the read was already waiting. The loop repeats the abort until the read has ended.
    ASSERT_EQ(device->Control(plat::usb::kIoctlAbortPipe, &pipe, 4, nullptr, 0, nullptr), plat::kErrorSuccess);
    status = pending.wait_for(1ms);
  } while (status != std::future_status::ready);
  EXPECT_EQ(pending.get(), plat::kErrorOperationAborted);
}

TEST_P(PortBoard, UnplugFailsPendingAndLaterRequestsAndHidesTheBoard) {
  std::vector<std::uint8_t> buffer(512);
  auto pending = std::async(std::launch::async, [&] {
    std::uint32_t got = 0;
    return plat::usb::BulkRead(*device, host->dataIn, buffer.data(), 512, &got, 20s);
  });
  std::this_thread::sleep_for(5ms);  // usually in flight by now; either way it must fail
  board->Inject(*ParseFault("unplug"));
  EXPECT_EQ(pending.get(), plat::kErrorDeviceNotConnected);
  std::vector<std::uint32_t> v;
  EXPECT_EQ(host->Read(0x08000000, 1, &v), plat::kErrorDeviceNotConnected);
  EXPECT_TRUE(plat::usb::ListInterfaces(Class()).empty());
  std::unique_ptr<plat::usb::Device> again;
  // An unplugged board leaves the list, so looking up entry 0 already runs past its end and no
  // open is tried.
  EXPECT_EQ(Open(&again), plat::kErrorNoMoreItems);

  board->Replug();
  ASSERT_EQ(Open(&again), plat::kErrorSuccess);
  // A replugged board needs a new handle and a new host on it, and the pipes have to be found
  // again before the first register read.
  Host fresh(*again);
  ASSERT_EQ(fresh.FindPipes(FirstClass()), plat::kErrorSuccess);
  EXPECT_EQ(fresh.ReadOne(0x080000D4), static_cast<std::uint32_t>('G'));
  EXPECT_EQ(host->Read(0x08000000, 1, &v), plat::kErrorDeviceNotConnected);  // the old handle stays dead
}

TEST_P(PortBoard, UnplugAfterACountOfCommands) {
  // The two counted commands still get through; the third is the first to find the board gone.
  board->Inject(*ParseFault("unplug-after:2"));
  EXPECT_EQ(host->Write(0xB0000010, {1}), plat::kErrorSuccess);
  EXPECT_EQ(host->Write(0xB0000010, {2}), plat::kErrorSuccess);
  EXPECT_EQ(host->Write(0xB0000010, {3}), plat::kErrorDeviceNotConnected);
}

TEST_P(PortBoard, ShortWriteIsReportedAsFewerBytes) {
  board->Inject(*ParseFault("short-write:1"));
  const std::vector<std::uint8_t> command = EncodeBridgeRead(0x08000000, 1, 1);
  std::uint32_t sent = 0;
  // The call reports success although only half of the 20 bytes went out, so a caller has to
  // compare the sent count with the length it asked for.
  ASSERT_EQ(plat::usb::BulkWrite(*device, host->command, command.data(), 20, &sent), plat::kErrorSuccess);
  EXPECT_EQ(sent, 10u);
  EXPECT_EQ(host->Write(0xB0000010, {5}), plat::kErrorSuccess);  // one write only; the board resynchronises
  EXPECT_EQ(host->ReadOne(0xB0000010), 5u);
}

TEST_P(PortBoard, StaleReplyIsSkippedByItsTag) {
  // Adding 0u turns the character into an unsigned number, the type that ReadOne is compared with
  // elsewhere.
  EXPECT_EQ(host->ReadOne(0x080000D0), board->Profile().identifier[0] + 0u);
  board->Inject(*ParseFault("stale-reply:1"));
  // This register holds another character than the one read before, so an old reply taken for the
  // new one would show up as a wrong value.
  EXPECT_EQ(host->ReadOne(0x080000D4), static_cast<std::uint32_t>('G'));
  EXPECT_EQ(host->staleReplies, 1);
}

TEST_P(PortBoard, SeveralHandlesShareOneBoard) {
  std::unique_ptr<plat::usb::Device> second;
  ASSERT_EQ(Open(&second), plat::kErrorSuccess);
  Host other(*second);
  ASSERT_EQ(other.FindPipes(FirstClass()), plat::kErrorSuccess);
  // The value crosses once in each direction. 0xA5 is 0x5A with every bit inverted, so a handle
  // that still saw the old value would differ in all eight bits.
  ASSERT_EQ(host->Write(0x10000030, {0x5A}), plat::kErrorSuccess);
  EXPECT_EQ(other.ReadOne(0x10000030), 0x5Au);
  ASSERT_EQ(other.Write(0x10000030, {0xA5}), plat::kErrorSuccess);
  EXPECT_EQ(host->ReadOne(0x10000030), 0xA5u);
}

TEST_P(PortBoard, BadRequestsAreRefused) {
  std::uint8_t small[100];
  std::uint32_t got = 0;
  EXPECT_EQ(device->Control(plat::usb::kIoctlGetInterfaceInfo, nullptr, 0, small, sizeof small, &got),
            plat::kErrorInsufficientBuffer);
  EXPECT_EQ(device->Control(0x222008, nullptr, 0, nullptr, 0, &got), plat::kErrorInvalidParameter);
  // Index 9 lies beyond even the four pipes of the second class. Index 0 exists but is the
  // outgoing command pipe, so a read on it is refused as well.
  const std::uint32_t badPipe = 9, outPipe = 0;
  EXPECT_EQ(plat::usb::BulkRead(*device, badPipe, small, 10, &got), plat::kErrorInvalidParameter);
  EXPECT_EQ(plat::usb::BulkRead(*device, outPipe, small, 10, &got), plat::kErrorInvalidParameter);
  EXPECT_EQ(device->Control(plat::usb::kIoctlBulkRead, nullptr, 0, small, 10, &got), plat::kErrorInvalidParameter);
  // One byte above the profile's limit is enough for a refusal.
  std::vector<std::uint8_t> huge(board->Profile().maxTransferSize + 1);
  EXPECT_EQ(plat::usb::BulkRead(*device, host->dataIn, huge.data(), static_cast<std::uint32_t>(huge.size()), &got),
            plat::kErrorInvalidParameter);
}

TEST_P(PortBoard, DataSourceIsAskedWhenTheDataPipeRunsDry) {
  struct Later : DataSource {
    Pull Next(std::chrono::steady_clock::time_point now) override {
      ++asked;
      // An empty result carries the time at which the source wants to be asked again. The pending
      // read stays open until then instead of failing.
      if (now < ready) return {std::nullopt, ready};
      return {Transfer(700, 0x42), {}};
    }
    std::chrono::steady_clock::time_point ready = std::chrono::steady_clock::now() + 20ms;
    int asked = 0;
  };
  auto source = std::make_shared<Later>();
  board->SetDataSource(source);
  std::vector<std::uint8_t> buffer(4096);
  std::uint32_t got = 0;
  ASSERT_EQ(host->ReadData(&buffer, &got), plat::kErrorSuccess);
  EXPECT_EQ(got, 700u);
  EXPECT_EQ(buffer[0], 0x42);
  // One call came too early and got nothing, and a later one delivered the transfer.
  EXPECT_GE(source->asked, 2);
}

TEST_P(PortBoard, DataSourceSeesTheRegistersTheHostProgrammed) {
  // A source that sends only while the window is on, and tells the window's width.
  struct Window : DataSource {
    // The board holds its source through a shared pointer, so a shared pointer back to the board
    // would form a cycle and neither would be freed. The reference stays valid because the fixture
    // keeps the board.
    explicit Window(Board &b) : board(b) {}
    Pull Next(std::chrono::steady_clock::time_point now) override {
      // While the window is off the source asks to be called again in 1 ms, so it notices the
      // host's register write by polling.
      if (board.ReadUnderLock(reg::kWindowControl) != 1) return {std::nullopt, now + 1ms};
      const std::uint32_t width = board.ReadUnderLock(reg::kWindowX + 8);
      // The width goes out low byte first: 0x1E0 becomes E0 and 01, which the test puts together
      // again.
      return {Transfer{static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8)}, {}};
    }
    Board &board;
  };
  board->SetDataSource(std::make_shared<Window>(*board));
  std::vector<std::uint8_t> buffer(512);
  std::uint32_t got = 0;
  Host quick(*device, 20ms);
  ASSERT_EQ(quick.FindPipes(FirstClass()), plat::kErrorSuccess);
  EXPECT_EQ(quick.ReadData(&buffer, &got), plat::kErrorSemTimeout);
  // The width has to be written before the window is switched on, because the source may send as
  // soon as it sees the 1 and would then report the old width.
  ASSERT_EQ(host->Write(0xB0000018, {0x1E0}), plat::kErrorSuccess);
  ASSERT_EQ(host->Write(0xB0000000, {1}), plat::kErrorSuccess);
  ASSERT_EQ(host->ReadData(&buffer, &got), plat::kErrorSuccess);
  ASSERT_EQ(got, 2u);
  EXPECT_EQ(buffer[0] | buffer[1] << 8, 0x1E0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, PortBoard, ::testing::Values("parallel", "parallel2", "mipi", "mipi2"));

}  // namespace
}  // namespace zorsim
