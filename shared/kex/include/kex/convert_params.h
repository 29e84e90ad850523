// The generator settings record KEX::ConvertParams and the KEX setting files (".kex").
#pragma once
#include <string>

namespace KEX {

// The file-dialog filter that both files of the generator family share.
inline constexpr const char *kKexSettingFilter = "KEX Setting File (*.kex)|*.kex|";

// How a generator view plays bulk data, kept in the program's ini file under the application's
// name. The pixel converter reads its format fields.
class ConvertParams {
public:
  // Raw mode: width, height, bit width and byte order come from the raw fields.
  static constexpr int kRawModeFromFields = 2;

  // The folder is the program's own; section and ini path stay empty until MakeIniPath().
  ConvertParams();

  // section = the application name; ini path = folder + "/" + application name + ".ini".
  void MakeIniPath();
  // Reads every key from the section and ini path held (not built here); missing keys take their
  // defaults, raw sizes below their limits are raised, and bulk file mode is always 1 afterwards.
  int Load();
  // MakeIniPath(), then writes every key as decimal text. 0 when the file refuses a write.
  int Save();

  int GetSyncMode() const { return syncMode; }
  void SetSyncMode(int v) { syncMode = v; }
  int GetPictureType() const { return pictureType; }
  void SetPictureType(int v) { pictureType = v; }
  int GetControlSync() const { return controlSync; }
  void SetControlSync(int v) { controlSync = v; }
  int GetInfinity() const { return infinity; }
  void SetInfinity(int v) { infinity = v; }
  int GetMemoryAssign() const { return memoryAssign; }
  void SetMemoryAssign(int v) { memoryAssign = v; }
  int GetViewPlaySpeed() const { return viewPlaySpeed; }
  void SetViewPlaySpeed(int v) { viewPlaySpeed = v; }
  int GetAdditionalLine() const { return additionalLine; }
  void SetAdditionalLine(int v) { additionalLine = v; }
  int GetBulkFileMode() const { return bulkFileMode; }
  void SetBulkFileMode(int v) { bulkFileMode = v; }
  int GetPlayMode() const { return playMode; }
  void SetPlayMode(int v) { playMode = v; }

  // The record's fields, in the order of the file's keys.
  int syncMode = 0;          // SyncMode
  int pictureType = 0;       // PictureType: a format code of the pixel converter
  int controlSync = 0;       // ControlSync
  int infinity = 0;          // Infinity: play in a loop
  int memoryAssign = 0;      // MemoryAssign: 8 or 16
  int viewPlaySpeed = 0;     // ViewPlaySpeed
  int additionalLine = 0;    // AdditionalLine
  int bulkFileMode = 0;      // BulkFileMode
  int playMode = 0;          // PlayMode
  std::string lastFileName;  // LastFileName
  std::string folder;        // the program's folder
  std::string applicationName;
  std::string section;
  std::string iniPath;
  int rawWidth = 0;           // RawWidth
  int rawHeight = 0;          // RawHeight
  int rawBitWidth = 0;        // RawBitWidth
  int rawEndian = 0;          // RawEndian: the byte order
  int rawMode = 0;            // kRawModeFromFields takes the raw fields
  int externalTrigger = 0;    // ExternalTrigger
  int externalPclk = 0;       // ExternalPclk
  int externalVHSync = 0;     // ExternalVHSync
  int monitoringCapture = 0;  // MonitoringCapture
  int triggerOut = 0;         // TriggerOut
};

// The video timing of a generator, section "KEXGenerator" of a KEX setting file.
struct KexGeneratorTiming {
  int VSPP = 0;
  int VSSP = 0;
  int PicWidth = 0;
  int PicHeight = 0;
  int HSSP = 0;
  int HSIP = 0;
  int HSPP = 0;
  int HSPR = 0;
  int DESP = 0;
  int DEIP = 0;
  int DEPP = 0;
  int DEPR = 0;
  friend bool operator==(const KexGeneratorTiming &, const KexGeneratorTiming &) = default;
};

inline constexpr const char *kKexSection = "KEXGenerator";

// Reads every key as a decimal integer (a missing key, or a file that cannot be read, gives 0).
KexGeneratorTiming ReadKexSettingFile(const std::string &path);
// Writes every key as decimal text; false when the file refuses a write.
bool WriteKexSettingFile(const std::string &path, const KexGeneratorTiming &timing);

}  // namespace KEX
