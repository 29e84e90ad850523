// Named shared memory mappings ("file mappings"), private to the user who creates them: files in
// the user's own folder (UserRuntimeDir), memory-backed where that folder is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/errors.h"

namespace plat {

// The file of a mapping name: "<UserRuntimeDir()>/<name>.map", '/' in the name turned to '_'.
// Empty when the user has no private folder.
std::string MappingPath(const std::string &name);

// Removes the user's mappings whose creator is gone: memory nobody can reach any more. Create does
// it on its way, and so does every attach to a shared section, so that any start of a program of
// the suite gives back what a crashed one left.
void RemoveAbandonedMappings();

class NamedMapping {
public:
  enum class Access { ReadOnly, ReadWrite };

  NamedMapping() = default;
  ~NamedMapping();
  NamedMapping(NamedMapping &&other) noexcept;
  NamedMapping &operator=(NamedMapping &&other) noexcept;
  NamedMapping(const NamedMapping &) = delete;
  NamedMapping &operator=(const NamedMapping &) = delete;

  // Creates the mapping with `size` bytes, zero-filled, mode 0600. When it exists already it is
  // opened as it is: alreadyExisted() is true and size() gives its real size, which may differ.
  // The creators own the name: it is removed when the last creating object closes. A mapping whose
  // creator died without closing it is not "existing": it is replaced, and every other mapping
  // of the user that a gone creator left is removed on the way.
  ErrorCode Create(const std::string &name, std::size_t size);
  // Opens an existing mapping at its real size. kErrorFileNotFound when there is none (or its
  // creator is gone).
  ErrorCode Open(const std::string &name, Access access);
  void Close();

  bool IsOpen() const { return data_ != nullptr; }
  bool AlreadyExisted() const { return alreadyExisted_; }
  bool Writable() const { return writable_; }
  std::size_t Size() const { return size_; }
  std::uint8_t *Data() { return static_cast<std::uint8_t *>(data_); }
  const std::uint8_t *Data() const { return static_cast<const std::uint8_t *>(data_); }
  const std::string &Name() const { return name_; }

  // Bounded copies: never touch a byte past the mapping. Return the bytes copied.
  std::size_t Read(std::size_t offset, void *out, std::size_t count) const;
  std::size_t Write(std::size_t offset, const void *in, std::size_t count);

  // The size of an existing mapping without opening it; 0 when there is none.
  static std::size_t SizeOf(const std::string &name);

private:
  void *data_ = nullptr;
  std::size_t size_ = 0;
  bool alreadyExisted_ = false;
  bool writable_ = false;
  int ownerFd_ = -1;  // a creator's: keeps its presence lock; -1 for an opener
  int dirFd_ = -1;    // a creator's: the folder's handle, which holds its file
  std::string name_;
  std::string file_;  // a creator's: the file's name in the folder
};

// An existing mapping read through its file instead of a view: for a few small reads spread over a
// large mapping, which a view would pay with a page fault each.
class MappingReader {
public:
  MappingReader() = default;
  ~MappingReader();
  MappingReader(const MappingReader &) = delete;
  MappingReader &operator=(const MappingReader &) = delete;

  // As NamedMapping::Open for reading: kErrorFileNotFound when there is none (or its creator is gone).
  ErrorCode Open(const std::string &name);
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  std::size_t Size() const { return size_; }
  // A bounded copy, as NamedMapping::Read: never a byte past the mapping. Returns the bytes copied.
  std::size_t Read(std::size_t offset, void *out, std::size_t count) const;

private:
  int fd_ = -1;
  std::size_t size_ = 0;
};

}  // namespace plat
