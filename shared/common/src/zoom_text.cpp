// The zoom factor's ini text.
#include "common/zoom_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

std::string FormatZoom(double zoom) {
  // "%.8g" in the C locale, whatever locale the program runs in.
  char text[40];
  const auto end = std::to_chars(text, text + sizeof text, zoom, std::chars_format::general, 8).ptr;
  const std::string_view s(text, static_cast<std::size_t>(end - text));
  if (!std::isfinite(zoom)) return std::string(s);
  const std::size_t e = s.find('e');
  std::string mantissa(s.substr(0, e));
  if (mantissa.find('.') == std::string::npos) mantissa += '.';
  if (e == std::string_view::npos) return mantissa;
  // The C runtime writes the exponent with its sign and at least three digits: "1.e-005".
  int exponent = 0;
  std::from_chars(s.data() + e + 2, s.data() + s.size(), exponent);
  char tail[16];
  std::snprintf(tail, sizeof tail, "e%c%03d", s[e + 1], exponent);
  return mantissa + tail;
}

double ParseZoomText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() ? value : 0;
}
