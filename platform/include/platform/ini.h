// Ini profile functions with the semantics of the Windows private-profile calls.
//
// Sections and keys match case-insensitively; a file that does not exist reads as empty; a write
// rewrites the whole file keeping sections and keys in their order; CR LF and LF are both read.
// Values are trimmed of surrounding blanks and of one pair of enclosing quotes when read.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plat {

// Copies the value (or `def` when the key is missing) into out[0..size), cut to size-1 characters
// and terminated; returns the number of characters copied, without the terminator. With a null
// `key`, fills out with the section's key names (with a null `section`, the section names), each
// terminated, the list ended by a second terminator; a list that does not fit returns size-2.
std::uint32_t GetPrivateProfileString(const char *section, const char *key, const char *def,
                                      char *out, std::uint32_t size, const char *file);

// The value read as an integer (leading blanks and a sign allowed, decimal or hexadecimal after
// "0x", digits up to the first other character; no digit gives 0), or `def` when the key is missing.
int GetPrivateProfileInt(const char *section, const char *key, int def, const char *file);

// Writes key=value into the section, adding the section and the key at their ends when new.
// A null `value` removes the key; a null `key` removes the whole section. Returns false when the
// file cannot be written.
bool WritePrivateProfileString(const char *section, const char *key, const char *value, const char *file);

// Conveniences for C++ callers.
std::string ReadProfileString(const std::string &section, const std::string &key, const std::string &def,
                              const std::string &file);
std::vector<std::string> ProfileSectionNames(const std::string &file);
std::vector<std::string> ProfileKeyNames(const std::string &section, const std::string &file);

// While one exists, every profile file is read from and written to this object's memory instead
// of the disk: a file it does not hold reads as missing. For fuzzing, where thousands of settings
// loads and saves a second must not wait for the file system. One at a time, on one thread.
class MemoryProfileFiles {
public:
  MemoryProfileFiles();
  ~MemoryProfileFiles();
  MemoryProfileFiles(const MemoryProfileFiles &) = delete;
  MemoryProfileFiles &operator=(const MemoryProfileFiles &) = delete;

  void Set(const std::string &path, std::string text) { files_[path] = std::move(text); }
  // The file's text; empty when it does not exist.
  const std::string &Get(const std::string &path) { return files_[path]; }

private:
  friend struct ProfileFileAccess;
  std::map<std::string, std::string> files_;
};

}  // namespace plat
