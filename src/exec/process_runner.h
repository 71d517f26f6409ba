// The one place where child processes start: run_process for foreground
// commands (time-out, exclusions, error-log lines), shell for everything else.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/process_state.h"
#include "orvex/run_settings.h"
#include "platform/platform.h"

namespace orvex {

// What became of one run_process call. kill_failed: a timed-out child could
// not be killed; the failure is reported and the run must end.
// report_lost: not started, since the report refused a write: nothing more
// is collected, and the run must end.
enum class [[nodiscard]] RunOutcome {
  completed,
  excluded,
  not_started,
  timed_out_killed,
  kill_failed,
  report_lost
};

// The end of the run a kill failure or a lost report calls for, else nothing.
MaybeEnd run_end_after(RunOutcome outcome);

// Every start below is for a sink: the child writes where the sink's text
// goes, its errors into the sink's error log, and a lane's child is the
// lane's to end.

// Runs a command line as a child that writes into the sink's streams; kills
// its tree after the command time-out. controller: the record the line is
// for (null for host commands), handed to the stats command hook when the
// sink's controller runs in legacy mode. A controller command whose client
// the interpreter could not start is tried again.
RunOutcome run_process(const CommandSink& sink, const std::string& command_line,
                       const ControllerRecord* controller = nullptr);

// Hands a line to the command interpreter and waits without limit. Once the
// report is lost it starts nothing and answers -1, as for a failed start.
int shell(const CommandSink& sink, const std::string& command_line);
// The same for the clean-up, which runs whatever became of the report.
int shell_for_cleanup(const CommandSink& sink, const std::string& command_line);

// How long a command that reaches a controller may run.
enum class CommandLimit {
  ordinary,      // the command time-out
  growing_copy,  // a copy that grows with the run: a stats dump, a profile or trace file
};
// The limit of that kind for these settings, in milliseconds.
unsigned long command_limit_ms(CommandLimit kind, const RunSettings& run);

// Like shell, but a child still running after the limit is killed with its
// tree, which is logged, and the caller goes on; a hung controller cannot
// hold the run. controller: the record the line is for, as for run_process.
RunOutcome shell_within(const CommandSink& sink, const std::string& command_line,
                        CommandLimit limit, const ControllerRecord* controller = nullptr);
// shell_within under the command time-out (captures use it).
RunOutcome shell_with_timeout(const CommandSink& sink, const std::string& command_line,
                              const ControllerRecord* controller = nullptr);

// Called once a Ctrl-C is being handled: from now on every controller
// command shares what is left of the longest limit, and one that would
// start after it is not started (logged, and taken as ended at its limit),
// so that the handler's poststats end in bounded time.
void begin_interruption_limit();

// Runs a client line as a child whose streams go to NUL, under the command
// time-out; its exit status, or nothing when it did not start or was ended
// at the limit.
std::optional<unsigned long> run_for_status(const CommandSink& sink,
                                            const std::string& command_line);

// Kills the tree rooted at a child started for the sink; true when the
// child is gone.
bool kill_process_tree(const CommandSink& sink, ChildProcess& child);
// Says in the report and on standard error that taskkill left the tree
// rooted at pid running.
void report_unkillable_tree(const CommandSink& sink, unsigned long pid);

// The starts of every child, the background's included: start is tried again
// after short pauses while the system refuses it, each refusal logged with
// display (a masked line); a null child when it never started.
ChildStart start_with_retries(const CommandSink& sink, const std::function<ChildStart()>& start,
                              const std::string& display);
// For the retry-th run of an interpreter that has ended: true, once logged
// and after a pause, when it could not start the client it was given and
// may run again (nothing of the client ran, so nothing is done twice).
bool again_after_unstarted_client(const CommandSink& sink, ChildProcess& child, std::size_t retry,
                                  const std::string& display);

// A client line's status says that its client (rsh or plink, or the
// interpreter it runs under) was ended before it was done. See the rule
// in process_runner.cpp.
bool client_was_ended(std::optional<unsigned long> status);

// Data the report will not hold: said once in the sink's error log
// ("ERROR: Data lost: " what, then detail) and named once in the summary
// by what; the run then ends with status 1.
void note_data_lost(const CommandSink& sink, const std::string& what,
                    const std::string& detail = std::string());

// The controller command a client line carries (its quoted argument after
// the record's remote prefix, without the priv wrapping); the whole line
// when it has no such shape. For naming a line in a message.
std::string command_in_line(const std::string& line, const ControllerRecord& controller);

// Sees every command line that run_process is about to start in selective
// stats mode, with its sink and the record it is for (null for host
// commands). The driver installs the catalogue's note_stats_command at
// start-up; none by default, and none after reset_process_state().
using StatsCommandHook = InstalledHooks::StatsCommandHook;
void install_stats_command_hook(StatsCommandHook hook);

}  // namespace orvex
