// The per-user folder: another user can neither reach, block nor replace what one user's processes
// share, processes with different runtime folders keep their states apart, and what a gone creator
// left is removed.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/runtime_dir.h"
#include "platform/shared_memory.h"
#include "platform/shared_section.h"
#include "scoped_env.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

std::string UniqueName(const char *tag) {
  return std::string("uf-") + tag + "-" + std::to_string(::getpid()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A runtime folder of the test's own, removed afterwards.
class RuntimeBase {
public:
  RuntimeBase() {
    char base[] = "/tmp/zor-uftest-XXXXXX";
    path = ::mkdtemp(base) != nullptr ? base : "";
  }
  ~RuntimeBase() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string path;
};

// Runs `work` as the user nobody in a forked child and gives its exit status (-1 when it did not
// exit). `work` may make system calls only.
int AsNobody(const std::function<int()> &work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
    ::_exit(work());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#define NEEDS_ROOT() \
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root"

TEST(UserFolder, AnotherUserCanNeitherReachNorReplaceAnObject) {
  NEEDS_ROOT();
  RuntimeBase base;
  ASSERT_FALSE(base.path.empty());
  const ScopedEnv xdg("XDG_RUNTIME_DIR", base.path);
  ASSERT_EQ(::chmod(base.path.c_str(), 0755), 0);  // the runtime folder itself may be open

  const std::string mapName = UniqueName("map"), sectionName = UniqueName("sec");
  plat::NamedMapping mapping;
  ASSERT_EQ(mapping.Create(mapName, 4096), plat::kErrorSuccess);
  mapping.Data()[0] = 0x5A;
  plat::SharedSection section;
  ASSERT_EQ(section.Attach(sectionName, 4096), plat::kErrorSuccess);
  static_cast<unsigned char *>(section.Data())[0] = 0xA5;

  const std::string dir = plat::UserRuntimeDir();
  ASSERT_EQ(dir, base.path + "/zor");
  const std::string objects[] = {plat::MappingPath(mapName), dir + "/" + sectionName + ".section",
                                 dir + "/" + sectionName + ".lock"};
  const std::string planted = dir + "/" + UniqueName("planted") + ".map";
  const int status = AsNobody([&] {
    int step = 1;
    for (const std::string &object : objects) {
      if (::open(object.c_str(), O_RDONLY) >= 0 || errno != EACCES) return step;
      if (::unlink(object.c_str()) == 0 || ::rename(object.c_str(), "/tmp/x") == 0) return step + 1;
      step += 2;
    }
    if (::open(planted.c_str(), O_RDWR | O_CREAT, 0666) >= 0 || errno != EACCES) return step;
    return 0;
  });
  EXPECT_EQ(status, 0) << "a step the other user got through";

  plat::NamedMapping reader;
  ASSERT_EQ(reader.Open(mapName, plat::NamedMapping::Access::ReadOnly), plat::kErrorSuccess);
  EXPECT_EQ(reader.Data()[0], 0x5A);
  plat::SharedSection again;
  ASSERT_EQ(again.Attach(sectionName, 4096), plat::kErrorSuccess);
  EXPECT_EQ(static_cast<unsigned char *>(again.Data())[0], 0xA5);
}

TEST(UserFolder, NamesAnotherUserTookFirstBlockNothing) {
  NEEDS_ROOT();
  RuntimeBase base;
  ASSERT_FALSE(base.path.empty());
  ASSERT_EQ(::chmod(base.path.c_str(), 0777), 0);  // like /tmp: anyone may create names in it
  const ScopedEnv xdg("XDG_RUNTIME_DIR", base.path);

  // Another user creates, first, the shared-memory names of a section and a mapping (as a
  // name-based scheme in a common folder would use them) and folders where ours might go.
  const std::string mapName = UniqueName("map"), sectionName = UniqueName("sec");
  const std::string uid = std::to_string(::geteuid());
  const std::vector<std::string> squats = {"/dev/shm/zor-" + uid + "-section-" + sectionName,
                                           "/dev/shm/zor-" + uid + "-" + mapName};
  const std::string takenFolder = base.path + "/taken", linkedFolder = base.path + "/linked",
                    freeFolder = base.path + "/free";
  const int status = AsNobody([&] {
    for (const std::string &squat : squats) {
      const int fd = ::open(squat.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
      if (fd < 0) return 1;
      ::close(fd);
    }
    if (::mkdir(takenFolder.c_str(), 0777) != 0 || ::symlink("/tmp", linkedFolder.c_str()) != 0) return 2;
    return 0;
  });
  ASSERT_EQ(status, 0);

  EXPECT_EQ(plat::detail::FirstPrivateFolder({takenFolder, linkedFolder, freeFolder}), freeFolder);
  struct stat st {};
  ASSERT_EQ(::lstat(freeFolder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  plat::SharedSection section;
  EXPECT_EQ(section.Attach(sectionName, 4096), plat::kErrorSuccess);
  EXPECT_TRUE(section.WasFirst());
  plat::NamedMapping mapping;
  EXPECT_EQ(mapping.Create(mapName, 4096), plat::kErrorSuccess);
  EXPECT_FALSE(mapping.AlreadyExisted());
  for (const std::string &squat : squats) ::unlink(squat.c_str());
}

TEST(UserFolder, ProcessesWithDifferentRuntimeFoldersKeepTheirStatesApart) {
  RuntimeBase one, other;
  const std::string name = UniqueName("apart");
  std::optional<ScopedEnv> xdg;
  xdg.emplace("XDG_RUNTIME_DIR", one.path);
  ChildProcess first({ZOR_TEST_CHILD, "section", name, "5"});
  ASSERT_EQ(first.ReadLine(), "first 0");
  ASSERT_EQ(first.ReadLine(), "stored");

  xdg.emplace("XDG_RUNTIME_DIR", other.path);
  ChildProcess elsewhere({ZOR_TEST_CHILD, "section", name, "6"});
  EXPECT_EQ(elsewhere.ReadLine(), "first 0") << "a state of its own";
  ASSERT_EQ(elsewhere.ReadLine(), "stored");

  xdg.emplace("XDG_RUNTIME_DIR", one.path);
  ChildProcess second({ZOR_TEST_CHILD, "section", name, "7"});
  EXPECT_EQ(second.ReadLine(), "joined 5") << "the state of its folder, untouched by the other";
  ASSERT_EQ(second.ReadLine(), "stored");
  for (ChildProcess *c : {&first, &elsewhere, &second}) {
    c->CloseStdin();
    EXPECT_EQ(c->Wait(), 0);
  }
}

TEST(UserFolder, MappingsOfAGoneCreatorAreRemovedByTheNextCreation) {
  RuntimeBase base;
  const ScopedEnv xdg("XDG_RUNTIME_DIR", base.path);
  const std::string left = UniqueName("left");
  {
    ChildProcess creator({ZOR_TEST_CHILD, "create-mapping", left, "65536"});
    ASSERT_EQ(creator.ReadLine(), "created");
    creator.Kill();  // ends without closing anything
  }
  ASSERT_TRUE(fs::exists(plat::MappingPath(left)));
  plat::NamedMapping reader;
  EXPECT_EQ(reader.Open(left, plat::NamedMapping::Access::ReadOnly), plat::kErrorFileNotFound)
      << "the name went with its creator";
  EXPECT_EQ(plat::NamedMapping::SizeOf(left), 0u);

  plat::NamedMapping other;
  ASSERT_EQ(other.Create(UniqueName("other"), 4096), plat::kErrorSuccess);
  EXPECT_FALSE(fs::exists(plat::MappingPath(left))) << "its memory is given back";
}

TEST(UserFolder, AProgramStartingWithoutMappingsOfItsOwnRemovesThoseOfAGoneCreator) {
  RuntimeBase base;
  const ScopedEnv xdg("XDG_RUNTIME_DIR", base.path);
  const std::string left = UniqueName("left");
  {
    ChildProcess creator({ZOR_TEST_CHILD, "create-mapping", left, "65536"});
    ASSERT_EQ(creator.ReadLine(), "created");
    creator.Kill();
  }
  ASSERT_TRUE(fs::exists(plat::MappingPath(left)));
  plat::SharedSection section;  // as the board library's start does
  ASSERT_EQ(section.Attach(UniqueName("sec"), 64), plat::kErrorSuccess);
  EXPECT_FALSE(fs::exists(plat::MappingPath(left)));
}

}  // namespace
