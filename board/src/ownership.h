// Opening and closing a board under the one-opener-per-kind rule shared by all processes.
#pragma once
#include <cstdint>

#include "device.h"

namespace zorusb {

// Opens the selected board for this process as `kind` (1 or 2): ZORUSB30_Open.
std::uint32_t OpenKind(int kind);
// Gives up `kind`: ZORUSB30_Close. The board handle stays until the next open or ZORUSB30_End.
std::uint32_t CloseKind(int kind);
// Clears every kind this process holds (the device object is going away).
void ReleaseOwnership(ProcessState &p);

}  // namespace zorusb
