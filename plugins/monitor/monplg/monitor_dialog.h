// What the monitor plug-ins' dialogs add to the plug-in frame: the question for the host's picture type.
#pragma once
#include "plgframe/plugin_dialog.h"

namespace monplg {

class CMonitorPluginDialog : public plgframe::CPluginDialog {
protected:
  // Once the dialog is registered and shown, asks the host for its picture type (WM_PLG_PICTURE_TYPE
  // 1, 0); ZORMon answers every plug-in it knows with WM_PLG_PICTURE_TYPE carrying the type.
  void showEvent(QShowEvent *event) override {
    plgframe::CPluginDialog::showEvent(event);
    if (!askedPictureType_) PostToHost(WM_PLG_PICTURE_TYPE, 1, 0);
    askedPictureType_ = true;
  }

private:
  bool askedPictureType_ = false;
};

}  // namespace monplg
