// Ini profile functions: the private-profile calls of Windows over plain text files.
#include "platform/ini.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <unistd.h>

namespace plat {

// The one place that reads profile files and holds the memory files in use, if any.
struct ProfileFileAccess {
  static inline MemoryProfileFiles *memory = nullptr;

  static bool Read(const char *path, std::string *text) {
    if (memory != nullptr) {
      const auto it = memory->files_.find(path);
      if (it == memory->files_.end()) return false;
      *text = it->second;
      return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    *text = ss.str();
    return true;
  }
  // False when the files are on disk: the caller writes them.
  static bool WriteToMemory(const char *path, std::string *text) {
    if (memory == nullptr) return false;
    memory->files_[path] = std::move(*text);
    return true;
  }
};

namespace {

// One process-wide lock: a read-modify-write of one file must not interleave with another thread's.
std::mutex g_iniMutex;

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto la = static_cast<unsigned char>(a[i]), lb = static_cast<unsigned char>(b[i]);
    if (std::tolower(la) != std::tolower(lb)) return false;
  }
  return true;
}

// A file as lines; every line is kept as it was so that a rewrite changes only what was written.
// The lines view the text as read, or the lines this call wrote; nothing is copied line by line.
struct IniFile {
  std::string text;                 // the file as read
  std::deque<std::string> written;  // lines added or changed since
  std::vector<std::string_view> lines;

  // A missing file (or none named) reads as empty.
  explicit IniFile(const char *path) {
    if (path == nullptr || !ProfileFileAccess::Read(path, &text)) return;
    std::string_view rest = text;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    while (!rest.empty()) {
      const size_t end = std::min(rest.find('\n'), rest.size());
      std::string_view line = rest.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.push_back(line);
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  IniFile(const IniFile &) = delete;  // the lines point into this object
  IniFile &operator=(const IniFile &) = delete;

  std::string_view Keep(std::string line) { return written.emplace_back(std::move(line)); }

  static bool SectionHeader(std::string_view line, std::string_view *name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    *name = Trim(line.substr(1, close - 1));
    return true;
  }

  static bool KeyLine(std::string_view line, std::string_view *key, std::string_view *value) {
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(line.substr(0, eq));
    *value = Trim(line.substr(eq + 1));
    return true;
  }

  // [begin, end) of the section's body lines; begin is the header's index + 1. False when absent.
  bool FindSection(std::string_view section, size_t *headerIndex, size_t *end) const {
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string_view name;
      if (SectionHeader(lines[i], &name) && SameName(name, section)) {
        *headerIndex = i;
        size_t j = i + 1;
        while (j < lines.size() && !SectionHeader(lines[j], &name)) ++j;
        *end = j;
        return true;
      }
    }
    return false;
  }

  bool FindKey(std::string_view section, std::string_view key, size_t *index, std::string_view *value) const {
    size_t header, end;
    if (!FindSection(section, &header, &end)) return false;
    for (size_t i = header + 1; i < end; ++i) {
      std::string_view k, v;
      if (KeyLine(lines[i], &k, &v) && SameName(k, key)) {
        *index = i;
        *value = v;
        return true;
      }
    }
    return false;
  }

  bool Save(const char *path) const {
    std::string contents;
    std::size_t bytes = 0;
    for (const std::string_view l : lines) bytes += l.size() + 2;
    contents.reserve(bytes);
    for (const std::string_view l : lines) {
      contents += l;
      contents += "\r\n";
    }
    if (ProfileFileAccess::WriteToMemory(path, &contents)) return true;
    // Write beside the file and rename, so a failed write never leaves half a settings file.
    const std::string tmp = std::string(path) + ".tmp" + std::to_string(::getpid());
    FILE *out = std::fopen(tmp.c_str(), "wb");
    if (out != nullptr) {
      const bool ok = std::fwrite(contents.data(), 1, contents.size(), out) == contents.size();
      if (std::fclose(out) == 0 && ok && std::rename(tmp.c_str(), path) == 0) return true;
      std::remove(tmp.c_str());
    }
    // A folder we may not create files in, but a file we may write: write it in place.
    out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    const bool ok = std::fwrite(contents.data(), 1, contents.size(), out) == contents.size();
    return std::fclose(out) == 0 && ok;
  }
};

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Copies a list of names, each terminated, the list ended by a second terminator.
std::uint32_t CopyList(const std::vector<std::string> &names, char *out, std::uint32_t size) {
  if (size < 2) {
    if (size == 1) out[0] = '\0';
    return 0;
  }
  std::uint32_t pos = 0;
  for (const auto &n : names) {
    // Like the Windows call, a name fits only when a byte stays free for the list's end after it.
    if (pos + n.size() + 1 >= size - 1) {
      // Cut the last name to fit and end with two terminators; a list that is already full
      // takes nothing of this name.
      const std::uint32_t room = pos < size - 2 ? size - 2 - pos : 0;
      std::memcpy(out + pos, n.data(), room);
      out[size - 2] = '\0';
      out[size - 1] = '\0';
      return size - 2;
    }
    std::memcpy(out + pos, n.data(), n.size());
    pos += static_cast<std::uint32_t>(n.size());
    out[pos++] = '\0';
  }
  out[pos] = '\0';
  return pos;
}

std::vector<std::string> SectionNames(const IniFile &f) {
  std::vector<std::string> names;
  for (const auto &l : f.lines) {
    std::string_view name;
    if (IniFile::SectionHeader(l, &name)) names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> KeyNames(const IniFile &f, std::string_view section) {
  std::vector<std::string> names;
  size_t header, end;
  if (!f.FindSection(section, &header, &end)) return names;
  for (size_t i = header + 1; i < end; ++i) {
    std::string_view k, v;
    if (IniFile::KeyLine(f.lines[i], &k, &v)) names.emplace_back(k);
  }
  return names;
}

}  // namespace

MemoryProfileFiles::MemoryProfileFiles() {
  std::lock_guard lock(g_iniMutex);
  ProfileFileAccess::memory = this;
}

MemoryProfileFiles::~MemoryProfileFiles() {
  std::lock_guard lock(g_iniMutex);
  ProfileFileAccess::memory = nullptr;
}

std::uint32_t GetPrivateProfileString(const char *section, const char *key, const char *def, char *out,
                                      std::uint32_t size, const char *file) {
  if (out == nullptr || size == 0) return 0;
  std::lock_guard lock(g_iniMutex);
  const IniFile f(file);
  if (section == nullptr) return CopyList(SectionNames(f), out, size);
  if (key == nullptr) return CopyList(KeyNames(f, section), out, size);

  std::string_view value;
  size_t index;
  if (!f.FindKey(section, key, &index, &value)) {
    value = def != nullptr ? std::string_view(def) : std::string_view();
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  } else {
    value = Unquote(value);
  }
  const std::uint32_t n = static_cast<std::uint32_t>(std::min<size_t>(value.size(), size - 1));
  if (n > 0) std::memcpy(out, value.data(), n);  // an absent default has no data at all
  out[n] = '\0';
  return n;
}

int GetPrivateProfileInt(const char *section, const char *key, int def, const char *file) {
  if (section == nullptr || key == nullptr) return def;
  std::string text;
  {
    std::lock_guard lock(g_iniMutex);
    const IniFile f(file);
    std::string_view value;
    size_t index;
    if (!f.FindKey(section, key, &index, &value)) return def;
    text = Unquote(value);
  }
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  std::uint32_t result = 0;  // wraps like the Windows call, which answers a UINT
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    result = result * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
  }
  if (negative) result = 0u - result;
  return static_cast<int>(result);
}

bool WritePrivateProfileString(const char *section, const char *key, const char *value, const char *file) {
  if (section == nullptr || file == nullptr) return false;
  std::lock_guard lock(g_iniMutex);
  IniFile f(file);
  size_t header, end;
  const bool haveSection = f.FindSection(section, &header, &end);

  if (key == nullptr) {  // remove the whole section
    if (!haveSection) return true;
    f.lines.erase(f.lines.begin() + static_cast<long>(header), f.lines.begin() + static_cast<long>(end));
    return f.Save(file);
  }

  size_t index;
  std::string_view old;
  if (f.FindKey(section, key, &index, &old)) {
    if (value == nullptr) f.lines.erase(f.lines.begin() + static_cast<long>(index));
    else f.lines[index] = f.Keep(std::string(Trim(f.lines[index].substr(0, f.lines[index].find('=')))) + "=" + value);  // the stored spelling of the key stays
    return f.Save(file);
  }
  if (value == nullptr) return true;

  const std::string_view line = f.Keep(std::string(key) + "=" + value);
  if (!haveSection) {
    f.lines.push_back(f.Keep("[" + std::string(section) + "]"));
    f.lines.push_back(line);
  } else {
    // After the section's last key line, so that trailing blank lines and comments stay below it.
    size_t insertAt = header + 1;
    for (size_t i = header + 1; i < end; ++i) {
      if (!Trim(f.lines[i]).empty()) insertAt = i + 1;
    }
    f.lines.insert(f.lines.begin() + static_cast<long>(insertAt), line);
  }
  return f.Save(file);
}

std::string ReadProfileString(const std::string &section, const std::string &key, const std::string &def,
                              const std::string &file) {
  std::lock_guard lock(g_iniMutex);
  const IniFile f(file.c_str());
  std::string_view value;
  size_t index;
  if (!f.FindKey(section, key, &index, &value)) return def;
  return std::string(Unquote(value));
}

std::vector<std::string> ProfileSectionNames(const std::string &file) {
  std::lock_guard lock(g_iniMutex);
  return SectionNames(IniFile(file.c_str()));
}

std::vector<std::string> ProfileKeyNames(const std::string &section, const std::string &file) {
  std::lock_guard lock(g_iniMutex);
  return KeyNames(IniFile(file.c_str()), section);
}

}  // namespace plat
