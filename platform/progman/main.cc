// progman: the Program Manager of this desktop. Serves DDE service and topic "PROGMAN" until it
// is stopped, and carries out the group and item commands that installers send it as entries of
// the desktop's program menu. Prints one line per command to standard output.
#include <QCoreApplication>
#include <iostream>

#include "platform/dde/dde.h"
#include "platform/progman/program_manager.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  auto folders = UserMenuFolders();
  if (!folders) {
    std::cerr << "progman: neither XDG_DATA_HOME and XDG_CONFIG_HOME nor HOME name a folder\n";
    return 1;
  }
  ProgramManager manager(ProgramMenu(*folders), std::cout);
  DdeServer server("PROGMAN", "PROGMAN",
                   {[&](DdeServer::ConversationId id, std::uint32_t format, std::string_view data) {
                      return manager.Execute(id, format, data);
                    },
                    [&](DdeServer::ConversationId id) { manager.End(id); }});
  std::string error;
  if (!server.Listen(&error)) {
    std::cerr << "progman: " << error << "\n";
    return 1;
  }
  manager.RemoveLitter();
  std::cout << "progman: serving PROGMAN on " << server.socket_path() << std::endl;
  return application.exec();
}
