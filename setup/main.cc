// setup: registers pomwin in the desktop's program menu by asking the running progman, over DDE,
// to create the group "Pomrel v1.2" with an item that starts pomwin from the chosen directory.
#include "setup/setup_app.h"

int main(int argc, char** argv) {
  setupApp application(argc, argv);
  return application.Run();
}
