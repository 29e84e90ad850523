// Memory for the pictures of decoded frames.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "convert/frame_info.h"

namespace convert {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

std::size_t MappedBytes(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

}  // namespace

void *AllocatePictureMemory(std::size_t bytes) {
  if (bytes >= kHugePage) {
    // Room to move the start to a 2 MiB boundary; what lies before and after is given back at once.
    const std::size_t mapped = MappedBytes(bytes);
    void *p = ::mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    const auto at = (begin + kHugePage - 1) & ~(kHugePage - 1);
    if (at != begin) ::munmap(p, at - begin);
    const std::uintptr_t end = begin + mapped + kHugePage;
    if (end != at + mapped) ::munmap(reinterpret_cast<void *>(at + mapped), end - (at + mapped));
    // Only whole huge pages: a huge page at the end would hold up to 2 MiB that the picture never uses.
    ::madvise(reinterpret_cast<void *>(at), bytes / kHugePage * kHugePage, MADV_HUGEPAGE);  // a hint only
    return reinterpret_cast<void *>(at);
  }
  void *p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void FreePictureMemory(void *p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes >= kHugePage)
    ::munmap(p, MappedBytes(bytes));
  else
    std::free(p);
}

}  // namespace convert
