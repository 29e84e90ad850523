// ZORctl's ini file: the panel's four fields and three check boxes, kept between runs.
//
// The file is named after the program ("ZORctl.ini") in the current directory, one section of the
// program's name; texts are stored as typed, check boxes as 0 or 1.
#pragma once
#include <string>

#include "common/profile_file.h"
#include "ctl/panel_fields.h"

namespace ctl {

// "<directory>/<appName>.ini", section <appName>.
CProfileFile SettingsFile(const std::string &directory, const std::string &appName);

// Missing keys read as empty texts and unchecked boxes.
PanelFields LoadSettings(const CProfileFile &ini);
// False when the file could not be written.
bool SaveSettings(const CProfileFile &ini, const PanelFields &fields);

}  // namespace ctl
