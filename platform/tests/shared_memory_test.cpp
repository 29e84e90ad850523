// Named mappings: creation, opening, sizes, access and bounded copies.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"
#include "platform/runtime_dir.h"
#include "platform/shared_memory.h"

namespace {

// Exercises plat::NamedMapping and plat::MappingReader on real files: one object creates a
// mapping, others open it by name, and the tests compare bytes, sizes and result codes. A name can
// be opened only while a creator holds it, so the order in which objects are created, closed and
// destroyed decides what a later open finds. Copies are cut at the end of the mapping and report
// the bytes moved. The process id in each name keeps parallel runs apart, and the tag does so for
// the tests of one run.
std::string UniqueName(const char *tag) {
  return std::string("test-") + tag + "-" + std::to_string(::getpid());
}

TEST(NamedMapping, CreateOpenAndShareBytes) {
  const std::string name = UniqueName("share");
  plat::NamedMapping creator;
  ASSERT_EQ(creator.Create(name, 4096), plat::kErrorSuccess);
  EXPECT_FALSE(creator.AlreadyExisted());
  EXPECT_EQ(creator.Size(), 4096u);
  EXPECT_EQ(creator.Data()[4095], 0);  // zero-filled
  creator.Data()[10] = 0xAB;

  plat::NamedMapping reader;
  ASSERT_EQ(reader.Open(name, plat::NamedMapping::Access::ReadOnly), plat::kErrorSuccess);
  EXPECT_EQ(reader.Size(), 4096u);
  EXPECT_EQ(reader.Data()[10], 0xAB);
  EXPECT_FALSE(reader.Writable());
  const uint8_t byte = 1;
  EXPECT_EQ(reader.Write(0, &byte, 1), 0u);  // read-only views refuse writes
  EXPECT_EQ(plat::NamedMapping::SizeOf(name), 4096u);
}

TEST(NamedMapping, ExistingMappingIsOpenedWithItsRealSize) {
  const std::string name = UniqueName("exists");
  plat::NamedMapping first;
  ASSERT_EQ(first.Create(name, 8192), plat::kErrorSuccess);
  plat::NamedMapping second;
  // The mapping already holds 8192 bytes, so the 100 asked for here has no effect. A caller has to
  // go by Size(), not by the size it requested.
  ASSERT_EQ(second.Create(name, 100), plat::kErrorSuccess);
  EXPECT_TRUE(second.AlreadyExisted());
  EXPECT_EQ(second.Size(), 8192u);
}

TEST(NamedMapping, IsAPrivateFileInTheUsersFolder) {
  const std::string name = UniqueName("mode");
  plat::NamedMapping m;
  ASSERT_EQ(m.Create(name, 64), plat::kErrorSuccess);
  EXPECT_EQ(plat::MappingPath(name), plat::UserRuntimeDir() + "/" + name + ".map");
  // A slash in a name becomes an underscore, so the file still lies directly in the user's folder.
  EXPECT_EQ(plat::MappingPath("a/b"), plat::UserRuntimeDir() + "/a_b.map");
  struct stat st {};
  // lstat does not follow links, so the check for a regular file below also rules out a symbolic
  // link.
  ASSERT_EQ(::lstat(plat::MappingPath(name).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 64);
  m.Close();
  EXPECT_NE(::lstat(plat::MappingPath(name).c_str(), &st), 0) << "the creator's close removes it";
}

TEST(NamedMapping, OpeningAMissingMappingFails) {
  plat::NamedMapping m;
  EXPECT_EQ(m.Open(UniqueName("absent"), plat::NamedMapping::Access::ReadOnly), plat::kErrorFileNotFound);
  EXPECT_FALSE(m.IsOpen());
  EXPECT_EQ(m.Create(UniqueName("zero"), 0), plat::kErrorInvalidParameter);
}

TEST(NamedMapping, CopiesStopAtTheEnd) {
  plat::NamedMapping m;
  ASSERT_EQ(m.Create(UniqueName("bounds"), 16), plat::kErrorSuccess);
  const uint8_t in[32] = {1, 2, 3};
  // Offset 10 of 16 leaves room for 6 bytes, so 6 of the 32 are copied. A short copy shows only in
  // the returned count.
  EXPECT_EQ(m.Write(10, in, sizeof in), 6u);
  uint8_t out[32] = {};
  EXPECT_EQ(m.Read(14, out, sizeof out), 2u);
  EXPECT_EQ(m.Read(16, out, 1), 0u);
  // The sum of offset and length would wrap here, SIZE_MAX + 1 giving 0, and so pass a plain
  // comparison with the size.
  EXPECT_EQ(m.Read(SIZE_MAX, out, 1), 0u);
  // An empty copy may come without a buffer (a hand-over that announces 0 bytes).
  EXPECT_EQ(m.Read(0, nullptr, 0), 0u);
  EXPECT_EQ(m.Write(0, nullptr, 0), 0u);
}

// The reader through the file sees what the creator's view holds now, stops at the end, and finds
// no mapping where a view finds none.
TEST(MappingReader, ReadsTheBytesOfTheViewNowAndStopsAtTheEnd) {
  const std::string name = UniqueName("reader");
  plat::MappingReader reader;
  // A failed open leaves the reader closed but usable: the same object opens the mapping below,
  // once it exists.
  EXPECT_EQ(reader.Open(name), plat::kErrorFileNotFound);
  EXPECT_FALSE(reader.IsOpen());
  plat::NamedMapping creator;
  ASSERT_EQ(creator.Create(name, 8192), plat::kErrorSuccess);
  ASSERT_EQ(reader.Open(name), plat::kErrorSuccess);
  EXPECT_EQ(reader.Size(), 8192u);
  creator.Data()[5000] = 0x5A;
  creator.Data()[8191] = 0xA5;
  std::uint8_t out[16] = {};
  EXPECT_EQ(reader.Read(5000, out, 1), 1u);
  EXPECT_EQ(out[0], 0x5A);
  // Only the bytes at 8190 and 8191 are left, so 2 of 16 are read and the last one, 0xA5, lands in
  // out[1].
  EXPECT_EQ(reader.Read(8190, out, sizeof out), 2u);
  EXPECT_EQ(out[1], 0xA5);
  EXPECT_EQ(reader.Read(8192, out, 1), 0u);
  EXPECT_EQ(reader.Read(SIZE_MAX, out, 1), 0u);
  reader.Close();
  EXPECT_EQ(reader.Read(0, out, 1), 0u);
}

TEST(NamedMapping, CreatorClosingRemovesTheNameButReadersKeepTheirView) {
  const std::string name = UniqueName("owner");
  auto creator = std::make_unique<plat::NamedMapping>();
  ASSERT_EQ(creator->Create(name, 64), plat::kErrorSuccess);
  creator->Data()[0] = 7;
  plat::NamedMapping reader;
  ASSERT_EQ(reader.Open(name, plat::NamedMapping::Access::ReadWrite), plat::kErrorSuccess);
  // Ends the creator while the reader is still open. The name goes, but the reader's mapped bytes
  // stay valid until it unmaps them.
  creator.reset();
  EXPECT_EQ(reader.Data()[0], 7);
  plat::NamedMapping late;
  EXPECT_EQ(late.Open(name, plat::NamedMapping::Access::ReadOnly), plat::kErrorFileNotFound);
}

// A program started again while its previous run still ends creates its mappings as "existing":
// the previous run's close must not take the names from under it.
TEST(NamedMapping, TheNameStaysUntilItsLastCreatorCloses) {
  const std::string name = UniqueName("creators");
  auto first = std::make_unique<plat::NamedMapping>();
  ASSERT_EQ(first->Create(name, 64), plat::kErrorSuccess);
  auto second = std::make_unique<plat::NamedMapping>();
  ASSERT_EQ(second->Create(name, 64), plat::kErrorSuccess);
  ASSERT_TRUE(second->AlreadyExisted());
  second->Data()[1] = 9;
  first.reset();
  plat::NamedMapping reader;
  ASSERT_EQ(reader.Open(name, plat::NamedMapping::Access::ReadOnly), plat::kErrorSuccess);
  EXPECT_EQ(reader.Data()[1], 9);
  // The second object found the mapping already there, yet it counts as a creator too, so the name
  // goes only now.
  second.reset();
  plat::NamedMapping late;
  EXPECT_EQ(late.Open(name, plat::NamedMapping::Access::ReadOnly), plat::kErrorFileNotFound);
}

TEST(NamedMapping, MappingOfACrashedCreatorIsReplaced) {
  const std::string name = UniqueName("crash");
  {
    ChildProcess child({ZOR_TEST_CHILD, "create-mapping", name, "4096"});
    ASSERT_EQ(child.ReadLine(), "created");
    plat::NamedMapping whileAlive;  // its creator still lives: this is the existing mapping
    ASSERT_EQ(whileAlive.Create(name, 8192), plat::kErrorSuccess);
    EXPECT_TRUE(whileAlive.AlreadyExisted());
    EXPECT_EQ(whileAlive.Size(), 4096u);
    child.Kill();
  }
  plat::NamedMapping m;
  // By now the child has been killed and whileAlive was destroyed at the end of the block. Getting
  // 8192 bytes shows that this is a new mapping, as an existing one would have kept its 4096.
  ASSERT_EQ(m.Create(name, 8192), plat::kErrorSuccess);
  EXPECT_FALSE(m.AlreadyExisted());
  EXPECT_EQ(m.Size(), 8192u);
}

}  // namespace
