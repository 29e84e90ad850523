// The store form of converted pictures, from the cache the processor reports.
#include "pix/store_form.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

namespace pix {
namespace detail {
namespace {

// Works out how large the highest-level data cache is and decides whether a picture is big enough
// to be streamed. LastLevelCacheBytes reads the sysfs listing of cpu0, falls back on sysconf from
// level 4 down to level 2, and keeps the answer for the life of the process. A size of 0 means
// unknown, and StreamsPicture then answers false.
std::string FirstLine(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// "32768K", "8M", "512": bytes; 0 for anything else.
std::size_t SizeBytes(const std::string &text) {
  std::size_t i = 0, value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
    if (value > (std::size_t{1} << 40)) return 0;
    value = value * 10 + static_cast<std::size_t>(text[i] - '0');
  }
  if (i == 0) return 0;
  const std::string unit = text.substr(i);
  if (unit.empty()) return value;
  if (unit == "K") return value << 10;
  if (unit == "M") return value << 20;
  if (unit == "G") return value << 30;
  return 0;
}

}  // namespace

std::size_t LastLevelCacheBytesIn(const std::string &cacheFolder) {
  int bestLevel = 0;
  std::size_t best = 0;
  for (int index = 0; index < 16; ++index) {
    const std::string dir = cacheFolder + "/index" + std::to_string(index);
    const std::string type = FirstLine(dir + "/type");
    // An index that does not exist reads as an empty line, so a gap in the numbering does not end
    // the search.
    if (type.empty()) continue;
    if (type != "Data" && type != "Unified") continue;
    const int level = std::atoi(FirstLine(dir + "/level").c_str());
    const std::size_t size = SizeBytes(FirstLine(dir + "/size"));
    // An entry without a readable size cannot raise bestLevel, so a lower level that has one still
    // counts.
    if (size != 0 && (level > bestLevel || (level == bestLevel && size > best))) {
      bestLevel = level;
      best = size;
    }
  }
  return best;
}

}  // namespace detail

std::size_t LastLevelCacheBytes() {
  static const std::size_t bytes = [] {
    if (const std::size_t listed = detail::LastLevelCacheBytesIn("/sys/devices/system/cpu/cpu0/cache"))
      return listed;
    for (const int name : {_SC_LEVEL4_CACHE_SIZE, _SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE}) {
      if (const long size = ::sysconf(name); size > 0) return static_cast<std::size_t>(size);
    }
    return std::size_t{0};
  }();
  return bytes;
}

bool StreamsPicture(std::size_t pictureBytes, std::size_t readBytes, std::size_t cacheBytes) {
  // The subtraction cannot wrap, because the first test has already caught a larger picture. With
  // a cache of 8, a picture of 6 and 3 read, 3 > 2 streams.
  return cacheBytes != 0 && (pictureBytes > cacheBytes || readBytes > cacheBytes - pictureBytes);
}

}  // namespace pix
