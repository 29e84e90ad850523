// Loading and saving ZORView's settings.
#include "viewer_options.h"

#include "common/zoom_text.h"
#include "pix/picture_type.h"
#include "platform/module.h"
#include "viewer_texts.h"

namespace zorview {

std::string DefaultIniPath() { return plat::ExecutableDir() + "/" + kAppName + ".ini"; }

CZOROptions::CZOROptions() : CZOROptions(DefaultIniPath()) {}

CZOROptions::CZOROptions(const std::string &iniPath) : profile_(kAppName, iniPath) { Load(); }

CZOROptions::~CZOROptions() { Save(); }

void CZOROptions::Load() {
  // 0 "8bit from MSB", 1 "8bit from the LSB": another value would check a radio it does not mean.
  RawDataBit = profile_.GetIntIn("RawDataBit", 0, 0, 1);
  Display = profile_.GetBool("Display", true);
  // Kept with the precision the settings file has always had.
  Zoom = static_cast<float>(ParseZoomText(profile_.GetString("Zoom", FormatZoom(1.0))));
  // A zoom that is no number or lies outside what the zoom commands reach would leave nothing to
  // draw or no way back: it goes back to the default.
  if (!(Zoom >= kMinZoom && Zoom <= kMaxZoom)) Zoom = kDefaultZoom;
  SyncMode = profile_.GetInt("SyncMode", SyncMode);
  PictureType = profile_.GetInt("PictureType", PictureType);
  // A polarity or picture type that means nothing would make every recording fail to decode, and the
  // option dialog, which checks no radio for it, would keep it: they go back to their defaults.
  if (SyncMode != 0 && SyncMode != 1) SyncMode = 0;
  if (PictureType < 0 || PictureType >= static_cast<int>(kPictureTypeCount)) PictureType = 0;
  rawWidth = kRawWidth;
  rawHeight = kRawHeight;
  rawBitWidth = kRawBitWidth;
  // Nothing sets the byte order before the option dialog does: headerless raw files hold their
  // pixels high byte first, and so they are read until the dialog says otherwise.
  littleEndian = 0;
}

bool CZOROptions::Save() const {
  bool ok = profile_.WriteInt("RawDataBit", RawDataBit);
  ok &= profile_.WriteBool("Display", Display);
  ok &= profile_.WriteString("Zoom", FormatZoom(static_cast<float>(Zoom)));
  ok &= profile_.WriteInt("SyncMode", SyncMode);
  ok &= profile_.WriteInt("PictureType", PictureType);
  return ok;
}

}  // namespace zorview
