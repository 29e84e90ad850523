// ZORMon's settings record: loaded from "ZORMon.ini" in the current directory, saved at exit.
#pragma once
#include <climits>
#include <cstdint>
#include <string>

#include "common/profile_file.h"
#include "common/zoom_text.h"

class CZorStatus;

class CZOROptions {
public:
  // The cut-out rectangle; an empty one means the whole camera picture.
  struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect &, const Rect &) = default;
  };

  static constexpr int kWindowNotSet = INT_MIN;  // 0x80000000
  static constexpr double kDefaultZoom = 1;
  static constexpr int kDefaultPreviewSeconds = 1;
  static constexpr int kDefaultSharedMemoryMByte = 128;
  static constexpr int kDefaultDisplayMemoryMByte = 32;
  static constexpr Rect kDefaultCutOut{0, 0, 2048, 1536};

  // Loads "ZORMon.ini" of the current directory.
  CZOROptions();
  // Loads "ZORMon.ini" of the given directory.
  explicit CZOROptions(const std::string &directory);
  // Saves, as the main frame's settings are written once, when it is destroyed.
  ~CZOROptions();
  CZOROptions(const CZOROptions &) = delete;
  CZOROptions &operator=(const CZOROptions &) = delete;

  // Writes every saved key in its order; false when the file could not be written. STSERR_MSG and
  // Rgb565ByteSwap are read but never written, so a value set by hand stays.
  bool Save();

  const std::string &Section() const { return profile_.Section(); }
  const std::string &IniPath() const { return profile_.IniPath(); }

  // Members bear the names of their ini keys.
  int MonSaveFormat = 0;     // 0 FRM, 1 AVI 1.0, 2 AVI 2.0
  int MonSaveInterlase = 0;  // 0/1, stored as a boolean
  bool SyncMode = false;     // true = "High Active"
  bool EdgeMode = true;      // data taken on the pixel clock's high edge
  bool VSyncInvert = false;
  bool SAVEAV = false;
  int MonSaveTimeNum = 5;                          // seconds
  int MonSaveFrameNum = 10;                        // frames
  int MonSavePreTimeNum = kDefaultPreviewSeconds;  // preview interval in seconds
  bool MonSaveFrames = false;                      // true = limit by seconds, false = by frame count
  bool MonSavePreviewFlag = true;
  std::string MonSaveFileName = "MonSave";
  int MonMode = 16;  // 2 = double buffer, 4, 8, 12, 16 = ring slots
  // The MipiParam of the board library, in this order.
  int SelectDataType = 0x1E;  // stored as lower-case hexadecimal without prefix
  int SelectNumberOfLanes = 4;
  int SelectVirtualChannel = 0;
  int IncludingEmbeddesLine = 1;
  int MipiErrAutoRecover = 1;
  bool Display = true;  // "Auto Window Size"
  double Zoom = kDefaultZoom;
  int PictureType = 0;
  Rect CutOutSize = kDefaultCutOut;                         // keys CutOutSizeLeft, -Top, -Right, -Bottom
  int SharedMemorySizeMByte = kDefaultSharedMemoryMByte;    // "SharedMonr", MiB
  int DisplayMemorySizeMByte = kDefaultDisplayMemoryMByte;  // "SharedMonPlugin", MiB
  CZorStatus *status = nullptr;  // the board access layer's status; set by the main frame
  bool isFrames = true;          // recording limit: true = frames, false = megabytes
  int FrameNum = 20;
  int MByteNum = 128;
  bool STSERR_MSG = false;  // a monitoring error as status text instead of a message box
  int RECTIMEOUT = 60;      // seconds
  int MONTIMEOUT = 10;      // seconds, 0 = none
  int Rgb565ByteSwap = 1;   // the RGB565 format code
  int RowBitMode = 0;       // RAW display: 0 the 8 bits from the MSB, 1 from the LSB
  int DataInputBitWidth = 8;
  int WindowX = kWindowNotSet;
  int WindowY = kWindowNotSet;
  int WindowWidth = kWindowNotSet;
  int WindowHeight = kWindowNotSet;

  // Ranges outside which a loaded value is replaced by its default: values that the program's own
  // commands and dialogs never produce and that would break it.
  static constexpr double kMinZoom = 0.0625, kMaxZoom = 64;  // the Zoom Down / Zoom Up limits
  static constexpr int kMaxSharedMemoryMByte = 256;          // the option dialog's limit
  static constexpr int kMaxDisplayMemoryMByte = 999;         // three digits in the option dialog
  static constexpr int kMaxCutOutSide = 99999;               // five digits in the option dialog

private:
  void Load();
  void BringBackBrokenValues();

  CProfileFile profile_;
};

// The part of the cut-out setting that lies on a camera of the given size, its width even, so that
// the board takes it: the whole picture for an empty setting or one wholly outside the camera; the
// setting itself while the camera's size is not known (0).
CZOROptions::Rect CutOutOnCamera(const CZOROptions::Rect &setting, int cameraWidth, int cameraHeight);

// The `PictureType` that goes with a MIPI data type, as the MIPI option dialog stores it: 0x1E -> 3,
// 0x24 -> 13, 0x2A -> 2, 0x2B -> 6, 0x2C -> 7, 0x2E -> 8, 0x2F -> 9, any other -> 2.
int PictureTypeOfMipiDataType(int dataType);
// The picture type a run uses (live monitoring, recording, Monitoring & Save): on a MIPI board (any
// model but 9), a setting the board cannot show (0, 4, 5, 10, 11, 12, 14: the parallel boards' types)
// gives way to the type of the MIPI data type setting, as the MIPI option dialog would store it;
// otherwise the setting itself. The choice is the run's alone and never goes back into the settings.
int MonitorPictureType(std::uint32_t boardModel, int pictureType, int selectDataType);
