#include "setup/setup_app.h"

#include "setup/sdi_dec_frame.h"
#include "setup/setup_dialog.h"
#include "setup/setup_resources.h"

setupApp::setupApp(int argc, char** argv) : TApplication("Pomrel V1.2 Setup", argc, argv) {
  // Hidden stays hidden and minimized-without-activation stays so; anything else shows normally.
  if (CmdShow() != kShowHide && CmdShow() != kShowMinNoActive) SetCmdShow(kShowNormal);
}

// The custom-control look is the platform's own style, so there is nothing to enable for it
// before the first window.
void setupApp::InitMainWindow() {
  RegisterSetupResources();
  SetMainWindow(
      new SDIDecFrame(nullptr, GetName(), new setupTDLGClient(nullptr, kSetupDialogId), true));
}
