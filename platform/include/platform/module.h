// Loading shared libraries, the running program's folder and product version texts.
#pragma once
#include <string>

namespace plat {

class Module {
public:
  Module() = default;
  ~Module();
  Module(Module &&other) noexcept;
  Module &operator=(Module &&other) noexcept;
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  bool Load(const std::string &path);  // false with Error() set
  void *Symbol(const char *name) const;
  void Free();
  bool IsLoaded() const { return handle_ != nullptr; }
  const std::string &Error() const { return error_; }
  const std::string &Path() const { return path_; }

private:
  void *handle_ = nullptr;
  std::string path_;
  std::string error_;
};

std::string ExecutablePath();
std::string ExecutableDir();   // without the trailing separator
std::string ModulePathOf(const void *addressInModule);  // the file a function or object lives in

// The ProductVersion embedded in the running program ("4.5.0.3" in ZORMon), the suite's when it
// carries none.
std::string ProductVersion();
// The ProductVersion embedded in another program or library; empty when it carries none.
std::string ProductVersionOf(const std::string &path);

}  // namespace plat
