/*
 * Follows the error log as a small state machine and sorts what it finds into the run's problem
 * lists. A line that splits into stamp and message goes to the first matching rule in
 * kMessageRules; any other line is taken as standard error of the command started last. That
 * command and the first line it printed are held until a later message closes it, so finish has to
 * be called to file the last one. Inside the long-running report, messages bypass the rules until
 * its end mark.
 */
#include "error_log.h"

#include <vector>

#include "stamp.h"
#include "text.h"

namespace orvex_view {
namespace {

constexpr std::size_t kMostReasons = 5;

// A line about a worker ended names it at its end: "('<command>' on <target>)".
// The command may hold anything, the target no "' on ", the words before
// no "('".
CommandNote ended_worker(std::string_view m) {
  while (!m.empty() && m.back() == ' ') m.remove_suffix(1);
  // The detail is the whole message in either case; command and target stay empty when the ending
  // is not as expected.
  CommandNote note{"", "", std::string(m)};
  std::size_t open = m.find("('");
  std::size_t on = m.rfind("' on ");
  if (open == std::string_view::npos || on == std::string_view::npos || on < open ||
      m.empty() || m.back() != ')') {
    return note;
  }
  // For "x ('df' on c1)" open is 2 and on is 6, which gives df and c1. The last 6 taken off are
  // the five characters of "' on " and the closing parenthesis.
  note.command = std::string(m.substr(open + 2, on - open - 2));
  note.target = std::string(m.substr(on + 5, m.size() - on - 6));
  return note;
}

// "<stamp> : <message> " splits into its parts.
bool split_stamped(std::string_view line, long long* when, std::string_view* message) {
  std::size_t sep = line.find(" : ");
  // The separator must come early and the text before it must parse as a stamp, so a command's own
  // output that holds " : " still counts as unstamped.
  if (sep == std::string_view::npos || sep > 40) return false;
  std::optional<long long> t = parse_gmt_stamp(line.substr(0, sep));
  if (!t) return false;
  *when = *t;
  std::string_view m = line.substr(sep + 3);
  if (!m.empty() && m.back() == ' ') m.remove_suffix(1);
  *message = m;
  return true;
}

std::string after(std::string_view text, std::string_view prefix) {
  return std::string(trim(text.substr(prefix.size())));
}

}  // namespace

CommandNote describe_command_line(std::string_view line, const std::string& host) {
  CommandNote note;
  std::string_view l = trim(line);
  for (std::string_view exe : {"rsh.exe ", "plink.exe "}) {
    std::size_t at = l.find(exe);
    if (at == std::string_view::npos) continue;
    std::string_view rest = l.substr(at + exe.size());
    std::size_t q = rest.find('"');
    std::string_view args = rest.substr(0, q);
    std::vector<Token> w = tokens(args);
    if (!w.empty()) {
      // rsh names the host first; plink last, after its options.
      note.target = std::string(exe == "rsh.exe " ? w.front().text : w.back().text);
    }
    if (q != std::string_view::npos) {
      std::size_t q2 = rest.find('"', q + 1);
      // Without a closing quote the count stays npos and the command runs to the end of the line.
      note.command = std::string(trim(rest.substr(q + 1, q2 == std::string_view::npos ? q2 : q2 - q - 1)));
    }
    return note;
  }
  note.target = host;
  if (starts_with(l, "cmd /C \"")) l.remove_prefix(8);
  // `cmd /C "dir 2>>err.txt"` comes down to dir: the cut at the redirect takes the closing quote
  // along, and the next step strips a quote only if one is still there.
  std::size_t redirect = l.rfind(" 2>>");
  if (redirect != std::string_view::npos) l = l.substr(0, redirect);
  if (!l.empty() && l.back() == '"') l.remove_suffix(1);
  note.command = std::string(trim(l));
  return note;
}

// Files the held command as failed only if it wrote something to standard error. Both fields are
// reset either way, so a second call does nothing.
void ErrorLogReader::close_command() {
  if (have_command_ && !first_error_.empty()) {
    CommandNote n = command_;
    n.detail = first_error_;
    problems_->failed.add(std::move(n));
  }
  have_command_ = false;
  first_error_.clear();
}

// A stamped message and what it means, tried in order; the first whose
// prefix starts the message and whose inner text (when given) is in it wins.
struct ErrorLogReader::MessageRule {
  // An empty prefix matches every message, so such a rule rests on its inner text alone.
  std::string_view prefix;
  std::string_view inside;
  // MessageHandler is a function type, which makes this a pointer to a member function.
  MessageHandler ErrorLogReader::*handle;
};

const ErrorLogReader::MessageRule ErrorLogReader::kMessageRules[] = {
    {"=== Report of Commands that took longer than", "", &ErrorLogReader::on_long_report},
    {"Command excluded: ", "", &ErrorLogReader::on_excluded},
    {"ERROR (", "Failed to create process to execute command ", &ErrorLogReader::on_not_started},
    {"WARNING: Timed out on command: ", "", &ErrorLogReader::on_timed_out},
    {"Successfully killed process tree at root PID: ", "", &ErrorLogReader::on_tree_killed},
    {"FATAL (errno", "", &ErrorLogReader::on_kill_failed},
    {"Ended the process tree of a hung background command at PID ", "", &ErrorLogReader::on_worker_ended},
    {"WARNING: A hung background thread", "", &ErrorLogReader::on_worker_ended},
    {"FATAL: ", "", &ErrorLogReader::on_fatal},
    // What a client said when its controller could not be reached.
    {"", ": the client said: ", &ErrorLogReader::on_client_reason},
    {"", ": the first line of its answer to version: ", &ErrorLogReader::on_client_reason},
    {"Orvex caught signal", "", &ErrorLogReader::on_signal},
    {"Enable collection of all stats data on: ", "", &ErrorLogReader::on_all_objects},
    {"Enable selective stats objects (legacy_mode) on: ", "", &ErrorLogReader::on_selective},
    {"cmd /C ", "", &ErrorLogReader::on_command},
    {"", "rsh.exe ", &ErrorLogReader::on_command},
    {"", "plink.exe ", &ErrorLogReader::on_command},
};

void ErrorLogReader::line(std::string_view line) {
  long long when = 0;
  std::string_view m;
  if (!split_stamped(line, &when, &m)) {
    // Standard error of the command started last.
    std::string_view t = trim(line);
    // Only the first line that is not blank is kept; it becomes the detail of the failure.
    if (have_command_ && first_error_.empty() && !t.empty()) first_error_ = std::string(t);
    return;
  }
  // Set before the branch below, so the stamps inside the long-running report count too.
  last_stamp_ = when;
  if (in_long_report_) {
    long_report_line(m);
    return;
  }
  for (const MessageRule& rule : kMessageRules) {
    if (starts_with(m, rule.prefix) && (rule.inside.empty() || contains(m, rule.inside))) {
      (this->*rule.handle)(m, rule.prefix);
      return;
    }
  }
  // The program's own notes (iteration marks, warnings) end a command's output.
  close_command();
}

void ErrorLogReader::long_report_line(std::string_view m) {
  if (starts_with(m, "=== End Command Report")) {
    in_long_report_ = false;
    return;
  }
  // target, iteration, seconds, command; separated by two tabs
  std::vector<std::string> parts;
  std::size_t b = 0;
  for (;;) {
    std::size_t t = m.find("\t\t", b);
    parts.emplace_back(m.substr(b, t == std::string_view::npos ? t : t - b));
    if (t == std::string_view::npos) break;
    b = t + 2;
  }
  // The fields c1, 2, 75 and df give target c1, command df and "75 in iteration 2". The row that
  // starts with Host is the heading.
  if (parts.size() >= 4 && parts[0] != "Host") {
    problems_->long_running.add({parts[0], parts[3], parts[2] + " in iteration " + parts[1]});
  }
}

void ErrorLogReader::on_long_report(std::string_view, std::string_view) {
  close_command();
  in_long_report_ = true;
}

void ErrorLogReader::on_excluded(std::string_view m, std::string_view prefix) {
  close_command();
  CommandNote n = describe_command_line(m.substr(prefix.size()), host_);
  n.detail = "excluded by -E";
  problems_->excluded.add(std::move(n));
}

void ErrorLogReader::on_not_started(std::string_view m, std::string_view) {
  // The rule's inner text ensures that the find succeeds; 16 is the length of "execute command ".
  std::string_view cmd = m.substr(m.find("execute command ") + 16);
  CommandNote n = describe_command_line(cmd, host_);
  n.detail = "could not be started: " + std::string(m.substr(0, m.find(':')));
  // Dropped without close_command, since the note built here already stands for the command and
  // closing it could list it twice.
  have_command_ = false;
  first_error_.clear();
  problems_->failed.add(std::move(n));
}

// The kill line follows.
void ErrorLogReader::on_timed_out(std::string_view, std::string_view) {}

void ErrorLogReader::on_tree_killed(std::string_view m, std::string_view prefix) {
  // The command held is taken to be the one killed. With none held the note is still added, just
  // without target and command.
  CommandNote n = have_command_ ? command_ : CommandNote{};
  n.detail = "timed out; process tree " + after(m, prefix) + " killed";
  problems_->timed_out.add(std::move(n));
  have_command_ = false;
  first_error_.clear();
}

void ErrorLogReader::on_kill_failed(std::string_view m, std::string_view) {
  CommandNote n = have_command_ ? command_ : CommandNote{};
  n.detail = std::string(m);
  problems_->timed_out.add(std::move(n));
  // first_error_ may stay set here, but on_command calls close_command first, which clears it
  // before the next command begins.
  have_command_ = false;
}

void ErrorLogReader::on_worker_ended(std::string_view m, std::string_view) {
  // The foreground command stays open, so standard error lines that follow still go to it.
  problems_->workers_ended.add(ended_worker(m));
}

void ErrorLogReader::on_fatal(std::string_view m, std::string_view prefix) {
  close_command();
  // The first fatal message is kept; later ones do not replace it.
  if (fatal_.empty()) fatal_ = std::string(m.substr(prefix.size()));
}

void ErrorLogReader::on_client_reason(std::string_view m, std::string_view) {
  close_command();
  if (reasons_.size() < kMostReasons) reasons_.emplace_back(m);
}

void ErrorLogReader::on_signal(std::string_view, std::string_view) {
  close_command();
  interrupted_ = true;
}

void ErrorLogReader::on_all_objects(std::string_view m, std::string_view prefix) {
  stats_modes_[after(m, prefix)] = "all objects";
}

void ErrorLogReader::on_selective(std::string_view m, std::string_view prefix) {
  stats_modes_[after(m, prefix)] = "selective";
}

void ErrorLogReader::on_command(std::string_view m, std::string_view) {
  // Has to come first: it files the previous command and clears its error text before command_ is
  // overwritten.
  close_command();
  command_ = describe_command_line(m, host_);
  have_command_ = true;
}

void ErrorLogReader::finish() { close_command(); }

std::string ErrorLogReader::fatal_end() const {
  if (fatal_.empty()) return "";
  std::string text = fatal_;
  // Reasons a and b after the fatal text F give "F (a; b)".
  for (std::size_t i = 0; i < reasons_.size(); ++i) text += (i == 0 ? " (" : "; ") + reasons_[i];
  return reasons_.empty() ? text : text + ")";
}

}  // namespace orvex_view
