// Fuzzes the board list of the simulated module boards (ZOR05_SIM_BOARDS).
#include <cstdlib>
#include <string_view>

#include "modsim/module_board.h"

// Parses the input as a board list; a refused list ends the run, an accepted one must keep every
// board within the limits tested below.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string error;
  const auto boards =
      modsim::ParseBoardList(std::string_view(reinterpret_cast<const char *>(data), size), &error);
  if (!boards) return 0;
  int perFamily[modsim::kFamilyCount] = {};
  for (const modsim::BoardSpec &board : *boards) {
    // The family range is tested first because family then indexes perFamily; a ninth board of one
    // family aborts.
    if (board.family < 0 || board.family >= modsim::kFamilyCount || ++perFamily[board.family] > 8 ||
        board.model.empty() || board.model.size() >= modsim::kModelNameSize || board.flashSize % 0x10000 != 0)
      std::abort();
  }
  return 0;
}
