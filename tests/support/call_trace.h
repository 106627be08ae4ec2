// Reading a trace strace wrote, so that a test that fails or kills a program at one of its system
// calls (strace's inject=CALL:...:when=K) finds K in a run of the same program without the fault,
// never counting it from the start: a sanitized build makes calls of its own among the program's
// (writes to a pipe, for one), and any change to the program may add a call before the one meant.
#pragma once

#include <string>
#include <vector>

// Which call of the system call named is the nth (from 1) in the trace whose line holds text,
// numbered from 1 as strace's when= numbers them: in its own process (with -f each line starts
// with the process id). A call strace showed in two pieces counts once, at its start. 0 when the
// trace holds fewer such calls, or cannot be read.
int CallNumber(const std::string& trace_path, const std::string& call, const std::string& text,
               int nth = 1);

// command run under strace, which writes each of its calls of the system call named to
// trace_path, their descriptors shown as the paths they lead to. Run it with
// LeakCheckOffUnderTracer() in its environment.
std::vector<std::string> TracedCalls(const std::string& call, const std::string& trace_path,
                                     const std::vector<std::string>& command);
