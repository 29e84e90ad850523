// Bulk reads of monitoring frames from the simulated board, through zorsim's socket and in
// process, against a plain Unix-socket copy of the same bytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/usb_port.h"
#include "simframes/frame_block.h"
#include "zorsim/bridge.h"
#include "zorsim/inprocess.h"
#include "zorsim/server.h"

namespace {

using namespace std::chrono_literals;

// A VGA UYVY camera on the second class (data on its own pipe), fast enough that a frame is
// always waiting in the ring: the reads, not the camera, set the pace.
zorsim::BoardProfile BenchProfile() {
  // The found profile is copied, so the size and rate set below stay in this benchmark's board.
  zorsim::BoardProfile profile = *zorsim::FindProfile("parallel2");
  profile.width = 640;
  profile.height = 480;
  profile.frameRate = 1e6;
  return profile;
}

// Opens the first board the port lists and starts monitoring with a ring of 16 slots.
std::unique_ptr<plat::usb::Device> StartMonitoring(std::uint32_t *dataPipe) {
  // Returns null on any failed step, and the device opened so far is then released by its
  // unique_ptr. Both callers keep a BackendScope alive around this call and the use of the device.
  plat::usb::DeviceInterface member;
  std::unique_ptr<plat::usb::Device> device;
  if (plat::usb::GetInterface(plat::usb::kSecondInterfaceClass, 0, &member) != plat::kErrorSuccess ||
      plat::usb::OpenDevice(member.devicePath, &device) != plat::kErrorSuccess)
    return nullptr;
  std::vector<plat::usb::PipeInfo> pipes;
  if (plat::usb::GetPipes(*device, &pipes) != plat::kErrorSuccess) return nullptr;
  // What is kept is the position in the pipe list, not the endpoint address. In USB addresses the
  // top bit marks the direction, so 0x01 carries data to the board and 0x82 from it. With no
  // match, command stays 0 and *dataPipe keeps the caller's value.
  std::uint32_t command = 0;
  for (std::uint32_t i = 0; i < pipes.size(); ++i) {
    if (pipes[i].endpoint == 0x01) command = i;
    if (pipes[i].endpoint == 0x82) *dataPipe = i;
  }
  std::uint32_t tag = 0;
  // The writes go out one by one in this order, with tags 1 to 5, and the first failure ends the
  // setup. The slot count sits in the top byte: 16u << 24 is 0x10000000.
  for (auto [address, value] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x08000024, 0},
                                                                                    {0x70000204, 16u << 24},
                                                                                    {0xA0000000, 1},
                                                                                    {0x60000000, 0x110001},
                                                                                    {0xB0000000, 1}}) {
    const std::vector<std::uint8_t> bytes = zorsim::EncodeBridgeWrite(address, ++tag, std::vector{value});
    std::uint32_t sent = 0;
    if (plat::usb::BulkWrite(*device, command, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                             &sent) != plat::kErrorSuccess)
      return nullptr;
  }
  return device;
}

// One iteration is one bulk read and counts as one item. The 4 MiB buffer (4194304 bytes) leaves
// ample room for a 640 x 480 picture of 2 bytes per pixel, 614400 bytes. A read no longer than the
// block header brought no picture and ends the run as an error.
void ReadFrames(benchmark::State &state, plat::usb::Device &device, std::uint32_t dataPipe) {
  std::vector<std::uint8_t> buffer(4 << 20);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    std::uint32_t got = 0;
    if (plat::usb::BulkRead(device, dataPipe, buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                            &got) != plat::kErrorSuccess ||
        got <= zorsim::kBlockHeaderSize) {
      state.SkipWithError("frame read failed");
      return;
    }
    bytes += got;
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations());
}

// The inner block sets the order of teardown: the device closes first, then the backend scope
// ends, the server stops, and only then is its folder removed.
void BM_SimulatorFramesOverSocket(benchmark::State &state) {
  char folder[] = "/tmp/zor-simframes-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  {
    zorsim::SocketServer server(folder);
    auto board = std::make_shared<zorsim::Board>(BenchProfile());
    if (server.Serve(board, "bench") != plat::kErrorSuccess) {
      state.SkipWithError("cannot serve the board");
    } else {
      plat::usb::BackendScope scope({plat::usb::MakeSimulatorBackend(folder)});
      std::uint32_t dataPipe = 0;
      if (std::unique_ptr<plat::usb::Device> device = StartMonitoring(&dataPipe)) {
        ReadFrames(state, *device, dataPipe);
      } else {
        state.SkipWithError("cannot start monitoring");
      }
    }
    server.Stop();
  }
  std::filesystem::remove_all(folder);
}
// Wall-clock time is used because this thread's CPU time would leave out its waits for data.
BENCHMARK(BM_SimulatorFramesOverSocket)->UseRealTime();

void BM_SimulatorFramesInProcess(benchmark::State &state) {
  auto sim = std::make_shared<zorsim::InProcessBackend>();
  sim->Add(BenchProfile());
  plat::usb::BackendScope scope({sim});
  std::uint32_t dataPipe = 0;
  if (std::unique_ptr<plat::usb::Device> device = StartMonitoring(&dataPipe)) {
    ReadFrames(state, *device, dataPipe);
  } else {
    state.SkipWithError("cannot start monitoring");
  }
}
BENCHMARK(BM_SimulatorFramesInProcess)->UseRealTime();

// The same frame blocks written by one thread into a Unix stream socket and read by another.
void BM_PlainSocketCopy(benchmark::State &state) {
  // The block is built once before timing, so only the transfer is measured.
  zorsim::MonitorSetup setup;
  setup.cameraWidth = 640;
  setup.cameraHeight = 480;
  const zorsim::FrameBlockWriter writer(setup);
  std::vector<std::uint8_t> block(writer.BlockBytes());
  writer.WriteFrame(0, 0, block);

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  // The thread borrows block and ends by reference, so it must be joined before they go. A send
  // may take only part of the block, hence the running offset. MSG_NOSIGNAL turns a closed reader
  // into an error return instead of a SIGPIPE that would end the process.
  std::thread sender([&] {
    for (;;) {
      for (std::size_t at = 0; at < block.size();) {
        const ssize_t n = send(ends[1], block.data() + at, block.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;  // the reader closed its end
        at += static_cast<std::size_t>(n);
      }
    }
  });
  std::vector<std::uint8_t> buffer(block.size());
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // A stream socket keeps no block boundaries, so short reads are added up until one whole block
    // has arrived.
    for (std::size_t at = 0; at < buffer.size();) {
      const ssize_t n = recv(ends[0], buffer.data() + at, buffer.size() - at, 0);
      if (n <= 0) {
        state.SkipWithError("socket read failed");
        break;
      }
      at += static_cast<std::size_t>(n);
    }
    bytes += static_cast<std::int64_t>(buffer.size());
  }
  // Shutting down the reading end releases a sender blocked in send, so the join can finish. The
  // sender's own descriptor is closed only after the join, as the thread uses it until then.
  shutdown(ends[0], SHUT_RDWR);
  close(ends[0]);
  sender.join();
  close(ends[1]);
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainSocketCopy)->UseRealTime();

}  // namespace

// This defines main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
