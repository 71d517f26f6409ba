// Reads the report's error-log section: time-stamped lines of the program,
// every foreground command it started, and the standard error of those
// commands in between. Fills the run's problem lists.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report.h"

namespace orvex_view {

class ErrorLogReader {
 public:
  ErrorLogReader(Problems* problems, std::string host) : problems_(problems), host_(std::move(host)) {}

  void line(std::string_view line);
  // Call at the end of the section.
  void finish();

  bool interrupted() const { return interrupted_; }
  // The fatal end the run logged, with the client's reasons; empty without one.
  std::string fatal_end() const;
  std::optional<long long> last_stamp() const { return last_stamp_; }
  // Stats mode by controller, as the release identification logged it.
  const std::map<std::string, std::string>& stats_modes() const { return stats_modes_; }

 private:
  struct MessageRule;
  static const MessageRule kMessageRules[];

  void close_command();
  void long_report_line(std::string_view message);
  // What each message rule does with the message and the prefix it matched.
  using MessageHandler = void(std::string_view message, std::string_view prefix);
  MessageHandler on_long_report, on_excluded, on_not_started, on_timed_out, on_tree_killed, on_kill_failed,
      on_worker_ended, on_fatal, on_client_reason, on_signal, on_all_objects, on_selective, on_command;

  Problems* problems_;
  std::string host_;
  bool interrupted_ = false;
  std::string fatal_;
  std::vector<std::string> reasons_;
  bool in_long_report_ = false;
  std::optional<long long> last_stamp_;
  std::map<std::string, std::string> stats_modes_;
  // The last command started and what it wrote to standard error.
  bool have_command_ = false;
  CommandNote command_;
  std::string first_error_;
};

// Target and command of a logged command line: `cmd /C "rsh.exe c1 -l root
// -n " df " 2>>...` gives c1 and "df"; a host command gives the host.
CommandNote describe_command_line(std::string_view line, const std::string& host);

}  // namespace orvex_view
