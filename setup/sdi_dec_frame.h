// SDIDecFrame: setup's main window, a decorated frame around its client dialog with no menu,
// tool bar or status bar. It can fit its size to the dialog; it owns the dialog and closes,
// ending the program, when the dialog closes.
#pragma once

#include <string>

#include "platform/window/frame.h"

class TDialog;

class SDIDecFrame : public TDecoratedFrame {
 public:
  SDIDecFrame(TWindow* parent, const std::string& title, TDialog* client, bool shrink_to_client);
};
