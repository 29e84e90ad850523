// The waveform monitors' settings: trace colours, the boxes' states and the cursor, in section "ScopeV"
// or "ScopeH" of the plug-in's ini file.
#pragma once
#include <array>
#include <string>

namespace monplg {

struct ScopeColour {
  int red = 0, green = 0, blue = 0;
  friend bool operator==(const ScopeColour &, const ScopeColour &) = default;
};

// The colours in the order they are kept: the grid, the background, then the traces Y, U, V, R, G, B.
enum ScopeColourIndex : int { kColourGrid, kColourBackground, kColourFirstTrace, kColourCount = kColourFirstTrace + 6 };

// The largest column (ScopeV) or row (ScopeH) the cursor's up-down control reaches.
inline constexpr int kMaxScopeCursor = 32767;

struct ScopeSettings {
  std::array<ScopeColour, kColourCount> colours{{{80, 80, 0},
                                                 {0, 0, 0},
                                                 {255, 255, 255},
                                                 {255, 255, 0},
                                                 {0, 255, 255},
                                                 {255, 0, 0},
                                                 {0, 255, 0},
                                                 {0, 0, 255}}};
  bool realtime = false;
  std::array<bool, 6> view{};  // Y, U, V, R, G, B
  bool viewCursor = false;
  int cursor = 0;
  bool halfScale = false;

  friend bool operator==(const ScopeSettings &, const ScopeSettings &) = default;
};

// Reads the keys of `section` in their order, each missing one at its default.
ScopeSettings LoadScopeSettings(const std::string &iniPath, const std::string &section);
// Writes every key in the same order: integers as decimal text, the boxes as "true" or "false".
void SaveScopeSettings(const ScopeSettings &settings, const std::string &iniPath, const std::string &section);

}  // namespace monplg
