// Helpers that ZORMon, ZORView and the plug-ins share: named shared memory and bitmap rows.
//
// Results follow one convention: 1 for success, -1 for failure. Every failure has already been
// shown through the message box port with its fixed English text when the call returns.
#pragma once
#include <string>

#include "common/message_box.h"
#include "platform/shared_memory.h"

inline constexpr const char *kTextSharedMemoryNotSecurable = "A shared memory was not securable.";
inline constexpr const char *kTextSharedMemoryNotSecured = "The shared memory is not secured.";
// Shown by callers whose copy into or out of an open mapping fails.
inline constexpr const char *kTextSharedMemoryMappingFailed = "Mapping of a shared memory went wrong.";

// Creates the named mapping with `size` bytes, read-write, zero-filled; `out` owns it afterwards.
// A mapping of that name that exists already is opened and counts as success when it holds at
// least `size` bytes; a smaller one is refused (closed, reported), so that nobody writes past its
// end. Failure: "A shared memory was not securable.", -1.
int CreateSharedMemory(plat::NamedMapping &out, int size, const std::string &name,
                       CMessageBoxPort &boxes = DefaultMessageBoxes());

// Opens an existing mapping at its real size (out.Size()); readers copy at most that much.
// Plug-ins open the picture and recording mappings ReadOnly. Failure: "The shared memory is not
// secured.", -1.
int OpenSharedMemory(plat::NamedMapping::Access access, plat::NamedMapping &out, const std::string &name,
                     CMessageBoxPort &boxes = DefaultMessageBoxes());

// Whether a mapping is usable for reading and writing its bytes: 1 when it is open; otherwise
// "Mapping of a shared memory went wrong.", the mapping is closed and -1.
int CheckSharedMemoryView(plat::NamedMapping &mapping, CMessageBoxPort &boxes = DefaultMessageBoxes());
// CreateSharedMemory, then its first `size` bytes set to 0 (a mapping that existed already may hold
// an earlier owner's bytes). -1 with the mapping closed on failure, after the failure's message.
int CreateSharedMemoryView(plat::NamedMapping &out, int size, const std::string &name,
                           CMessageBoxPort &boxes = DefaultMessageBoxes());

// The padding bytes at the end of a 24-bit bitmap row of `width` pixels: width mod 4, so that
// 3 x width + padding is a multiple of 4.
constexpr int DibRowPadding(unsigned width) { return static_cast<int>(width % 4); }
// The pixel bytes of a 24-bit bitmap of width x height at `zoom`: (padding of int(width x zoom) +
// 3 x width x zoom) x height x zoom, in double and truncated.
long long DibImageSize(unsigned width, unsigned height, double zoom);
