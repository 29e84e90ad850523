// The host's picture mapping ("SharedMonPlugin" or "SharedView") as the monitor plug-ins read it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/message_box.h"
#include "platform/shared_memory.h"
#include "scope_trace.h"

namespace monplg {

// Copies the pixels behind the picture block's 512-byte header out of the host's mapping.
//
// The mapping is opened at the first copy and kept: opening and mapping it for every picture would
// cost a fault for every page copied. Forget() lets go of it when the host makes it anew
// (WM_PLG_MEMORY_SIZES). A mapping that cannot be opened is reported once through the boxes (when
// there are any), not at every picture, until an open succeeds again.
class CHostPicture {
public:
  CHostPicture(std::string mappingName, CMessageBoxPort *boxes);

  // Copies min(out.size(), what the mapping holds behind the header) bytes into `out`; the rest of
  // `out` is left as it is. The bytes copied, or nothing when the mapping cannot be opened.
  std::optional<std::size_t> Copy(std::span<std::uint8_t> out);
  // Copies only the pixels of a trace (see TracePixels) into the same places of `out`, which stands
  // for the whole picture: a waveform reads one row or column, not the picture. Pixels past `out` or
  // the mapping are left out. False when the mapping cannot be opened.
  bool CopyTrace(std::span<std::uint8_t> out, const TraceLayout &layout);
  // The bytes the mapping holds behind the header; 0 when it cannot be opened.
  std::size_t Capacity();
  void Forget() { mapping_.Close(); }

private:
  bool EnsureOpen();

  std::string name_;
  CMessageBoxPort *boxes_;
  plat::NamedMapping mapping_;
  bool reported_ = false;
};

}  // namespace monplg
