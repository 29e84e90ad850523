// Keeps C++ exceptions from crossing the library's C boundary.
#pragma once
#include <cstdint>
#include <new>

#include "platform/errors.h"
#include "transport.h"

namespace zorusb {

// Runs `body`; a failed allocation becomes the system's out-of-memory code, anything else a general
// failure, as a driver request that failed would report them.
template <typename Body>
std::uint32_t Guarded(Body &&body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return Win32Failure(plat::kErrorNotEnoughMemory);
  } catch (...) {
    return Win32Failure(plat::kErrorGenFailure);
  }
}

}  // namespace zorusb
