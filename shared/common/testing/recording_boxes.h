// A message-box port for tests: keeps every text it was asked to show, in order.
#pragma once
#include <string>
#include <vector>

#include "common/message_box.h"

class RecordingBoxes final : public CMessageBoxPort {
public:
  void ShowExclamation(const std::string &text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};
