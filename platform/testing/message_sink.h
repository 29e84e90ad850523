// A window that keeps every message it is sent or posted: the stand-in for a peer window in tests.
#pragma once
#include <vector>

#include "platform/messages.h"

class MessageSink final : public plat::MessageTarget {
public:
  struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    received.push_back({msg, wParam, lParam});
    return 0;
  }

  std::vector<Message> received;
};
