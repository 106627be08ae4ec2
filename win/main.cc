// pomwin: the desktop librarian.
#include "platform/text/help_and_version.h"
#include "win/app.h"

// Answers --help and --version first, from the text in kPomwin, and otherwise passes the same
// arguments on to RunPomwin, whose result becomes the exit status.
int main(int argc, char** argv) {
  constexpr ProgramText kPomwin{"pomwin", POMREL_VERSION,
                                "Usage: pomwin [-iconic] [LIBRARY]\n"
                                "The desktop program of Pomrel: opens LIBRARY, a .lib file, in a\n"
                                "library window (none named: the main window alone).\n"
                                "  -iconic    start with the main window minimized\n"
                                "  --help     show this text and end\n"
                                "  --version  show the version and end\n"};
  // The test is whether an answer exists, so an answered status of 0 also ends the program here.
  if (std::optional<int> answered = AnswerHelpOrVersion(argc, argv, kPomwin)) return *answered;
  return RunPomwin(argc, argv);
}
