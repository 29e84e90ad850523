// The texts the viewer plug-ins show for frames and samples: the Dat Data Info columns, CSI-2 data
// type names, the values of the Additional Line Data dialog and the sample readouts.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lens/lens_settings.h"
#include "lens/sample_frames.h"

namespace lens {

// The columns of the Dat Data Info list, left to right.
inline constexpr std::array<const char *, 7> kDatDataInfoColumns{"FrameNo",   "PixcelCount", "LineCount", "ImageWidth",
                                                                 "ImageHeight", "VBlanking", "HBlanking"};
// The text of one cell ("%d" of the record's value); empty for an item beyond the list.
std::string DatDataInfoText(const std::vector<FrameRecord> &frames, std::size_t item, std::size_t column);

// The name of a 6-bit CSI-2 data type; empty for types the table does not name.
std::string DataTypeName(unsigned dataType);
// "Virtual Channel ID :" of a sample: bits 44-47 as "0x%02x".
std::string VirtualChannelText(std::uint64_t sample);

// The "Value" column of the Additional Line Data dialog: the value cut out of the sample by the
// entry's shift (modulo 64) and width (1, 2 or 4 bytes); empty for other widths.
std::string ValueText(const ValueEntry &entry, std::uint64_t sample);

}  // namespace lens
