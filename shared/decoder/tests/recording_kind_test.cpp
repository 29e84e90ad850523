// Tests of the kind a recording file is read as, from its name.
#include <gtest/gtest.h>

#include "decoder/recording_options.h"

namespace {

TEST(RecordingKindOfPath, FileNameEndingDecides) {
  const struct {
    const char *path;
    RecordingKind kind;
  } cases[] = {
      {"/data/run.frmt", REC_KIND_AVI},
      {"/data/run0001.frm", REC_KIND_FRM},
      {"/data/clip.avi", REC_KIND_AVI},
      {"/data/list.avit", REC_KIND_AVI},
      {"/data/shot.raw", REC_KIND_RAW},
      {"/data/shot.bw", REC_KIND_BW},
      {"/data/rec.dat", REC_KIND_DAT},
      {"rec", REC_KIND_DAT},
      {"", REC_KIND_DAT},
      // A folder's name is not the file's kind.
      {"/data/run.frm/rec.dat", REC_KIND_DAT},
      {"/data/run.frm.d/rec", REC_KIND_DAT},
      {"/data/x.avi/y.raw", REC_KIND_RAW},
      {"/data/a.raw/b", REC_KIND_DAT},
      // Nor is a name that only contains an extension somewhere inside.
      {"/data/run.frm.bak", REC_KIND_DAT},
      // Endings are compared as written.
      {"/data/RUN.FRM", REC_KIND_DAT},
  };
  for (const auto &c : cases) EXPECT_EQ(RecordingKindOfPath(c.path), c.kind) << c.path;
}

}  // namespace
