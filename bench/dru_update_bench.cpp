// Speed of a combined-image update with verify on a simulated 16 MiB board: the whole update as the
// update dialog runs it (file read, write, read-back into a zeroed buffer, compare), against the
// stand-in library's own calls for the same bytes (open, write, close, open, read, close).
//
// The image is the largest a whole combined image may be: it must end where the board's own init
// data begins (0xFE0000, 16 MiB less 128 KiB).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "ZOR05API.h"
#include "dru/board_kind.h"
#include "dru/flash_updates.h"
#include "modsim/module_board.h"

namespace {

constexpr std::uint32_t kImageSize = 0xFE0000;

class Answers : public dru::CMessagePort {
public:
  dru::Answer Show(const dru::MessageRequest &request) override {
    ++shown;
    return request.buttons == dru::Buttons::YesNo ? dru::Answer::Yes : dru::Answer::Ok;
  }
  int shown = 0;
};

class SameFile : public dru::CFileChooser {
public:
  std::optional<std::string> ChooseFileToOpen(const std::string &, const std::string &,
                                              const std::string &) override {
    return path;
  }
  std::string path;
};

class NoWait : public dru::CWaiter {
public:
  void Wait(std::chrono::milliseconds) override {}
};

class NoProgress : public dru::CProgressPort {
public:
  void ShowPopup(unsigned) override {}
  void ClosePopup() override {}
  void EndWait() override {}
};

// A KEX-03 board (16 MiB flash) in a private state file, and an image file to write.
struct Setup {
  Setup() {
    dir = std::filesystem::temp_directory_path() / ("dru-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string state = (dir / "boards.state").string();
    std::string error;
    const auto boards = modsim::ParseBoardList("KEX-03", &error);
    modsim::ModuleBoardSet::Create(state, *boards, "KEX-03", &error);
    ::setenv("ZOR05_SIM_STATE", state.c_str(), 1);
    image.resize(kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 131 + (i >> 13));
    files.path = (dir / "image.multi").string();
    FILE *file = std::fopen(files.path.c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), file);
    std::fclose(file);
  }
  ~Setup() { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  std::vector<std::uint8_t> image;
  SameFile files;
};

void BM_CombinedUpdateWithVerify(benchmark::State &state) {
  Setup setup;
  dru::CZorUsbControl usb;
  Answers answers;
  NoWait wait;
  startup::SteadySleeper sleeper;
  // Debug mode writes the combined image whole, as one piece from address 0.
  dru::CModuleTool tool(usb, {answers, setup.files, wait, sleeper}, "DRUUpdater", setup.dir.string(), true);
  usb.SetBoard(0, 0);
  dru::g_BoardKind = 10;
  dru::g_ModelName = "KEX-03";
  NoProgress progress;
  dru::CFlashUpdates updates(tool, progress);
  for (auto _ : state) {
    if (!updates.Run(dru::UpdateButton::Multi)) state.SkipWithError("the update failed");
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kImageSize});
}
BENCHMARK(BM_CombinedUpdateWithVerify)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stand-in's calls for the same bytes. With `fresh`, the read-back goes into new zeroed memory
// each time, as an update's must: the floor of what an update can cost.
void BM_StandInCallsAlone(benchmark::State &state) {
  Setup setup;
  ZOR05API_Init();
  const bool fresh = state.range(0) != 0;
  dru::ZeroedBuffer reused(kImageSize);
  const std::uint8_t enable[4] = {0, 0, 0, 3};
  for (auto _ : state) {
    std::optional<dru::ZeroedBuffer> own;
    if (fresh) own.emplace(kImageSize);
    std::uint8_t *back = fresh ? own->data() : reused.data();
    ZOR05API_OpenEx(2, 0, 0);
    ZOR05API_SPIFpgaWrite(8, 0x99, 0x48000FFC, 4, enable);
    const int written = ZOR05API_DRUSPIBootMemUpdate(0, kImageSize, setup.image.data());
    ZOR05API_Close(2);
    ZOR05API_OpenEx(2, 0, 0);
    const int read = ZOR05API_DRUSPIBootMemRead(0, kImageSize, back);
    ZOR05API_Close(2);
    if (!written || !read) state.SkipWithError("the stand-in failed");
  }
  ZOR05API_End();
  state.SetBytesProcessed(state.iterations() * std::int64_t{kImageSize});
}
BENCHMARK(BM_StandInCallsAlone)
    ->ArgName("fresh")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
