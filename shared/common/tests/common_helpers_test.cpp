// Tests of the shared memory helpers and their failure texts.
#include "common/common_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Checks what the helpers for named shared memory return (1 or -1), what state they leave the
// mapping object in, and which text they show. The tests hand a RecordingBoxes to the helpers, or
// install it as the default port, so that failure texts collect in a vector and can be compared
// whole, in order and number. Two more tests check the arithmetic for the padding and size of
// 24-bit bitmap rows.
class RecordingBoxes final : public CMessageBoxPort {
public:
  void ShowExclamation(const std::string &text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// A mapping name of this test process alone.
std::string UniqueName(const char *what) {
  // `what` keeps the tests of one process apart, since they all share its process id.
  return std::string("HelperTest-") + what + "-" + std::to_string(::getpid());
}

using Access = plat::NamedMapping::Access;

TEST(SharedMemoryHelpers, CreateThenOpenReadOnlySeesTheBytes) {
  RecordingBoxes boxes;
  const std::string name = UniqueName("create");
  plat::NamedMapping created;
  ASSERT_EQ(CreateSharedMemory(created, 4096, name, boxes), 1);
  EXPECT_EQ(created.Size(), 4096u);
  // The last byte stands for the far end of the mapping: it must be reachable and read 0 before
  // anything is written.
  EXPECT_EQ(created.Data()[4095], 0);
  created.Data()[10] = 0x5A;

  plat::NamedMapping reader;
  ASSERT_EQ(OpenSharedMemory(Access::ReadOnly, reader, name, boxes), 1);
  EXPECT_EQ(reader.Size(), 4096u);
  EXPECT_EQ(reader.Data()[10], 0x5A);
  EXPECT_FALSE(reader.Writable());
  EXPECT_TRUE(boxes.texts.empty());
}

TEST(SharedMemoryHelpers, CreatingAnExistingMappingOpensIt) {
  RecordingBoxes boxes;
  const std::string name = UniqueName("twice");
  // `first` has to stay open during the second create, because a name disappears with its creator
  // and the second call would then make a new mapping.
  plat::NamedMapping first, second;
  ASSERT_EQ(CreateSharedMemory(first, 8192, name, boxes), 1);
  first.Data()[0] = 7;
  // Same size or smaller: the existing mapping, with its own size.
  ASSERT_EQ(CreateSharedMemory(second, 4096, name, boxes), 1);
  EXPECT_TRUE(second.AlreadyExisted());
  EXPECT_EQ(second.Size(), 8192u);
  EXPECT_EQ(second.Data()[0], 7);
  EXPECT_TRUE(boxes.texts.empty());
}

TEST(SharedMemoryHelpers, ExistingMappingTooSmallIsReportedNotUsed) {
  RecordingBoxes boxes;
  const std::string name = UniqueName("small");
  plat::NamedMapping first, second;
  ASSERT_EQ(CreateSharedMemory(first, 4096, name, boxes), 1);
  // 1 << 20 asks for 1048576 bytes where the name holds 4096, so the call fails and leaves
  // `second` closed.
  EXPECT_EQ(CreateSharedMemory(second, 1 << 20, name, boxes), -1);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"A shared memory was not securable."});
  // The creator's mapping is untouched.
  EXPECT_TRUE(first.IsOpen());
  // Looking the size up by name shows that the failed create neither removed nor resized the
  // mapping.
  EXPECT_EQ(plat::NamedMapping::SizeOf(name), 4096u);
}

TEST(SharedMemoryHelpers, FailuresShowTheirFixedTexts) {
  RecordingBoxes boxes;
  plat::NamedMapping m;
  EXPECT_EQ(OpenSharedMemory(Access::ReadOnly, m, UniqueName("absent"), boxes), -1);
  EXPECT_EQ(CreateSharedMemory(m, 0, UniqueName("zero"), boxes), -1);
  EXPECT_EQ(CreateSharedMemory(m, -5, UniqueName("negative"), boxes), -1);
  EXPECT_EQ(CreateSharedMemory(m, 16, "", boxes), -1);
  // One text per failure, in call order: the open has its own wording, the three creates (size 0,
  // size -5, empty name) share another.
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{
                             "The shared memory is not secured.", "A shared memory was not securable.",
                             "A shared memory was not securable.", "A shared memory was not securable."}));
  EXPECT_FALSE(m.IsOpen());
}

TEST(SharedMemoryHelpers, NameGoesWithItsCreator) {
  RecordingBoxes boxes;
  const std::string name = UniqueName("owner");
  {
    // The inner scope destroys the creator, and the name with it, before the reader tries to open
    // it.
    plat::NamedMapping created;
    ASSERT_EQ(CreateSharedMemory(created, 4096, name, boxes), 1);
  }
  plat::NamedMapping reader;
  EXPECT_EQ(OpenSharedMemory(Access::ReadOnly, reader, name, boxes), -1);
}

TEST(SharedMemoryHelpers, DefaultPortIsReplaceable) {
  RecordingBoxes boxes;
  SetDefaultMessageBoxes(&boxes);
  plat::NamedMapping m;
  // An ASSERT here would return on failure and skip the reset below, leaving the default port
  // pointing at a dead local.
  EXPECT_EQ(OpenSharedMemory(Access::ReadWrite, m, UniqueName("default")), -1);
  SetDefaultMessageBoxes(nullptr);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"The shared memory is not secured."});
  EXPECT_NE(&DefaultMessageBoxes(), &boxes);
}

TEST(DibRowPadding, WidthModFour) {
  // As 3w + w = 4w, the padding equals width mod 4: 641 gives 1923 bytes, and 1 more makes 1924.
  const std::pair<unsigned, int> cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 0}, {641, 1}, {0, 0}, {640, 0}};
  for (const auto &[width, padding] : cases) {
    EXPECT_EQ(DibRowPadding(width), padding) << width;
    EXPECT_EQ((3 * width + padding) % 4, 0u) << width;
  }
}

TEST(DibImageSize, ZoomedPixelBytes) {
  // The zoom applies to both sides: 320 x 240 x 3 = 230400.
  EXPECT_EQ(DibImageSize(640, 480, 0.5), 230400);
  // A row of 3 pixels is 9 bytes padded to 12, and two rows make 24.
  EXPECT_EQ(DibImageSize(3, 2, 1), 24);
  EXPECT_EQ(DibImageSize(641, 1, 1), 641 * 3 + 1);
}

TEST(SharedMemoryHelpers, CreatedViewIsClearedEvenWhenTheMappingExisted) {
  RecordingBoxes boxes;
  const std::string name = UniqueName("view");
  plat::NamedMapping first;
  ASSERT_EQ(CreateSharedMemory(first, 8192, name, boxes), 1);
  std::fill(first.Data(), first.Data() + 8192, 0xEE);

  plat::NamedMapping second;
  // Unlike CreateSharedMemory, which keeps the bytes of an existing mapping, the view call zeroes
  // the part asked for, as seen here through `first`.
  ASSERT_EQ(CreateSharedMemoryView(second, 4096, name, boxes), 1);
  EXPECT_EQ(first.Data()[0], 0);
  EXPECT_EQ(first.Data()[4095], 0);
  EXPECT_EQ(first.Data()[4096], 0xEE);  // only the asked bytes are cleared
  EXPECT_TRUE(boxes.texts.empty());
}

TEST(SharedMemoryHelpers, ViewOfAClosedMappingIsReportedAndClosed) {
  RecordingBoxes boxes;
  plat::NamedMapping closed;
  EXPECT_EQ(CheckSharedMemoryView(closed, boxes), -1);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Mapping of a shared memory went wrong."});
  plat::NamedMapping open;
  ASSERT_EQ(CreateSharedMemory(open, 64, UniqueName("check"), boxes), 1);
  EXPECT_EQ(CheckSharedMemoryView(open, boxes), 1);
}

}  // namespace
