// Ini profile functions against the behaviour of the Windows private-profile calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/ini.h"

namespace fs = std::filesystem;

namespace {

// Exercises the profile calls on a real file in a folder of the test's own. A test usually writes
// the file's exact bytes, calls the profile functions on its path, and compares either the answer
// or the bytes left on disk. The last test puts a memory store in front of the same path and
// checks that the disk keeps its content.
class IniTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name together keep test binaries running at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("zor-ini-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    path_ = (dir_ / "test.ini").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps the line ends exactly as given, and the temporary stream closes at the end
  // of the statement, so the next call sees the whole text.
  void WriteFile(const std::string &text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string FileText() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string Get(const char *section, const char *key, const char *def = "dflt", uint32_t size = 256) {
    // The filler makes a wrong length visible: a count larger than what was written would bring
    // 0x7f bytes into the result.
    std::string out(size, '\x7f');
    const uint32_t n = plat::GetPrivateProfileString(section, key, def, out.data(), size, path_.c_str());
    return out.substr(0, n);
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(IniTest, MissingFileSectionOrKeyGivesTheDefault) {
  EXPECT_EQ(Get("S", "k"), "dflt");
  WriteFile("[S]\r\nk=v\r\n");
  EXPECT_EQ(Get("Other", "k"), "dflt");
  EXPECT_EQ(Get("S", "missing"), "dflt");
  // A null default counts as an empty one.
  EXPECT_EQ(Get("S", "missing", nullptr), "");
  EXPECT_EQ(Get("S", "missing", "trail  "), "trail");  // trailing blanks of a default are dropped
  EXPECT_EQ(plat::GetPrivateProfileInt("S", "missing", -7, path_.c_str()), -7);
}

TEST_F(IniTest, ReadsValuesAsWindowsDoes) {
  struct Case {
    const char *line;
    const char *value;
  };
  // Blanks around key and value go, one matching pair of quotes goes, a lone quote stays, and only
  // the first equals sign separates.
  const Case cases[] = {
      {"key=value", "value"},
      {"  KEY  =  two words  ", "two words"},
      {"key=\"quoted value\"", "quoted value"},
      {"key='single'", "single"},
      {"key=\"unbalanced", "\"unbalanced"},
      {"key=", ""},
      {"key=a=b", "a=b"},
  };
  for (const auto &c : cases) {
    WriteFile(std::string("[Sect]\n") + c.line + "\n");
    // Section and key are asked for in another case than the file has them, so each row also
    // checks that case is ignored.
    EXPECT_EQ(Get("sect", "Key"), c.value) << c.line;
  }
}

TEST_F(IniTest, CrLfAndLfFilesReadAlike) {
  // The second text has no line end after its last value, and the third starts with a UTF-8 byte
  // order mark that must not hide the first section.
  for (const char *text : {"[A]\r\nx=1\r\ny=two\r\n", "[A]\nx=1\ny=two", "\xEF\xBB\xBF[A]\nx=1\ny=two\n"}) {
    WriteFile(text);
    EXPECT_EQ(Get("A", "y"), "two");
    EXPECT_EQ(plat::GetPrivateProfileInt("a", "X", 0, path_.c_str()), 1);
  }
}

TEST_F(IniTest, OutputIsCutLikeTheWindowsCall) {
  WriteFile("[S]\nk=abcdef\n");
  char buf[4];
  // Four bytes hold three characters and the terminator, and the answer leaves the terminator out.
  EXPECT_EQ(plat::GetPrivateProfileString("S", "k", "", buf, 4, path_.c_str()), 3u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(plat::GetPrivateProfileString("S", "k", "", buf, 1, path_.c_str()), 0u);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(plat::GetPrivateProfileString("S", "k", "", nullptr, 0, path_.c_str()), 0u);
}

TEST_F(IniTest, ListsSectionAndKeyNamesDoubleTerminated) {
  WriteFile("[One]\na=1\nB=2\n[Two]\nc=3\n");
  char buf[64];
  uint32_t n = plat::GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, path_.c_str());
  // The answer counts each name with its terminator but not the closing one: 4 + 4 = 8 here, so n
  // + 1 takes in the closing zero too.
  EXPECT_EQ(std::string(buf, n + 1), std::string("One\0Two\0\0", 9));
  n = plat::GetPrivateProfileString("one", nullptr, "", buf, sizeof buf, path_.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("a\0B\0\0", 5));
  // Too small: the last name is cut and the list still ends in two terminators, answer size - 2.
  n = plat::GetPrivateProfileString("one", nullptr, "", buf, 4, path_.c_str());
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(std::string(buf, 4), std::string("a\0\0\0", 4));
  EXPECT_EQ(plat::ProfileKeyNames("Two", path_), std::vector<std::string>{"c"});
  // A name that ends exactly where the list must end leaves no room for the next one.
  WriteFile("[ab]\n[c]\n");
  // The filler shows where writing stopped: with a size of 4, the fifth byte must still be an x.
  std::string big(64, 'x');
  n = plat::GetPrivateProfileString(nullptr, nullptr, "", big.data(), 4, path_.c_str());
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(big.substr(0, 5), std::string("ab\0\0x", 5));
  // "ab" and its terminator take 3 of 5 bytes: the list would end in the last byte, which the
  // Windows call keeps free, so the next name is cut to nothing.
  n = plat::GetPrivateProfileString(nullptr, nullptr, "", big.data(), 5, path_.c_str());
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(big.substr(0, 5), std::string("ab\0\0\0", 5));
}

TEST_F(IniTest, IntegersParseLikeTheWindowsCall) {
  struct Case {
    const char *text;
    int value;
  };
  // Parsing stops at the first character that does not fit, and 4294967295 wraps to -1 in 32 bits.
  // Text without a number gives 0, not the default of 99, because the key exists.
  const Case cases[] = {{"42", 42}, {"  -5", -5}, {"+9", 9}, {"12abc", 12}, {"abc", 0},
                        {"0x1F", 31}, {"4294967295", -1}, {"", 0}, {"007", 7}};
  for (const auto &c : cases) {
    WriteFile(std::string("[S]\nn=") + c.text + "\n");
    EXPECT_EQ(plat::GetPrivateProfileInt("S", "n", 99, path_.c_str()), c.value) << c.text;
  }
}

TEST_F(IniTest, WritesKeepOrderAndOtherLines) {
  // There is no file yet: the first write creates it, section included.
  ASSERT_TRUE(plat::WritePrivateProfileString("Main", "First", "1", path_.c_str()));
  ASSERT_TRUE(plat::WritePrivateProfileString("Main", "Second", "two words", path_.c_str()));
  ASSERT_TRUE(plat::WritePrivateProfileString("Other", "x", "y", path_.c_str()));
  // A key found under another spelling gets the new value in its old place, and the names in the
  // file keep their first spelling.
  ASSERT_TRUE(plat::WritePrivateProfileString("MAIN", "first", "changed", path_.c_str()));
  ASSERT_TRUE(plat::WritePrivateProfileString("main", "Third", "3", path_.c_str()));
  EXPECT_EQ(FileText(), "[Main]\r\nFirst=changed\r\nSecond=two words\r\nThird=3\r\n[Other]\r\nx=y\r\n");

  WriteFile("; comment\n[Main]\nFirst=1\n; keep me\n\n[Other]\nx=y\n");
  // The new key goes after the section's last line that is not blank, so the empty line still
  // separates it from the next section. The rewrite also turns every line end into CR LF.
  ASSERT_TRUE(plat::WritePrivateProfileString("Main", "New", "n", path_.c_str()));
  EXPECT_EQ(FileText(), "; comment\r\n[Main]\r\nFirst=1\r\n; keep me\r\nNew=n\r\n\r\n[Other]\r\nx=y\r\n");
}

TEST_F(IniTest, NullValueRemovesKeyAndNullKeyRemovesSection) {
  WriteFile("[A]\nk=1\nj=2\n[B]\nm=3\n");
  ASSERT_TRUE(plat::WritePrivateProfileString("A", "K", nullptr, path_.c_str()));
  EXPECT_EQ(Get("A", "k"), "dflt");
  EXPECT_EQ(Get("A", "j"), "2");
  // With a null key the whole section goes, its header and the remaining j included.
  ASSERT_TRUE(plat::WritePrivateProfileString("a", nullptr, nullptr, path_.c_str()));
  EXPECT_EQ(FileText(), "[B]\r\nm=3\r\n");
}

TEST_F(IniTest, UnwritableFileReportsFailure) {
  // The parent folder does not exist, and the write is expected to fail, not to create it.
  const std::string bad = (dir_ / "no-such-folder" / "x.ini").string();
  EXPECT_FALSE(plat::WritePrivateProfileString("A", "k", "v", bad.c_str()));
}

TEST_F(IniTest, MemoryFilesServeEveryCallWithoutTouchingTheDisk) {
  WriteFile("[A]\r\nk=disk\r\n");
  {
    // The object diverts the profile calls for as long as it lives, so the inner block decides
    // when the disk takes over again.
    plat::MemoryProfileFiles memory;
    EXPECT_EQ(Get("A", "k"), "dflt") << "a file the memory does not hold is missing";
    memory.Set(path_, "[A]\r\nk=memory\r\n");
    EXPECT_EQ(Get("A", "k"), "memory");
    ASSERT_TRUE(plat::WritePrivateProfileString("A", "j", "2", path_.c_str()));
    EXPECT_EQ(plat::GetPrivateProfileInt("A", "j", 0, path_.c_str()), 2);
    EXPECT_EQ(memory.Get(path_), "[A]\r\nk=memory\r\nj=2\r\n");
    const std::string elsewhere = (dir_ / "new.ini").string();
    // Writing to a path the memory does not hold yet adds it there, and no file appears on disk.
    ASSERT_TRUE(plat::WritePrivateProfileString("B", "x", "y", elsewhere.c_str()));
    EXPECT_EQ(memory.Get(elsewhere), "[B]\r\nx=y\r\n");
    EXPECT_FALSE(fs::exists(elsewhere));
  }
  EXPECT_EQ(FileText(), "[A]\r\nk=disk\r\n");
  EXPECT_EQ(Get("A", "k"), "disk") << "the disk serves again";
}

}  // namespace
