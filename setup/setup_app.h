// setupApp: the application object of setup, named "Pomrel V1.2 Setup". Its main window is an
// SDIDecFrame around the setup dialog (setup_dialog.h), sized to fit it.
#pragma once

#include "platform/window/application.h"

class setupApp : public TApplication {
 public:
  setupApp(int argc, char** argv);

 protected:
  void InitMainWindow() override;
};
