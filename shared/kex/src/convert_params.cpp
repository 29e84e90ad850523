// Load and save of the generator settings record, and the KEX setting files.
#include "kex/convert_params.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "common/profile_file.h"
#include "platform/ini.h"
#include "platform/module.h"

namespace KEX {

namespace {

// The application name: the program's file name without its extension.
std::string ProgramName() {
  std::string name = plat::ExecutablePath();
  const std::size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // The directory is already gone, so a dot in a folder name cannot be taken for the extension.
  // Only the last extension is cut, and a name that merely begins with a dot is kept whole.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// The KEX keys in the order of the file.
constexpr std::pair<const char *, int KexGeneratorTiming::*> kKexKeys[] = {
    {"VSPP", &KexGeneratorTiming::VSPP},         {"VSSP", &KexGeneratorTiming::VSSP},
    {"PicWidth", &KexGeneratorTiming::PicWidth}, {"PicHeight", &KexGeneratorTiming::PicHeight},
    {"HSSP", &KexGeneratorTiming::HSSP},         {"HSIP", &KexGeneratorTiming::HSIP},
    {"HSPP", &KexGeneratorTiming::HSPP},         {"HSPR", &KexGeneratorTiming::HSPR},
    {"DESP", &KexGeneratorTiming::DESP},         {"DEIP", &KexGeneratorTiming::DEIP},
    {"DEPP", &KexGeneratorTiming::DEPP},         {"DEPR", &KexGeneratorTiming::DEPR},
};

// A decimal integer as atoi reads it (blanks, a sign, digits up to the first other character), with
// values beyond an int held at its limits.
int DecimalValue(const char *text) {
  errno = 0;
  // strtol holds values beyond a long at its limits, so the two tests below also catch those. Text
  // without digits gives 0, and "12ab" gives 12.
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

ConvertParams::ConvertParams() : folder(plat::ExecutableDir()), applicationName(ProgramName()) {}

// Folder "/opt/gen" with the name "gen" gives "/opt/gen/gen.ini" and section "gen".
void ConvertParams::MakeIniPath() {
  section = applicationName;
  iniPath = folder + "/" + applicationName + ".ini";
}

// Reads from section and iniPath as they stand, so MakeIniPath must have run first; Save does that
// itself, Load does not. The second argument of each call is the value used when the key is
// absent, and the result is 1 in every case.
int ConvertParams::Load() {
  const CProfileFile ini(section, iniPath);
  syncMode = ini.GetInt("SyncMode", 0);
  pictureType = ini.GetInt("PictureType", 2);
  controlSync = ini.GetInt("ControlSync", 0);
  memoryAssign = ini.GetInt("MemoryAssign", 16);
  viewPlaySpeed = ini.GetInt("ViewPlaySpeed", 300);
  additionalLine = ini.GetInt("AdditionalLine", 0);
  bulkFileMode = ini.GetInt("BulkFileMode", 0);
  lastFileName = ini.GetString("LastFileName", "");
  infinity = ini.GetInt("Infinity", 1);
  playMode = ini.GetInt("PlayMode", 0);
  // Replaces the value read from the file, so the mode is 1 after each load.
  bulkFileMode = 1;
  rawEndian = ini.GetInt("RawEndian", 1);
  rawBitWidth = ini.GetInt("RawBitWidth", 16);
  rawHeight = ini.GetInt("RawHeight", 640);
  rawWidth = ini.GetInt("RawWidth", 480);
  // A width or height below 16 goes back to the default instead of up to 16: a width of 10 becomes
  // 480. A bit width below 8 is raised to 8, not to its default of 16. There is no upper limit
  // here.
  if (rawWidth < 16) rawWidth = 480;
  if (rawHeight < 16) rawHeight = 640;
  if (rawBitWidth < 8) rawBitWidth = 8;
  externalTrigger = ini.GetInt("ExternalTrigger", 0);
  externalPclk = ini.GetInt("ExternalPclk", 0);
  externalVHSync = ini.GetInt("ExternalVHSync", 0);
  monitoringCapture = ini.GetInt("MonitoringCapture", 0);
  triggerOut = ini.GetInt("TriggerOut", 0);
  return 1;
}

// Rebuilds the path first, so a changed folder or applicationName decides where the settings go.
int ConvertParams::Save() {
  MakeIniPath();
  const CProfileFile ini(section, iniPath);
  bool ok = true;
  // &= evaluates its right side even when ok is already false, so one failed key does not keep the
  // others from being written.
  ok &= ini.WriteInt("SyncMode", syncMode);
  ok &= ini.WriteInt("PictureType", pictureType);
  ok &= ini.WriteInt("ControlSync", controlSync);
  ok &= ini.WriteInt("Infinity", infinity);
  ok &= ini.WriteInt("MemoryAssign", memoryAssign);
  ok &= ini.WriteInt("ViewPlaySpeed", viewPlaySpeed);
  ok &= ini.WriteInt("AdditionalLine", additionalLine);
  ok &= ini.WriteInt("BulkFileMode", bulkFileMode);
  ok &= ini.WriteInt("PlayMode", playMode);
  ok &= ini.WriteString("LastFileName", lastFileName);
  ok &= ini.WriteInt("RawBitWidth", rawBitWidth);
  ok &= ini.WriteInt("RawHeight", rawHeight);
  ok &= ini.WriteInt("RawWidth", rawWidth);
  ok &= ini.WriteInt("RawEndian", rawEndian);
  ok &= ini.WriteInt("ExternalTrigger", externalTrigger);
  ok &= ini.WriteInt("ExternalPclk", externalPclk);
  ok &= ini.WriteInt("ExternalVHSync", externalVHSync);
  ok &= ini.WriteInt("MonitoringCapture", monitoringCapture);
  ok &= ini.WriteInt("TriggerOut", triggerOut);
  return ok ? 1 : 0;
}

// A key that is absent reads as "0", so its field becomes 0. Reader and writer share kKexKeys, so
// a new setting needs one row there to be handled by both.
KexGeneratorTiming ReadKexSettingFile(const std::string &path) {
  KexGeneratorTiming timing;
  for (const auto &[key, field] : kKexKeys) {
    char value[128];
    plat::GetPrivateProfileString(kKexSection, key, "0", value, sizeof value, path.c_str());
    timing.*field = DecimalValue(value);
  }
  return timing;
}

// Tries each key even after a failure; false can therefore mean a file that is partly updated.
bool WriteKexSettingFile(const std::string &path, const KexGeneratorTiming &timing) {
  bool ok = true;
  for (const auto &[key, field] : kKexKeys) {
    ok &= plat::WritePrivateProfileString(kKexSection, key, std::to_string(timing.*field).c_str(),
                                          path.c_str());
  }
  return ok;
}

}  // namespace KEX
