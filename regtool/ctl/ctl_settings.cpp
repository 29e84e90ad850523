// ZORctl's ini file.
#include "ctl/ctl_settings.h"

namespace ctl {
namespace {

constexpr const char *kSlaveAddress = "SlaveAddress";
constexpr const char *kSubAddress = "SubAddress";
constexpr const char *kValue = "Value";
constexpr const char *kReadCounts = "ReadCounts";
constexpr const char *kRealTime = "RealTime";
constexpr const char *kWordAddress = "WordAddress";
constexpr const char *kRestart = "RestartConditionEnable";

}  // namespace

CProfileFile SettingsFile(const std::string &directory, const std::string &appName) {
  return CProfileFile(appName, directory + "/" + appName + ".ini");
}

PanelFields LoadSettings(const CProfileFile &ini) {
  PanelFields fields;
  fields.slaveAddress = ini.GetString(kSlaveAddress, "");
  fields.subAddress = ini.GetString(kSubAddress, "");
  fields.writeValue = ini.GetString(kValue, "");
  fields.readCounts = ini.GetString(kReadCounts, "");
  // A check box is 0 or 1; any other number reads as the default, unchecked. The texts are checked
  // when a command uses them, with its message.
  fields.realTime = ini.GetIntIn(kRealTime, 0, 0, 1) != 0;
  fields.wordAddress = ini.GetIntIn(kWordAddress, 0, 0, 1) != 0;
  fields.restart = ini.GetIntIn(kRestart, 0, 0, 1) != 0;
  return fields;
}

bool SaveSettings(const CProfileFile &ini, const PanelFields &fields) {
  // Every key is written even after a failure, as far as the file lets.
  bool ok = ini.WriteString(kSlaveAddress, fields.slaveAddress);
  ok = ini.WriteString(kSubAddress, fields.subAddress) && ok;
  ok = ini.WriteString(kValue, fields.writeValue) && ok;
  ok = ini.WriteString(kReadCounts, fields.readCounts) && ok;
  ok = ini.WriteInt(kRealTime, fields.realTime ? 1 : 0) && ok;
  ok = ini.WriteInt(kWordAddress, fields.wordAddress ? 1 : 0) && ok;
  ok = ini.WriteInt(kRestart, fields.restart ? 1 : 0) && ok;
  return ok;
}

}  // namespace ctl
