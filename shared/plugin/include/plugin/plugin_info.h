// The fields of a plug-in's PluginInfoText: menu name, version and entry export.
#pragma once
#include <string>

struct PluginInfoFields {
  std::string menuName, version, entryName;
  friend bool operator==(const PluginInfoFields &, const PluginInfoFields &) = default;
};

// Splits at commas, a run of commas counting as one separator and commas at either end as none, as
// strtok does; a missing field is empty. So "Name,,entry" leaves the entry name empty. Reads at most
// PLG_INFO_TEXT_SIZE - 1 characters: what a plug-in wrote past them is not its answer.
PluginInfoFields SplitPluginInfoText(const char *text);
