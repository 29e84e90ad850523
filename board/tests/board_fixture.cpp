// Test fixture of the board library.
#include "board_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "device.h"

namespace zorusb::test {
namespace {

// Runs the library against simulated boards, a fake clock and a private shared-state scope for one
// test, and undoes that afterwards. SetUp installs the simulator as the back end. HookDriver can
// put HookedBackend in front of it, whose Open wraps the device it gets so that the hook sees each
// request before the board. Writes and Reads turn a board's journal into plain lists that a test
// can compare.
class HookedDevice final : public plat::usb::Device {
public:
  HookedDevice(std::unique_ptr<plat::usb::Device> inner, HookedBackend::Hook hook)
      : inner_(std::move(inner)), hook_(std::move(hook)) {}
  plat::ErrorCode Control(std::uint32_t code, const void *in, std::uint32_t inSize, void *out,
                          std::uint32_t outSize, std::uint32_t *transferred,
                          plat::usb::Milliseconds timeout) override {
    std::uint32_t dummy = 0;
    // The hook and the board get a valid pointer even when the caller passes none.
    if (transferred == nullptr) transferred = &dummy;
    if (auto answer = hook_(*inner_, code, in, inSize, out, outSize, transferred, timeout)) return *answer;
    return inner_->Control(code, in, inSize, out, outSize, transferred, timeout);
  }
  plat::ErrorCode Cancel() override { return inner_->Cancel(); }

private:
  std::unique_ptr<plat::usb::Device> inner_;
  HookedBackend::Hook hook_;
};

}  // namespace

plat::ErrorCode HookedBackend::Open(const std::string &devicePath, std::unique_ptr<plat::usb::Device> *out) {
  std::unique_ptr<plat::usb::Device> inner;
  const plat::ErrorCode error = inner_->Open(devicePath, &inner);
  // On failure *out stays untouched. On success the device gets its own copy of the hook, so state
  // captured by value is separate per opened device.
  if (error != plat::kErrorSuccess) return error;
  *out = std::make_unique<HookedDevice>(std::move(inner), hook_);
  return plat::kErrorSuccess;
}

void PrintTo(const RegisterWrite &w, std::ostream *os) {
  *os << std::hex << "0x" << w.address << "=0x" << w.value << std::dec;
}

std::vector<RegisterWrite> Writes(const zorsim::Board &board) {
  std::vector<RegisterWrite> writes;
  for (const zorsim::JournalEntry &e : board.Journal()) {
    if (e.kind != zorsim::JournalEntry::Kind::kWrite) continue;
    // A block write is split into words four bytes apart: three values at 0x100 become 0x100,
    // 0x104 and 0x108.
    for (std::size_t i = 0; i < e.values.size(); ++i)
      writes.push_back({e.address + 4 * static_cast<std::uint32_t>(i), e.values[i]});
  }
  return writes;
}

std::vector<std::uint32_t> Reads(const zorsim::Board &board) {
  std::vector<std::uint32_t> reads;
  for (const zorsim::JournalEntry &e : board.Journal()) {
    if (e.kind == zorsim::JournalEntry::Kind::kRead) reads.push_back(e.address);
  }
  return reads;
}

zorsim::BoardProfile Profile(const std::string &name) {
  auto profile = zorsim::FindProfile(name);
  EXPECT_TRUE(profile.has_value()) << name;
  return profile.value_or(zorsim::BoardProfile{});
}

void BoardTest::SetUp() {
  static std::atomic<int> counter{0};
  char dir[] = "/tmp/zorusb-test-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  runtimeDir_ = dir;
  // The process id separates test programs, the counter separates the set-ups within one, also
  // when a test calls SetUp again.
  scope_ = "test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
  ::setenv("ZORUSB20_SHARED_SCOPE", scope_.c_str(), 1);
  zorusb::testhooks::ResetProcess();
  sim_ = std::make_shared<zorsim::InProcessBackend>();
  backends_.emplace(std::vector<std::shared_ptr<plat::usb::Backend>>{sim_});
  clock_ = FakeClock{};
  clockScope_.emplace(clock_);
  plat::usb::SetDefaultTimeout(std::chrono::milliseconds(300));
}

void BoardTest::TearDown() {
  // End runs while the back end and the clock are still in place; their scopes go after it, in the
  // reverse order of SetUp.
  ZORUSB20_End();
  zorusb::testhooks::ResetProcess();
  clockScope_.reset();
  backends_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(runtimeDir_, ignored);
}

void BoardTest::HookDriver(HookedBackend::Hook hook) {
  // The old scope ends before the new one starts. sim_ stays the same object, so boards added
  // earlier are still there behind the hook.
  backends_.reset();
  backends_.emplace(std::vector<std::shared_ptr<plat::usb::Backend>>{
      std::make_shared<HookedBackend>(sim_, std::move(hook))});
}

void BoardTest::InitAndOpen(int kind) {
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  ASSERT_EQ(ZORUSB20_Open(kind), ZORUSB20_RET_NORMAL);
  for (const auto &board : sim_->Boards()) board->ClearJournal();
}

std::array<std::uint32_t, 16> BoardTest::InitAndEnumerate(int boards) {
  std::array<std::uint32_t, 16> ids{};
  // A function that returns a value cannot use ASSERT, so a failure does not stop the caller,
  // which has to check HasFailure. Entries past the count stay 0.
  EXPECT_NE(ZORUSB20_Init(), nullptr);
  int count = 0;
  EXPECT_EQ(ZORUSB20_EnumDevice(1, &count, ids.data()), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(count, boards);
  return ids;
}

}  // namespace zorusb::test
