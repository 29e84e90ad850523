// The per-user folder: another user can neither reach, block nor replace what one user's processes
// share, processes with different runtime folders keep their states apart, and what a gone creator
// left is removed.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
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
#include "needs_set_up.h"
#include "platform/instance_lock.h"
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

// Runs `work` as the user `uid` in a forked child and gives its exit status (-1 when it did not
// exit). `work` may make system calls only.
int AsUser(uid_t uid, const std::function<int()> &work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(100);
    ::_exit(work());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int AsNobody(const std::function<int()> &work) { return AsUser(kNobody, work); }

// Acting as other users needs root; where the set-up ran, a test that cannot do so fails.
#define NEEDS_ROOT() ZOR_NEEDS_SET_UP(::geteuid() == 0, "root (to act as other users)")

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
  // Its folders are open to all or closed to all but itself, as nothing but the owner tells the
  // latter from a folder of ours.
  const std::string takenFolder = base.path + "/taken", closedFolder = base.path + "/closed",
                    fileName = base.path + "/file", linkedFolder = base.path + "/linked",
                    freeFolder = base.path + "/free";
  const int status = AsNobody([&] {
    for (const std::string &squat : {squats[0], squats[1], fileName}) {
      const int fd = ::open(squat.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
      if (fd < 0) return 1;
      ::close(fd);
    }
    if (::mkdir(takenFolder.c_str(), 0777) != 0 || ::chmod(takenFolder.c_str(), 0777) != 0 ||
        ::mkdir(closedFolder.c_str(), 0700) != 0 || ::symlink("/tmp", linkedFolder.c_str()) != 0)
      return 2;
    return 0;
  });
  ASSERT_EQ(status, 0);

  for (const std::string &taken : {takenFolder, closedFolder, fileName, linkedFolder})
    EXPECT_FALSE(plat::detail::IsPrivateFolder(taken)) << taken;
  EXPECT_EQ(plat::detail::FirstPrivateFolder({takenFolder, closedFolder, fileName, linkedFolder, freeFolder}),
            freeFolder);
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

// Two unprivileged users of their own for a test: another run of the test picks other numbers.
struct TwoUsers {
  TwoUsers() : user(3000000 + static_cast<uid_t>(::getpid() % 1000000) * 2), other(user + 1) {}
  ~TwoUsers() { RemoveFoldersOf(user); }
  // Whatever the names of `uid`'s folders lead to under /dev/shm and /tmp.
  static void RemoveFoldersOf(uid_t uid) {
    const std::string prefix = "zor-" + std::to_string(uid);
    for (const char *base : {"/dev/shm", "/tmp"}) {
      std::error_code ec;
      for (const fs::directory_entry &e : fs::directory_iterator(base, ec)) {
        const std::string name = e.path().filename().string();
        if (name == prefix || name.rfind(prefix + "-", 0) == 0) fs::remove_all(e.path(), ec);
      }
    }
  }
  uid_t user, other;
};

// The folder `uid` finds in a process of its own without XDG_RUNTIME_DIR, with `home`, and
// whether a mapping made there can be opened again; empty when it finds none.
std::string FolderFoundBy(uid_t uid, const std::string &home, bool *mappingWorks) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const int status = AsUser(uid, [&] {
    ::close(fds[0]);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("HOME", home.c_str(), 1);
    const std::string dir = plat::UserRuntimeDir();
    plat::NamedMapping made, opened;
    const bool works = !dir.empty() && made.Create("uf-found", 4096) == plat::kErrorSuccess &&
                       opened.Open("uf-found", plat::NamedMapping::Access::ReadOnly) == plat::kErrorSuccess;
    const std::string reply = std::string(works ? "1" : "0") + dir;
    return ::write(fds[1], reply.data(), reply.size()) == static_cast<ssize_t>(reply.size()) ? 0 : 1;
  });
  ::close(fds[1]);
  std::string reply;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    reply.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  if (status != 0 || reply.empty()) return {};
  *mappingWorks = reply[0] == '1';
  return reply.substr(1);
}

TEST(UserFolder, BothNamesTakenByAnotherUserStillLeaveTheUserAFolder) {
  NEEDS_ROOT();
  const TwoUsers users;
  RuntimeBase base;
  ASSERT_FALSE(base.path.empty());
  ASSERT_EQ(::chmod(base.path.c_str(), 0755), 0);
  const std::string home = base.path + "/home";
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(::chown(home.c_str(), users.user, users.user), 0);
  const std::string target = base.path + "/target";  // a folder of the other user's to link to
  ASSERT_EQ(::mkdir(target.c_str(), 0777), 0);
  ASSERT_EQ(::chown(target.c_str(), users.other, users.other), 0);

  const std::string uid = std::to_string(users.user);
  const std::vector<std::string> names = {"/dev/shm/zor-" + uid, "/tmp/zor-" + uid};
  enum class Taken { ClosedFolder, OpenFolder, File, Link };
  const std::string seen[] = {"closed folders", "open folders", "files", "links"};
  std::string firstFound;
  for (Taken taken : {Taken::ClosedFolder, Taken::OpenFolder, Taken::File, Taken::Link}) {
    SCOPED_TRACE(seen[static_cast<int>(taken)]);
    TwoUsers::RemoveFoldersOf(users.user);
    const int status = AsUser(users.other, [&] {
      for (const std::string &name : names) {
        int made = -1;
        switch (taken) {
          case Taken::ClosedFolder:
            made = ::mkdir(name.c_str(), 0700);
            break;
          case Taken::OpenFolder:
            made = ::mkdir(name.c_str(), 0777) == 0 ? ::chmod(name.c_str(), 0777) : -1;
            break;
          case Taken::File: {
            const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
            made = fd >= 0 ? ::close(fd) : -1;
            break;
          }
          case Taken::Link:
            made = ::symlink(target.c_str(), name.c_str());
            break;
        }
        if (made != 0) return 1;
      }
      return 0;
    });
    ASSERT_EQ(status, 0);

    bool mappingWorks = false;
    const std::string found = FolderFoundBy(users.user, home, &mappingWorks);
    ASSERT_FALSE(found.empty()) << "no folder at all";
    EXPECT_TRUE(mappingWorks);
    struct stat st {};
    ASSERT_EQ(::lstat(found.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, users.user);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const std::string &name : names) EXPECT_NE(found, name);
    bool again = false;
    EXPECT_EQ(FolderFoundBy(users.user, home, &again), found) << "the user's other processes find it too";
    if (firstFound.empty()) {
      firstFound = found;
    } else {
      EXPECT_EQ(found, firstFound) << "the same folder as long as nobody took its name";
    }
    // The other user can reach nothing in it and cannot learn its name from the user's home.
    const std::string note = home + "/.cache/zor/runtime-folder";
    const int reached = AsUser(users.other, [&] {
      if (::opendir(found.c_str()) != nullptr || ::open(note.c_str(), O_RDONLY) >= 0) return 1;
      return 0;
    });
    EXPECT_EQ(reached, 0);
    for (const std::string &name : names) {
      std::error_code ec;
      fs::remove_all(name, ec);
    }
  }

  // After a restart the memory-backed folder is gone; it comes back under the same name.
  fs::remove_all(firstFound);
  bool works = false;
  EXPECT_EQ(FolderFoundBy(users.user, home, &works), names[0]) << "both names free again";
  fs::remove_all(names[0]);
  ASSERT_EQ(::mkdir(names[0].c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(names[1].c_str(), 0777), 0);
  EXPECT_EQ(FolderFoundBy(users.user, home, &works), firstFound);
  EXPECT_TRUE(works);
}

TEST(UserFolder, AKeptFolderWhoseNameAnotherUserGuessedIsReplaced) {
  NEEDS_ROOT();
  const TwoUsers users;
  RuntimeBase base;
  ASSERT_FALSE(base.path.empty());
  ASSERT_EQ(::chmod(base.path.c_str(), 0777), 0);
  const std::string noteDir = base.path + "/keep", shared = base.path + "/shared";
  ASSERT_EQ(::mkdir(noteDir.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string kept = plat::detail::KeptPrivateFolder(noteDir, {shared}, "k-");
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(plat::detail::KeptPrivateFolder(noteDir, {shared}, "k-"), kept);

  // The folder went with a restart, and another user made one of that name first.
  ASSERT_EQ(::rmdir(kept.c_str()), 0);
  ASSERT_EQ(AsUser(users.other, [&] { return ::mkdir(kept.c_str(), 0700) == 0 ? 0 : 1; }), 0);
  const std::string replaced = plat::detail::KeptPrivateFolder(noteDir, {shared}, "k-");
  ASSERT_FALSE(replaced.empty());
  EXPECT_NE(replaced, kept);
  EXPECT_TRUE(plat::detail::IsPrivateFolder(replaced));
  EXPECT_EQ(plat::detail::KeptPrivateFolder(noteDir, {shared}, "k-"), replaced);
}

// The user's folder vanishes while a program runs (a log-out's clean-up of /dev/shm), and another
// user makes a folder of that name, open to all, with the name lock in it held. The program neither
// leaves a file there nor waits on that lock: every use of the folder fails at once, and it says why.
TEST(UserFolder, AFolderThatVanishedIsAnErrorNeverAnotherUsersFolder) {
  NEEDS_ROOT();
  const TwoUsers users;
  RuntimeBase base;
  ASSERT_FALSE(base.path.empty());
  ASSERT_EQ(::chmod(base.path.c_str(), 01777), 0);  // like /dev/shm
  const std::string folder = base.path + "/zor";
  int toParent[2], toVictim[2], said[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toVictim), 0);
  ASSERT_EQ(::pipe(said), 0);
  const pid_t victim = ::fork();
  if (victim == 0) {
    ::dup2(said[1], 2);
    if (::setgroups(0, nullptr) != 0 || ::setgid(users.user) != 0 || ::setuid(users.user) != 0) ::_exit(100);
    ::setenv("XDG_RUNTIME_DIR", base.path.c_str(), 1);
    plat::NamedMapping kept;
    if (kept.Create("uf-kept", 4096) != plat::kErrorSuccess || plat::UserRuntimeDir() != folder) ::_exit(101);
    char step = 'r';
    if (::write(toParent[1], &step, 1) != 1 || ::read(toVictim[0], &step, 1) != 1) ::_exit(102);
    int reached = 0;  // one bit for each use of the folder that did not fail
    plat::NamedMapping made, opened;
    if (made.Create("uf-new", 4096) == plat::kErrorSuccess) reached |= 1;
    if (opened.Open("uf-kept", plat::NamedMapping::Access::ReadOnly) == plat::kErrorSuccess) reached |= 2;
    plat::SharedSection section;
    if (section.Attach("uf-section", 64) == plat::kErrorSuccess) reached |= 4;
    plat::InstanceLock instance;
    if (instance.Acquire("uf-instance")) reached |= 8;
    kept.Close();  // removes its name under the name lock
    if (!plat::UserRuntimeDir().empty() || plat::UserRuntimeDirHandle() >= 0) reached |= 16;
    ::_exit(reached);
  }
  ASSERT_GT(victim, 0);
  ::close(said[1]);
  char step = 0;
  ASSERT_EQ(::read(toParent[0], &step, 1), 1);

  // The folder goes; the other user's takes its name, with the name lock held.
  fs::remove_all(folder);
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chown(folder.c_str(), users.other, users.other), 0);
  const int taken = ::open((folder + "/mappings.lock").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  ASSERT_GE(taken, 0);
  ASSERT_EQ(::fchmod(taken, 0666), 0);
  ASSERT_EQ(::fchown(taken, users.other, users.other), 0);
  struct flock held {};
  held.l_type = F_WRLCK;
  held.l_whence = SEEK_SET;
  held.l_len = 1;
  ASSERT_EQ(::fcntl(taken, F_OFD_SETLK, &held), 0);

  ASSERT_EQ(::write(toVictim[1], &step, 1), 1);
  int status = 0;
  bool ended = false;
  for (int wait = 0; wait < 1000 && !ended; ++wait) {
    ended = ::waitpid(victim, &status, WNOHANG) == victim;
    if (!ended) ::usleep(10000);
  }
  if (!ended) {
    ::kill(victim, SIGKILL);
    ::waitpid(victim, &status, 0);
  }
  ::close(taken);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  for (int fd : {toParent[0], toParent[1], toVictim[0], toVictim[1], said[0]}) ::close(fd);

  EXPECT_TRUE(ended) << "waited on the other user's lock";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "uses that reached a folder (bits: create, open, section, instance, "
                                       "folder named)";
  for (const fs::directory_entry &e : fs::directory_iterator(folder)) {
    struct stat st {};
    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
    EXPECT_NE(st.st_uid, users.user) << e.path() << " left in the other user's folder";
  }
  EXPECT_NE(text.find("was removed or changed while the program ran"), std::string::npos) << text;
  EXPECT_NE(text.find(folder), std::string::npos) << text;
}

// A program that has no per-user folder at all says so and fails, instead of running without one.
TEST(UserFolder, AProgramWithoutAnyFolderSaysSoAndFails) {
  NEEDS_ROOT();
  const TwoUsers users;
  const std::string uid = std::to_string(users.user);
  for (const std::string &name : {"/dev/shm/zor-" + uid, "/tmp/zor-" + uid})
    ASSERT_EQ(AsUser(users.other, [&] { return ::mkdir(name.c_str(), 0700) == 0 ? 0 : 1; }), 0);

  const std::vector<std::vector<std::string>> programs = {{"zorsim"}, {"zor05sim", "show"}, {"ZORctl"},
                                                          {"ZORMon"}, {"ZORView"},          {"DRUUpdater"}};
  for (const std::vector<std::string> &program : programs) {
    const std::string path = std::string(ZOR_BIN_DIR) + "/" + program[0];
    if (!fs::exists(path)) {
      ZOR_NEEDS_SET_UP(false, program[0] + " (built with the GUI)");
      continue;
    }
    SCOPED_TRACE(program[0]);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 2);
      ::close(fds[0]);
      ::close(fds[1]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(users.user) != 0 || ::setuid(users.user) != 0)
        ::_exit(100);
      ::unsetenv("XDG_RUNTIME_DIR");
      ::unsetenv("ZOR_SIM_DIR");
      ::unsetenv("ZOR05_SIM_STATE");
      ::setenv("HOME", "/nonexistent", 1);  // and no entry in the user data base
      std::vector<char *> argv;
      for (const std::string &a : program) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    ::close(fds[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
      said.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(said.find("No private folder for this user's shared objects"), std::string::npos) << said;
    EXPECT_NE(said.find("/tmp/zor-" + uid), std::string::npos) << said;
  }
}

// A killed monitor's large mappings go back at the start of any of the suite's programs, not only
// when a later monitor ends.
TEST(UserFolder, AnyProgramStartingGivesBackTheMappingsOfAKilledCreator) {
  RuntimeBase base;
  const ScopedEnv xdg("XDG_RUNTIME_DIR", base.path);
  const std::vector<std::vector<std::string>> programs = {{"zor05sim", "show"}, {"zorsim"}};
  for (const std::vector<std::string> &program : programs) {
    SCOPED_TRACE(program[0]);
    const std::string path = std::string(ZOR_BIN_DIR) + "/" + program[0];
    ASSERT_TRUE(fs::exists(path));
    const std::string left = UniqueName("left") + program[0];
    {
      ChildProcess creator({ZOR_TEST_CHILD, "create-mapping", left, "65536"});
      ASSERT_EQ(creator.ReadLine(), "created");
      creator.Kill();
    }
    ASSERT_TRUE(fs::exists(plat::MappingPath(left)));
    std::vector<std::string> args = program;
    args[0] = path;
    ChildProcess started(args);
    if (program[0] == "zorsim") {
      EXPECT_NE(started.ReadLine(), "") << "it serves";
      started.Kill();
    } else {
      started.Wait();
    }
    EXPECT_FALSE(fs::exists(plat::MappingPath(left)));
  }
}

}  // namespace
