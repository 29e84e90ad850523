// Test helpers for writers: a scratch folder per test, and a file-size limit that makes writes
// fail as on a full disk.
#pragma once
#include "file_size_limit.h"
#include "scratch_folder.h"

namespace formats_test {

// Every write past a size fails as on a full disk (the fixture all tests share).
using ::FileSizeLimit;

// A fresh folder per test, removed afterwards.
using ::ScratchDir;

}  // namespace formats_test
