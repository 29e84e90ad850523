// Open-file filters of the Windows form in Qt's form.
#include "msgdialog/file_filter.h"

// Walks the filter in pairs of description and patterns split at '|', and joins the converted
// pairs with ";;". A trailing piece without a '|' is dropped, and an empty filter gives an empty
// result.
std::string QtFileFilter(std::string_view filter) {
  std::string result;
  while (!filter.empty()) {
    const std::size_t bar = filter.find('|');
    if (bar == std::string_view::npos) break;
    std::string_view description = filter.substr(0, bar);
    filter.remove_prefix(bar + 1);
    const std::size_t end = filter.find('|');
    std::string_view patterns = filter.substr(0, end);
    // When no '|' closes the patterns they run to the end, and the emptied filter ends the loop.
    filter = end == std::string_view::npos ? std::string_view() : filter.substr(end + 1);

    // Qt reads the patterns from the description's last parentheses.
    const std::size_t open = description.rfind('(');
    if (open != std::string_view::npos && description.ends_with(')'))
      description = description.substr(0, open);
    while (description.ends_with(' ')) description.remove_suffix(1);
    std::string list;
    for (const char c : patterns) list += c == ';' ? ' ' : c;
    if (!result.empty()) result += ";;";
    result.append(description).append(" (").append(list).append(")");
  }
  return result;
}
