// Shared-library loading, the running program's location and embedded product versions.
#include "platform/module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace plat {

// A Module owns at most one dlopen handle, and Load, move assignment and destruction all release
// it through Free(). Addresses obtained from Symbol() must not be used once that has happened,
// since dlclose may unmap the library.
Module::~Module() { Free(); }

Module::Module(Module &&other) noexcept { *this = std::move(other); }

Module &Module::operator=(Module &&other) noexcept {
  if (this != &other) {
    Free();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool Module::Load(const std::string &path) {
  // The old library goes first, so a failed load leaves the module empty rather than still holding
  // the previous one.
  Free();
  // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL keeps
  // the library's symbols from resolving references in libraries loaded later.
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char *e = ::dlerror();
    error_ = e != nullptr ? e : "cannot load " + path;
    return false;
  }
  path_ = path;
  error_.clear();
  return true;
}

void *Module::Symbol(const char *name) const { return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr; }

void Module::Free() {
  if (handle_ != nullptr) ::dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

std::string ExecutablePath() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  // readlink writes no terminator, so its count alone gives the path's length.
  buf.resize(static_cast<size_t>(n));
  return buf;
}

std::string ExecutableDir() {
  const std::string exe = ExecutablePath();
  const size_t slash = exe.rfind('/');
  // "/opt/app" gives "/opt"; "/app" has its slash at 0 and keeps that one character, giving "/".
  // An empty path gives ".".
  return slash == std::string::npos ? std::string(".") : exe.substr(0, slash == 0 ? 1 : slash);
}

std::string ModulePathOf(const void *addressInModule) {
  Dl_info info{};
  if (::dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr) return {};
  const std::string name = info.dli_fname;
  // For the main program dladdr may report the name it was started with, which can be relative.
  return name.empty() || name.front() != '/' ? ExecutablePath() : name;
}

std::string ProductVersion() {
  // The running program's own file, even when an update replaced or removed it under that name.
  std::string v = ProductVersionOf("/proc/self/exe");
  return v.empty() ? std::string(ZOR_SUITE_VERSION) : v;
}

std::string ProductVersionOf(const std::string &path) {
  // The marker is "ZORPRODUCTVERSION:" followed by the text; the needle is assembled at run time so
  // that this function's own literal never matches.
  const std::string needle = std::string("ZORPRODUCTVERSION") + ":";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  // An empty file stops here because mmap rejects a zero length.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return {};
  }
  const auto size = static_cast<size_t>(st.st_size);
  void *p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return {};
  const std::string_view bytes(static_cast<const char *>(p), size);
  std::string version;
  const size_t at = bytes.find(needle);
  if (at != std::string_view::npos) {
    const size_t start = at + needle.size();
    // With the marker at 100, its 18 characters put the text at 118; it runs to a NUL, the file's
    // end or 255 bytes.
    size_t end = start;
    while (end < bytes.size() && end - start < 255 && bytes[end] != '\0') ++end;
    // Copied out because the view dies with the mapping.
    version.assign(bytes.substr(start, end - start));
  }
  ::munmap(p, size);
  return version;
}

}  // namespace plat
