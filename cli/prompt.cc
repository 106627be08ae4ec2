/*
 * Shows the question, flushed because it ends no line, then reads one key.
 */
#include "cli/prompt.h"

#include <cstdio>

#include "platform/dos/console.h"

bool Confirm(const char* prompt) {
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  int key = dos::ReadKeyNoEcho();
  return key == 'y' || key == 'Y';
}
