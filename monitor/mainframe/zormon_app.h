// ZORMon's application object: the debug log around the main frame's life.
#pragma once
#include <memory>

#include "debug_log.h"
#include "main_frame.h"

class CZORMonApp {
public:
  // The log is the program's own (it outlives the application object); the ports go to the frame.
  CZORMonApp(CDebugLog &log, MainFramePorts ports) : log_(log), ports_(std::move(ports)) {}
  ~CZORMonApp();
  CZORMonApp(const CZORMonApp &) = delete;
  CZORMonApp &operator=(const CZORMonApp &) = delete;

  // Opens the debug log, then creates and shows the main frame. False when there is none.
  bool InitInstance();
  // Destroys the main frame (which saves the settings), then closes the debug log.
  int ExitInstance();

  CMainFrame *MainFrame() const { return frame_.get(); }

private:
  CDebugLog &log_;
  MainFramePorts ports_;
  std::unique_ptr<CMainFrame> frame_;
};
