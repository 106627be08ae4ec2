// TEventHandler: the response table every window class and the application carry. Commands are
// numbers; a table maps a command to its handler and, optionally, its enabler.
//
// Contract: a command without a handler is disabled; a command with a handler and no enabler is
// enabled. Handlers run on the one GUI thread, in the order commands arrive.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

class TEventHandler {
 public:
  using Handler = std::function<void()>;
  using Enabler = std::function<bool()>;

  virtual ~TEventHandler() = default;

  // Adds (or replaces) the row of command.
  void OnCommand(int command, Handler handler, Enabler enabler = {});
  bool HandlesCommand(int command) const;
  // Runs the handler of command; false when the table has none.
  bool DispatchCommand(int command);
  // Enabled state when the table has a handler for command; nothing otherwise.
  std::optional<bool> CommandEnabled(int command) const;

 private:
  struct Row {
    Handler handler;
    Enabler enabler;
  };
  std::map<int, Row> rows_;
};

// Walks handlers in routing order: the first one with a handler answers a command.
bool RouteCommand(const std::vector<TEventHandler*>& chain, int command);
bool RouteEnabled(const std::vector<TEventHandler*>& chain, int command);
