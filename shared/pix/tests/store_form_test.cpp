// The store form of a picture: streamed only when it cannot stay in the cache the processor
// reports until its reader comes, whatever size one processor happened to favour.
#include "pix/store_form.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_folder.h"

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// Bytes of the plug-in picture (three per pixel) and of its 4:2:2 source (two per pixel).
constexpr std::size_t Picture(std::size_t w, std::size_t h) { return 3 * w * h; }
constexpr std::size_t Source(std::size_t w, std::size_t h) { return 2 * w * h; }

TEST(StoreForm, APictureIsStreamedOnlyWhenItCannotStayInTheCacheBesideItsSource) {
  struct Case {
    const char *what;
    std::size_t cache, picture, read;
    bool streamed;
  };
  const Case cases[] = {
      {"640x480, a 16 MiB cache", 16 * kMiB, Picture(640, 480), Source(640, 480), false},
      {"1080p, a 16 MiB cache (one Zen 2 core complex)", 16 * kMiB, Picture(1920, 1080), Source(1920, 1080),
       false},
      {"1080p, a 32 MiB cache", 32 * kMiB, Picture(1920, 1080), Source(1920, 1080), false},
      {"1080p, an 8 MiB cache", 8 * kMiB, Picture(1920, 1080), Source(1920, 1080), true},
      {"1080p, a 2 MiB cache", 2 * kMiB, Picture(1920, 1080), Source(1920, 1080), true},
      {"640x480, a 1 MiB cache", 1 * kMiB, Picture(640, 480), Source(640, 480), true},
      {"640x480, a 2 MiB cache", 2 * kMiB, Picture(640, 480), Source(640, 480), false},
      {"4K, a 32 MiB cache", 32 * kMiB, Picture(3840, 2160), Source(3840, 2160), true},
      {"4K, a 64 MiB cache", 64 * kMiB, Picture(3840, 2160), Source(3840, 2160), false},
      {"exactly filling the cache", 10 * kMiB, 6 * kMiB, 4 * kMiB, false},
      {"one byte past it", 10 * kMiB, 6 * kMiB, 4 * kMiB + 1, true},
      {"a picture alone larger than the cache", 4 * kMiB, 5 * kMiB, 0, true},
      {"a cache the machine does not report", 0, Picture(3840, 2160), Source(3840, 2160), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(pix::StreamsPicture(c.picture, c.read, c.cache), c.streamed) << c.what;
}

// A core's cache folder as sysfs lays it out.
void AddCache(const ScratchDir &dir, int index, const char *level, const char *type, const char *size) {
  const std::filesystem::path entry = dir.Path() / ("index" + std::to_string(index));
  std::filesystem::create_directories(entry);
  std::ofstream(entry / "level") << level << "\n";
  std::ofstream(entry / "type") << type << "\n";
  std::ofstream(entry / "size") << size << "\n";
}

TEST(StoreForm, TheLastLevelCacheIsTheLargestDataCacheOfTheHighestLevelACoreLists) {
  {
    ScratchDir zen;  // as a Zen 3 guest lists its caches
    AddCache(zen, 0, "1", "Data", "32K");
    AddCache(zen, 1, "1", "Instruction", "32K");
    AddCache(zen, 2, "2", "Unified", "512K");
    AddCache(zen, 3, "3", "Unified", "32768K");
    EXPECT_EQ(pix::detail::LastLevelCacheBytesIn(zen.Path().string()), 32 * kMiB);
  }
  {
    ScratchDir twoLevels;  // no third level; an instruction cache of a higher level does not count
    AddCache(twoLevels, 0, "1", "Data", "48K");
    AddCache(twoLevels, 1, "2", "Unified", "2M");
    AddCache(twoLevels, 2, "3", "Instruction", "64M");
    EXPECT_EQ(pix::detail::LastLevelCacheBytesIn(twoLevels.Path().string()), 2 * kMiB);
  }
  {
    ScratchDir garbled;
    AddCache(garbled, 0, "1", "Data", "lots");
    AddCache(garbled, 1, "3", "Unified", "");
    EXPECT_EQ(pix::detail::LastLevelCacheBytesIn(garbled.Path().string()), 0u);
  }
  EXPECT_EQ(pix::detail::LastLevelCacheBytesIn("/nonexistent"), 0u);
}

}  // namespace
