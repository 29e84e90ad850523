// A horizontal scroll bar over a 64-bit range of pixels: the widget shows the range scaled down to
// what an int holds, the position and every step stay exact.
#pragma once
#include <QScrollBar>
#include <cstdint>
#include <functional>

namespace lens {

class CWideScrollBar final : public QScrollBar {
  Q_OBJECT

public:
  explicit CWideScrollBar(QWidget *parent = nullptr);

  // Range 0 .. maximum (negative maxima count as 0); the position is clamped into it.
  void SetWideRange(std::int64_t maximum);
  std::int64_t WideMaximum() const { return maximum_; }
  // Sets the position, clamped to the range; returns it.
  std::int64_t SetWidePosition(std::int64_t position);
  std::int64_t WidePosition() const { return position_; }

  // The step of a line; a page is ten lines.
  void SetLineStep(std::int64_t step) { lineStep_ = step > 0 ? step : 1; }
  std::int64_t LineStep() const { return lineStep_; }

  // Called after every user action with the new position.
  std::function<void(std::int64_t)> onScrolled;

  // Applies one scroll action as the user's (QAbstractSlider::SliderAction), for the keyboard and
  // for tests.
  void Apply(int action);

private:
  void Show();
  std::int64_t maximum_ = 0;
  std::int64_t position_ = 0;
  std::int64_t lineStep_ = 1;
  std::int64_t scale_ = 1;  // pixels per scroll bar unit
  bool showing_ = false;
};

}  // namespace lens
