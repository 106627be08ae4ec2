// The Program Manager's DDE commands, carried out on the program menu (program_menu.h):
//   [CreateGroup(name)]            makes the group (or rewrites it) and makes it the current
//                                  group of the conversation
//   [AddItem(command line,name)]   adds to the current group an item that starts the program the
//                                  command line names; the name is what follows the last comma
// A command line names one program file by an absolute path; '\' and '/' both separate folders.
// The folder must exist, and the file is found in it without regard to case (an exact match
// first); it must be an executable file whose path is plain text (plain_text.h) without '%',
// which desktops cannot start from an Exec line. Nothing of a command is ever handed to a shell
// or run.
//
// Every transaction prints one line for what was received and one per command, carried out or
// refused; a text that cannot be read as commands is refused as a whole, in one line. What is not
// plain text in received text is printed byte by byte as \xNN.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/progman/progman_commands.h"
#include "platform/progman/program_menu.h"

class ProgramManager {
 public:
  using ConversationId = std::uint64_t;

  ProgramManager(ProgramMenu menu, std::ostream& log) : menu_(std::move(menu)), log_(log) {}

  // One execute transaction of a conversation: text data with its terminating zero. True when
  // every command was carried out.
  bool Execute(ConversationId conversation, std::uint32_t format, std::string_view data);

  // Takes away what an earlier progman, killed while writing, left in the menu folders.
  void RemoveLitter() const { menu_.RemoveLitter(); }

  // The conversation has ended; its current group is forgotten.
  void End(ConversationId conversation) { current_group_.erase(conversation); }

 private:
  bool CarryOut(ConversationId conversation, const ProgmanCommand& command, std::string* error);
  bool CreateGroup(ConversationId conversation, const std::string& arguments, std::string* error);
  bool AddItem(ConversationId conversation, const std::string& arguments, std::string* error);

  ProgramMenu menu_;
  std::ostream& log_;
  std::map<ConversationId, std::string> current_group_;
};
