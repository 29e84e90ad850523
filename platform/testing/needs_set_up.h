// Tests that need something the set-up (scripts/deps.sh) installs: on a developer's machine
// without it they skip; where the set-up ran (scripts/test.sh sets ZOR_STRICT_TESTS) they fail,
// so that a check that never runs cannot pass unseen.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#define ZOR_NEEDS_SET_UP(available, what)                                                       \
  do {                                                                                           \
    if (!(available)) {                                                                          \
      if (std::getenv("ZOR_STRICT_TESTS") != nullptr) FAIL() << what << " is missing (scripts/deps.sh installs it)"; \
      GTEST_SKIP() << what << " is missing (scripts/deps.sh installs it)";                       \
    }                                                                                            \
  } while (false)
