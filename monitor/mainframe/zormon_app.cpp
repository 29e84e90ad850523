// ZORMon's application object.
#include "zormon_app.h"

CZORMonApp::~CZORMonApp() { ExitInstance(); }

bool CZORMonApp::InitInstance() {
  log_.Open();
  frame_ = std::make_unique<CMainFrame>(ports_);
  frame_->show();
  return true;
}

int CZORMonApp::ExitInstance() {
  // The frame goes first, so the log is still open while its destructor runs.
  frame_.reset();
  log_.Close();
  return 0;
}
