// ZORView's settings: how recordings are decoded and shown, kept in "ZORView.ini" beside the program.
#pragma once
#include <string>

#include "common/profile_file.h"
#include "decoder/recording_options.h"

namespace zorview {

// The decoding values live in the base class, which the decoder receives a copy of; Display and
// Zoom belong to the view. Loaded when built, written back when destroyed.
class CZOROptions : public CRecordingDataOptions {
public:
  static constexpr int kRawWidth = 1920, kRawHeight = 1080, kRawBitWidth = 16;
  // Zooms outside the range the zoom commands can reach from any saved value are not used.
  static constexpr double kMinZoom = 0.0625, kMaxZoom = 64, kDefaultZoom = 1;

  // Settings of "<folder of the program>/ZORView.ini".
  CZOROptions();
  // Settings of the ini file at `iniPath`.
  explicit CZOROptions(const std::string &iniPath);
  ~CZOROptions() override;
  CZOROptions(const CZOROptions &) = delete;
  CZOROptions &operator=(const CZOROptions &) = delete;

  // Writes the saved keys now; false when the file cannot be written.
  bool Save() const;
  // The decoding part, as the decoder takes it.
  CRecordingDataOptions DecodingOptions() const { return *this; }

  const std::string &IniPath() const { return profile_.IniPath(); }
  const std::string &Section() const { return profile_.Section(); }

  bool Display = true;  // fit the main window to the picture
  double Zoom = kDefaultZoom;

private:
  void Load();
  CProfileFile profile_;
};

// "<folder of the running program>/ZORView.ini".
std::string DefaultIniPath();

}  // namespace zorview
