// The waits of ZORMon's board layer as a port, so that tests wait on a clock of their own.
#pragma once
#include <chrono>

// The waits of the layer (status polls while a camera size is awaited, download tries); tests pass
// one that only counts.
class CSleepPort {
public:
  virtual ~CSleepPort() = default;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// Sleeps on the calling thread.
CSleepPort &SystemSleep();
