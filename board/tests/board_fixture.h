// Test fixture: a fresh library state per test, simulated boards in this process, a clock that does
// not wait, and helpers to read a board's register journal.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ZORUSB20.h"
#include "clock.h"
#include "platform/usb_port.h"
#include "zorsim/board.h"
#include "zorsim/inprocess.h"
#include "zorsim/profile.h"

namespace zorusb::test {

// Sleeps add up instead of passing.
class FakeClock final : public Clock {
public:
  void Sleep(Duration d) override {
    slept += d;
    now += d;
  }
  TimePoint Now() override { return now; }
  Duration slept{0};
  TimePoint now{};
};

// Lets a test change what the driver answers: `hook` sees every request first and may answer it
// itself (return a code) or let the board answer (return nullopt).
class HookedBackend final : public plat::usb::Backend {
public:
  using Hook = std::function<std::optional<plat::ErrorCode>(
      plat::usb::Device &board, std::uint32_t code, const void *in, std::uint32_t inSize, void *out,
      std::uint32_t outSize, std::uint32_t *transferred, plat::usb::Milliseconds timeout)>;
  HookedBackend(std::shared_ptr<plat::usb::Backend> inner, Hook hook)
      : inner_(std::move(inner)), hook_(std::move(hook)) {}
  void List(const plat::usb::Guid &interfaceClass, std::vector<plat::usb::DeviceInterface> *out) override {
    inner_->List(interfaceClass, out);
  }
  plat::ErrorCode Open(const std::string &devicePath, std::unique_ptr<plat::usb::Device> *out) override;

private:
  std::shared_ptr<plat::usb::Backend> inner_;
  Hook hook_;
};

struct RegisterWrite {
  std::uint32_t address;
  std::uint32_t value;
  friend bool operator==(const RegisterWrite &, const RegisterWrite &) = default;
};
void PrintTo(const RegisterWrite &w, std::ostream *os);

// The single-word writes and the reads (addresses) a board executed, in order.
std::vector<RegisterWrite> Writes(const zorsim::Board &board);
std::vector<std::uint32_t> Reads(const zorsim::Board &board);

zorsim::BoardProfile Profile(const std::string &name);

// One library per test: its own shared-state scope and runtime folder, simulated boards of this
// process only, no real waits, short driver time-outs.
class BoardTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  std::shared_ptr<zorsim::Board> AddBoard(const zorsim::BoardProfile &profile) { return sim_->Add(profile); }
  std::shared_ptr<zorsim::Board> AddBoard(const std::string &name) { return AddBoard(Profile(name)); }
  // Replaces the port's back ends by the simulator behind `hook`.
  void HookDriver(HookedBackend::Hook hook);
  // Init and Open(kind) on the first board, which must succeed; the journal starts empty after.
  void InitAndOpen(int kind);
  // Init and an enumeration, which must count `boards`; the ids it gave, for ZORUSB20_DeviceSelect.
  std::array<std::uint32_t, 16> InitAndEnumerate(int boards);

  std::string runtimeDir_;
  std::string scope_;
  std::shared_ptr<zorsim::InProcessBackend> sim_;
  std::optional<plat::usb::BackendScope> backends_;
  FakeClock clock_;
  std::optional<ClockScope> clockScope_;
};

}  // namespace zorusb::test
