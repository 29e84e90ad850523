// What ScopeV or ScopeH does with each picture the host publishes while it reads in Realtime: copy the
// pixels of its trace out of the host's mapping, take the trace and plot it.
#pragma once
#include <QImage>
#include <cstdint>
#include <vector>

#include "host_picture.h"
#include "scope_plot.h"
#include "scope_trace.h"

class ScopeFrameWork {
public:
  ScopeFrameWork(const std::string &mappingName, monplg::ScopeAxis axis)
      : picture_(mappingName, nullptr),
        axis_(axis),
        plot_(axis.column ? QSize(257, 721) : QSize(1281, 257), QImage::Format_RGB32) {
    shown_.fill(true);
  }
  // One picture of width x height: false when the mapping could not be read.
  bool Run(int width, int height) {
    copy_.resize(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const int cursor = axis_.column ? width / 2 : height / 2;
    if (!picture_.CopyTrace(copy_, monplg::TracePixels({copy_, width, height, 0}, axis_, cursor, 0, 1.0)))
      return false;
    const auto trace = monplg::ExtractTrace({copy_, width, height, 0}, axis_, cursor, 0, 1.0);
    monplg::PaintScopePlot(plot_, axis_, settings_, shown_, trace);
    return !trace.empty();
  }

private:
  monplg::CHostPicture picture_;
  monplg::ScopeAxis axis_;
  monplg::ScopeSettings settings_;
  std::array<bool, monplg::kTraceCount> shown_{};
  std::vector<std::uint8_t> copy_;
  QImage plot_;
};
