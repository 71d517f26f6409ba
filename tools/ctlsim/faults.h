// Faults a test injects into a controller through files of its "faults"
// folder (formats in README.md).
#pragma once

#include <string>

#include "controller.h"

namespace ctlsim {

// What the faults folder asks of one command.
struct FaultPlan {
  bool hang = false;          // faults/hang: never answer
  bool hang_after = false;    // faults/hang_after: answer in full, then never end
  double slow_seconds = 0.0;  // faults/slow: simulated seconds before answering
  long long huge_lines = 0;   // faults/huge: extra lines after the answer
};

// A fault pattern is a command in the spelling of join_words, or a prefix of
// one ended by "*".
bool pattern_matches(const std::string& pattern, const std::string& command);

// The faults that apply to a command (already in join_words spelling).
FaultPlan plan_faults(const Controller& controller, const std::string& command);

// Writes faults/greeting, when present, as a line ahead of the answer.
void write_greeting(const Controller& controller);

// Records the process id as state/hanging-<pid>, so a test knows whom to
// end, then sleeps an hour of real time; ending the process ends it sooner.
void hang(const Controller& controller, const std::string& command);

// With faults/read_stdin present, reads standard input to its end, as a
// remote command that reads input would, and records what came as
// state/stdin-<pid> (empty when nothing came).
void record_stdin(const Controller& controller);

// Writes the extra lines of a huge answer, each naming host and command.
void write_huge_lines(const Controller& controller, const std::string& command, long long lines);

}  // namespace ctlsim
