// The 64-bit scroll bar of the waveform views.
#include "lensui/wide_scroll_bar.h"

#include <algorithm>
#include <limits>

namespace lens {
namespace {
// Maps a 64-bit range onto the int range of QScrollBar by dividing it by a whole-number scale. The
// 64-bit position is the one that counts: a user's action changes it in Apply, and Show then
// writes range, steps and thumb back to the widget. Only Apply calls onScrolled, so a position set
// through SetWidePosition is not reported back to its setter.
constexpr std::int64_t kWidgetMaximum = std::numeric_limits<int>::max() / 2;
}

CWideScrollBar::CWideScrollBar(QWidget *parent) : QScrollBar(Qt::Horizontal, parent) {
  setRange(0, 0);
  // The scroll bar's own moves are replaced by the view's steps.
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
    if (!showing_) Apply(action);
  });
}

void CWideScrollBar::SetWideRange(std::int64_t maximum) {
  maximum_ = std::max<std::int64_t>(0, maximum);
  // The + 1 keeps maximum_ / scale_ within kWidgetMaximum: for 3000000000 the quotient is 2, the
  // scale 3 and the widget's maximum 1000000000.
  scale_ = maximum_ / kWidgetMaximum + 1;
  position_ = std::clamp<std::int64_t>(position_, 0, maximum_);
  Show();
}

std::int64_t CWideScrollBar::SetWidePosition(std::int64_t position) {
  position_ = std::clamp<std::int64_t>(position, 0, maximum_);
  Show();
  return position_;
}

void CWideScrollBar::Apply(int action) {
  std::int64_t p = position_;
  switch (action) {
    case SliderSingleStepAdd: p += lineStep_; break;
    case SliderSingleStepSub: p -= lineStep_; break;
    case SliderPageStepAdd: p += 10 * lineStep_; break;
    case SliderPageStepSub: p -= 10 * lineStep_; break;
    case SliderToMinimum: p = 0; break;
    case SliderToMaximum: p = maximum_; break;
    case SliderMove: {
      // The thumb: its place, moved on by its own remainder of a step.
      const std::int64_t track = static_cast<std::int64_t>(sliderPosition()) * scale_;
      p = track + track % lineStep_;
      break;
    }
    default: return;
  }
  SetWidePosition(p);
  if (onScrolled) onScrolled(position_);
}

void CWideScrollBar::Show() {
  // Actions raised while the widget is being updated are not the user's and are ignored.
  showing_ = true;
  const int widgetMaximum = static_cast<int>(maximum_ / scale_);
  setRange(0, widgetMaximum);
  // A step smaller than the scale divides to 0, so at least 1 is kept.
  setSingleStep(static_cast<int>(std::clamp<std::int64_t>(lineStep_ / scale_, 1, kWidgetMaximum)));
  setPageStep(static_cast<int>(std::clamp<std::int64_t>(10 * lineStep_ / scale_, 1, kWidgetMaximum)));
  setValue(static_cast<int>(position_ / scale_));
  showing_ = false;
}

}  // namespace lens
