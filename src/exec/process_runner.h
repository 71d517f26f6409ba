// The one place where child processes start: run_process for foreground
// commands (time-out, exclusions, error-log lines), shell for everything else.
#pragma once

#include <string>

namespace orvex {

// What became of one run_process call.
enum class RunOutcome { completed, excluded, not_started, timed_out_killed };

// Runs a command line as a child that writes into our own streams; kills its
// tree after the command time-out. Ends the program when the kill fails.
RunOutcome run_process(const std::string& command_line);

// Hands a line to the command interpreter and waits without limit.
int shell(const std::string& command_line);

// Like shell, but a child still running after the command time-out is killed
// with its tree (captures use it so that a hung controller cannot hold the run).
RunOutcome shell_with_timeout(const std::string& command_line);

// Kills the tree rooted at a child; true when the child is gone.
class ChildProcess;
bool kill_process_tree(ChildProcess& child);

}  // namespace orvex
