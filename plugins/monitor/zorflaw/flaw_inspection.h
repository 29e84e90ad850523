// ZORFLAW's dark-pixel inspection without a window: the test area's check, the count per picture and
// the verdict of a run.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace monplg {

// The seven edits of the dialog, in their order.
struct FlawSettings {
  int frameCount = 0;  // pictures of a run
  int ngCount = 0;     // dark pixels allowed per picture on average
  int left = 0, top = 0, right = 0, bottom = 0;  // the half-open test area in picture pixels
  int threshold = 0;   // a luminance byte below this is dark
  friend bool operator==(const FlawSettings &, const FlawSettings &) = default;
};

FlawSettings LoadFlawSettings(const std::string &iniPath);
void SaveFlawSettings(const FlawSettings &settings, const std::string &iniPath);

// "検査対象範囲が…" with the picture's height and width, shown for an area that does not fit.
std::string FlawAreaMessage(int width, int height);

// The dark pixels (luminance byte below `threshold`) of [left, right) x [top, bottom) of a picture of
// 3-byte Y, U, V pixels, `width` per row. Only YUV pictures (types 0, 3, 4, 5) are inspected; any
// other type counts 0. The caller makes sure the area lies inside the picture and the picture inside
// `pixels`.
std::uint64_t CountDarkPixels(std::span<const std::uint8_t> pixels, int width, int pictureType,
                              const FlawSettings &area);

// One run after another over the published pictures.
class CFlawInspection {
public:
  // WM_PLG_FRAME_SIZE.
  void SetFrameSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // True when the area fits the current picture size (all corners at least 0, right within the
  // width, bottom within the height, left <= right, top <= bottom).
  bool AreaFits(const FlawSettings &s) const;

  // START: with an area that fits, a new run of the given values begins (the previous verdict
  // stays until the new one); false, with nothing changed, otherwise.
  bool Start(const FlawSettings &s);
  bool Running() const { return remaining_ > 0; }
  const FlawSettings &Accepted() const { return accepted_; }

  // A picture of the run: counts it and returns the verdict ("OK" or "NG") after the last one. A YUV
  // picture whose copy does not hold width x height x 3 bytes or whose size no longer holds the
  // accepted area is skipped: it does not count and the run waits for the next. Other picture types
  // count with 0 dark pixels.
  std::optional<std::string> OnPicture(std::span<const std::uint8_t> pixels, int pictureType);

  std::uint64_t DarkSum() const { return darkSum_; }
  int Remaining() const { return remaining_; }

  // "NG" when the average count per picture (sum / frame count, truncated) exceeds the NG count.
  static std::string Verdict(std::uint64_t darkSum, int frameCount, int ngCount);

private:
  int width_ = 0, height_ = 0;
  FlawSettings accepted_;
  int remaining_ = 0;
  std::uint64_t darkSum_ = 0;
};

}  // namespace monplg
