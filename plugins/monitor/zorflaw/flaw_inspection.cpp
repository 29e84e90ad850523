// ZORFLAW's dark-pixel inspection.
#include "flaw_inspection.h"

#include <array>
#include <climits>
#include <cstdio>
#include <utility>

#include "common/profile_file.h"
#include "pix/picture_type.h"

namespace monplg {
namespace {

// Counts dark pixels in a test area over a run of pictures and turns their average into an OK or
// NG verdict. Start accepts the settings and resets the run; OnPicture then checks each picture,
// adds CountDarkPixels to the sum and asks Verdict for the result when no pictures remain. The
// frame size must be set before Start, because the area is checked against it, and it may change
// during a run. The settings are read and written through one key table, so both directions use
// the same keys and order.
constexpr const char *kSection = "ZORFLAW";

// The keys in the order of FlawSettings.
constexpr std::array<std::pair<const char *, int FlawSettings::*>, 7> kKeys{{
    {"FrameCount", &FlawSettings::frameCount},
    {"NGCount", &FlawSettings::ngCount},
    {"TestArea-Left", &FlawSettings::left},
    {"TestArea-Top", &FlawSettings::top},
    {"TestArea-Right", &FlawSettings::right},
    {"TestArea-Bottom", &FlawSettings::bottom},
    {"Threshold", &FlawSettings::threshold},
}};

// Both the count and the run ask this, so they agree on which pictures need a full copy and a
// fitting area.
bool InspectsType(int pictureType) {
  return pictureType == PT_UYVY || pictureType == PT_YUY2 || pictureType == PT_YVYU || pictureType == PT_VYUY;
}

// Dark pixels of one row: luminance bytes 3 apart, each at most `limit`. Four counts side by side, so
// that the comparisons do not wait on one another.
std::uint64_t CountRow(const std::uint8_t *p, std::size_t pixels, std::uint8_t limit) {
  // A row's length comes from an int, so no 32-bit counter can overflow; the sum is widened to 64
  // bits before adding.
  std::uint32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
  std::size_t x = 0;
  for (; x + 4 <= pixels; x += 4, p += 12) {
    c0 += p[0] <= limit;
    c1 += p[3] <= limit;
    c2 += p[6] <= limit;
    c3 += p[9] <= limit;
  }
  // The last 0 to 3 pixels: of 10, two rounds above take 8 and this loop takes 2.
  for (; x < pixels; ++x, p += 3) c0 += p[0] <= limit;
  return std::uint64_t{c0} + c1 + c2 + c3;
}

}  // namespace

FlawSettings LoadFlawSettings(const std::string &iniPath) {
  const CProfileFile file(kSection, iniPath);
  FlawSettings s;
  // No count, coordinate or threshold is negative: such a value reads as the default 0.
  for (const auto &[key, member] : kKeys) s.*member = file.GetIntIn(key, 0, 0, INT_MAX);
  return s;
}

void SaveFlawSettings(const FlawSettings &settings, const std::string &iniPath) {
  const CProfileFile file(kSection, iniPath);
  for (const auto &[key, member] : kKeys) file.WriteInt(key, settings.*member);
}

std::string FlawAreaMessage(int width, int height) {
  char text[256];
  std::snprintf(text, sizeof text,
                "検査対象範囲がフレームサイズの指定に誤りがあります。フレームサイズは、高さ = %d　幅 = %dです",
                height, width);
  return text;
}

std::uint64_t CountDarkPixels(std::span<const std::uint8_t> pixels, int width, int pictureType,
                              const FlawSettings &area) {
  // An inverted area must leave here, as its negative width or height would become a huge unsigned
  // number below.
  if (!InspectsType(pictureType) || area.top >= area.bottom || area.left >= area.right) return 0;
  if (area.threshold <= 0) return 0;
  const std::size_t columns = static_cast<std::size_t>(area.right - area.left);
  const std::size_t rows = static_cast<std::size_t>(area.bottom - area.top);
  if (area.threshold > 255) return std::uint64_t{columns} * rows;
  // Below the threshold is the same as at most one less: 11 gives limit 10. The checks above leave
  // 1 to 255, so the result fits a byte.
  const auto limit = static_cast<std::uint8_t>(area.threshold - 1);
  const std::size_t stride = 3 * static_cast<std::size_t>(width);
  // With width 8, top 1 and left 2 the first byte is 24 + 6 = 30.
  const std::uint8_t *row = pixels.data() + static_cast<std::size_t>(area.top) * stride +
                            3 * static_cast<std::size_t>(area.left);
  std::uint64_t count = 0;
  for (std::size_t y = 0; y < rows; ++y, row += stride) count += CountRow(row, columns, limit);
  return count;
}

bool CFlawInspection::AreaFits(const FlawSettings &s) const {
  return s.right >= 0 && s.bottom >= 0 && s.left >= 0 && s.top >= 0 && s.right <= width_ && s.bottom <= height_ &&
         s.left <= s.right && s.top <= s.bottom;
}

bool CFlawInspection::Start(const FlawSettings &s) {
  // Checked before any member is assigned, so a refused start leaves a run in progress untouched.
  if (!AreaFits(s)) return false;
  accepted_ = s;
  remaining_ = s.frameCount;
  darkSum_ = 0;
  return true;
}

std::optional<std::string> CFlawInspection::OnPicture(std::span<const std::uint8_t> pixels, int pictureType) {
  if (remaining_ <= 0) return std::nullopt;
  // Other pictures are not inspected: they count, adding nothing, whatever their copy holds.
  if (InspectsType(pictureType)) {
    const std::uint64_t needed = 3 * std::uint64_t(width_ > 0 ? width_ : 0) * std::uint64_t(height_ > 0 ? height_ : 0);
    // The size may have changed since Start, so the area is checked again. Leaving before the
    // decrement makes the run wait for another picture.
    if (pixels.size() < needed || !AreaFits(accepted_)) return std::nullopt;
    darkSum_ += CountDarkPixels(pixels, width_, pictureType, accepted_);
  }
  if (--remaining_ > 0) return std::nullopt;
  return Verdict(darkSum_, accepted_.frameCount, accepted_.ngCount);
}

std::string CFlawInspection::Verdict(std::uint64_t darkSum, int frameCount, int ngCount) {
  if (frameCount <= 0) return "OK";
  const std::uint64_t average = darkSum / static_cast<std::uint64_t>(frameCount);
  // A negative limit is tested first, because the cast would turn it into a huge one that no
  // average exceeds.
  return ngCount < 0 || static_cast<std::uint64_t>(ngCount) < average ? "NG" : "OK";
}

}  // namespace monplg
