// Splitting a plug-in's info text.
#include "plugin/plugin_info.h"

#include <cstring>

#include "plugin/plugin_api.h"

PluginInfoFields SplitPluginInfoText(const char *text) {
  PluginInfoFields fields;
  if (text == nullptr) return fields;
  std::string *const targets[] = {&fields.menuName, &fields.version, &fields.entryName};
  // The bounded length keeps a text without a terminator from being read past its buffer.
  const std::size_t length = ::strnlen(text, PLG_INFO_TEXT_SIZE - 1);
  std::size_t field = 0, i = 0;
  // Stops after three fields, so "A,1,run,x" drops the "x".
  while (field < 3) {
    while (i < length && text[i] == ',') ++i;
    if (i == length) break;
    const std::size_t start = i;
    while (i < length && text[i] != ',') ++i;
    targets[field++]->assign(text + start, i - start);
  }
  return fields;
}
