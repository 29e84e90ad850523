// The waveform monitors' plot: grid and traces drawn into the bitmap that the dialog shows.
#pragma once
#include <QImage>
#include <array>
#include <vector>

#include "scope_settings.h"
#include "scope_trace.h"

namespace monplg {

// Fills `image` (257 x 721 for ScopeV, 1281 x 257 for ScopeH) with the background, draws the grid at
// the values 64, 128, 192 and 256, then each shown trace in the order Y, U, V, R, G, B: ScopeV puts
// the value across and the rows down, ScopeH the columns across and the value up (256 - value).
void PaintScopePlot(QImage &image, const ScopeAxis &axis, const ScopeSettings &settings,
                    const std::array<bool, kTraceCount> &shown, const std::vector<ScopeSample> &trace);

}  // namespace monplg
