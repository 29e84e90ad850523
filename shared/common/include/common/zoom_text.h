// The zoom factor as ZORMon and ZORView keep it in their ini files.
#pragma once
#include <string>
#include <string_view>

// The text form of the zoom: 8 significant digits in the C runtime's gcvt form ("1.", "0.5").
std::string FormatZoom(double zoom);
// The zoom text as atof reads it (its leading number; 0 for none), in every locale: the ini file
// always has a decimal point.
double ParseZoomText(std::string_view text);
