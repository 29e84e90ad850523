// The kind of a recording file from its name.
#include "decoder/recording_options.h"

namespace {

// The size check has to come first: with a text shorter than the ending, the subtraction would
// wrap around and substr would throw.
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// Matching is case-sensitive and looks at what follows the last '/'. "a/b.AVI", an empty path and
// a path ending in '/' match no ending and so count as DAT.
RecordingKind RecordingKindOfPath(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (EndsWith(name, ".frmt")) return REC_KIND_AVI;
  if (EndsWith(name, ".frm")) return REC_KIND_FRM;
  if (EndsWith(name, ".avi") || EndsWith(name, ".avit")) return REC_KIND_AVI;
  if (EndsWith(name, ".raw")) return REC_KIND_RAW;
  if (EndsWith(name, ".bw")) return REC_KIND_BW;
  return REC_KIND_DAT;
}
