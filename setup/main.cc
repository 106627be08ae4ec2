// pomrel-setup: registers pomwin in the desktop's program menu by asking the running
// pomrel-progman, over DDE, to create the group "Pomrel v1.2" with an item that starts pomwin from
// the chosen directory.
#include "platform/text/help_and_version.h"
#include "setup/setup_app.h"

int main(int argc, char** argv) {
  constexpr ProgramText kSetup{
      "pomrel-setup", POMREL_VERSION,
      "Usage: pomrel-setup\n"
      "Registers pomwin in the desktop's program menu: asks the running\n"
      "pomrel-progman to create the group \"Pomrel v1.2\" with an item that\n"
      "starts pomwin from the folder chosen in the Setup dialog.\n"
      "  --help     show this text and end\n"
      "  --version  show the version and end\n"};
  if (std::optional<int> answered = AnswerHelpOrVersion(argc, argv, kSetup)) return *answered;
  setupApp application(argc, argv);
  return application.Run();
}
