/*
 * Keeps a table of command handlers and routes a command along a chain of such tables.
 * RouteCommand() and RouteEnabled() both stop at the first table with a row, so running and
 * enabling are answered by the same one.
 */
#include "platform/window/event_handler.h"

void TEventHandler::OnCommand(int command, Handler handler, Enabler enabler) {
  rows_[command] = Row{std::move(handler), std::move(enabler)};
}

bool TEventHandler::HandlesCommand(int command) const { return rows_.count(command) != 0; }

bool TEventHandler::DispatchCommand(int command) {
  auto row = rows_.find(command);
  if (row == rows_.end()) return false;
  // Copy: a handler may replace its own row (or destroy the table's owner) while it runs.
  Handler handler = row->second.handler;
  // The enabler is not consulted here; a caller that cares asks CommandEnabled() first.
  handler();
  return true;
}

std::optional<bool> TEventHandler::CommandEnabled(int command) const {
  auto row = rows_.find(command);
  if (row == rows_.end()) return std::nullopt;
  return row->second.enabler ? row->second.enabler() : true;
}

bool RouteCommand(const std::vector<TEventHandler*>& chain, int command) {
  for (TEventHandler* handler : chain) {
    if (handler != nullptr && handler->HandlesCommand(command))
      return handler->DispatchCommand(command);
  }
  return false;
}

bool RouteEnabled(const std::vector<TEventHandler*>& chain, int command) {
  for (TEventHandler* handler : chain) {
    if (handler == nullptr) continue;
    // Tests whether there is an answer, not whether it is true: a disabled row ends the search
    // too.
    if (std::optional<bool> enabled = handler->CommandEnabled(command)) return *enabled;
  }
  return false;
}
