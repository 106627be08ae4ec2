// pomrel-progman: the Program Manager of this desktop. Serves DDE service and topic "PROGMAN"
// until it is stopped, and carries out the group and item commands that installers send it as
// entries of the desktop's program menu. Prints one line per command to standard output.
//   pomrel-progman [--idle-limit-ms=N]
#include <QCoreApplication>
#include <charconv>
#include <iostream>
#include <string_view>

#include "platform/dde/dde.h"
#include "platform/progman/program_manager.h"
#include "platform/text/help_and_version.h"

namespace {

constexpr std::string_view kIdleLimitOption = "--idle-limit-ms=";

// --idle-limit-ms=N: how long a client may stay silent, or leave its answers unread, before it is
// dropped (3000 unless given).
bool ReadOptions(int argc, char** argv, DdeServer::Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    int limit = 0;
    if (argument.starts_with(kIdleLimitOption)) {
      std::string_view value = argument.substr(kIdleLimitOption.size());
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), limit);
      if (error == std::errc() && end == value.data() + value.size() && limit > 0) {
        options.idle_limit_ms = limit;
        continue;
      }
    }
    std::cerr << "pomrel-progman: unknown option " << argument << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr ProgramText kProgman{
      "pomrel-progman", POMREL_VERSION,
      "Usage: pomrel-progman [--idle-limit-ms=N]\n"
      "Serves DDE service and topic PROGMAN and writes the groups and items that\n"
      "installers ask for as entries of the desktop's program menu.\n"
      "  --idle-limit-ms=N  drop a client silent for N ms (default 3000)\n"
      "  --help             show this text and end\n"
      "  --version          show the version and end\n"};
  if (std::optional<int> answered = AnswerHelpOrVersion(argc, argv, kProgman)) return *answered;
  QCoreApplication application(argc, argv);
  auto folders = UserMenuFolders();
  if (!folders) {
    std::cerr
        << "pomrel-progman: neither XDG_DATA_HOME and XDG_CONFIG_HOME nor HOME name a folder\n";
    return 1;
  }
  ProgramManager manager(ProgramMenu(*folders), std::cout);
  DdeServer::Options options;
  if (!ReadOptions(argc, argv, options)) return 2;
  DdeServer server("PROGMAN", "PROGMAN",
                   {[&](DdeServer::ConversationId id, std::uint32_t format, std::string_view data) {
                      return manager.Execute(id, format, data);
                    },
                    [&](DdeServer::ConversationId id) { manager.End(id); }},
                   options);
  std::string error;
  if (!server.Listen(&error)) {
    std::cerr << "pomrel-progman: " << error << "\n";
    return 1;
  }
  manager.RemoveLitter();
  std::cout << "pomrel-progman: serving PROGMAN on " << server.socket_path() << std::endl;
  return application.exec();
}
