// How a converted picture is stored: through the cache, where the next reader finds it, or streamed
// past the cache, when it cannot stay there anyway. Decided from the cache this processor reports.
#pragma once
#include <cstddef>
#include <string>

namespace pix {

// The bytes of the last-level cache that a core of this processor reaches: the largest data or
// unified cache that /sys/devices/system/cpu/cpu0/cache lists, else what sysconf reports; 0 when
// the machine says nothing. Read once.
std::size_t LastLevelCacheBytes();

// Whether a picture of `pictureBytes`, written in a pass that reads `readBytes` of source, is best
// streamed past the cache. Its reader (a plug-in, on any core) comes right after the pass: written
// through the cache it finds the picture in the last-level cache, as long as the picture fits there
// beside what the pass read. A picture that does not fit would be read in line by line only to be
// overwritten and be gone before its reader comes: that one is streamed. An unknown cache streams
// nothing.
bool StreamsPicture(std::size_t pictureBytes, std::size_t readBytes, std::size_t cacheBytes);
inline bool StreamsPicture(std::size_t pictureBytes, std::size_t readBytes) {
  return StreamsPicture(pictureBytes, readBytes, LastLevelCacheBytes());
}

namespace detail {
// The largest data or unified cache of a core's cache folder ("index0", "index1", ... holding
// "level", "type" and "size" as sysfs gives them, e.g. "32768K"); 0 when there is none.
std::size_t LastLevelCacheBytesIn(const std::string &cacheFolder);
}  // namespace detail

}  // namespace pix
