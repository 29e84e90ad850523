// The waveform monitors' settings in their ini file.
#include "scope_settings.h"

#include "common/profile_file.h"

namespace monplg {
namespace {

// The key prefixes of the colours, in the order of ScopeColourIndex.
constexpr std::array<const char *, kColourCount> kColourKeys{"WFFrameColor", "WFBGColor", "WFYcolor", "WFUcolor",
                                                            "WFVcolor",     "WFRcolor",  "WFGcolor", "WFBcolor"};
constexpr std::array<const char *, 6> kViewKeys{"WFViewY", "WFViewU", "WFViewV", "WFViewR", "WFViewG", "WFViewB"};

// Every key in its order with the member it holds: one walk serves loading and saving.
template <class Settings, class Colour, class Flag, class Int>
void ForEachKey(Settings &s, Colour colour, Flag flag, Int integer) {
  for (std::size_t i = 0; i < kColourKeys.size(); ++i) colour(std::string(kColourKeys[i]), s.colours[i]);
  flag("WFRealTime", s.realtime);
  for (std::size_t i = 0; i < kViewKeys.size(); ++i) flag(kViewKeys[i], s.view[i]);
  flag("WFViewCursor", s.viewCursor);
  integer("WFCursorPos", s.cursor);
  flag("WFScale", s.halfScale);
}

}  // namespace

ScopeSettings LoadScopeSettings(const std::string &iniPath, const std::string &section) {
  const CProfileFile file(section, iniPath);
  ScopeSettings s;
  ForEachKey(
      s,
      // A colour part outside 0..255 and a cursor outside the up-down control's range read as their
      // defaults.
      [&](const std::string &key, ScopeColour &c) {
        c = {file.GetIntIn(key + "Red", c.red, 0, 255), file.GetIntIn(key + "Green", c.green, 0, 255),
             file.GetIntIn(key + "Blue", c.blue, 0, 255)};
      },
      [&](const char *key, bool &value) { value = file.GetBool(key, value); },
      [&](const char *key, int &value) { value = file.GetIntIn(key, value, 0, kMaxScopeCursor); });
  return s;
}

void SaveScopeSettings(const ScopeSettings &settings, const std::string &iniPath, const std::string &section) {
  const CProfileFile file(section, iniPath);
  ScopeSettings s = settings;
  ForEachKey(
      s,
      [&](const std::string &key, ScopeColour &c) {
        file.WriteInt(key + "Red", c.red);
        file.WriteInt(key + "Green", c.green);
        file.WriteInt(key + "Blue", c.blue);
      },
      [&](const char *key, bool &value) { file.WriteBool(key, value); },
      [&](const char *key, int &value) { file.WriteInt(key, value); });
}

}  // namespace monplg
