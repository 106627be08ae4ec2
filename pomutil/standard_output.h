// Standard output as pomutil writes it: every write failure is kept with its reason, so that a
// full disk, a closed pipe or a device that takes nothing is reported once at the end, as
// "pomutil: write error: REASON" with exit status 2, the way the core utilities report it.
#pragma once

// Puts a stream in place of stdout that writes through to file descriptor 1 and remembers the
// first failure's errno. Called once, before anything is written.
void CatchOutputErrors();

// Flushes standard output. status when every byte reached it; otherwise kExitError after the
// message.
int FinishOutput(int status);
